/*
 * Turns the per-project answers of a search into tables of two shapes. The long form stacks the
 * answers' rows under a shared set of columns, which picks chooses from the first answer and
 * columnOf finds again in each answer. The wide form sets identifiers against projects and keeps,
 * for each pair, a row count and the strongest statistic with the row it came from; wideTable then
 * flattens it for export. Nothing is kept between calls, so row numbers and cell indexes hold only
 * for the same outcome in the same order.
 */
#include "across/AcrossTables.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cmath>

#include "across/NameMatch.h"
#include "db/CellNumber.h"

namespace kestrix {

namespace {

// The index of the answer's column for a long-form column.
struct ColumnPick {
    QString header;
    QString asked;  // the name looked up in each answer
    bool identifier = false;
};

// The header list and the long form both take their columns from here, so they agree in number and
// order. With fields asked for, each gives one column; otherwise a column of the first answer
// stays only if the other answers have it too.
QList<ColumnPick> picks(const AcrossOutcome& outcome, const AcrossRequest& request) {
    QList<ColumnPick> list;
    if (outcome.answers.empty()) {
        return list;
    }
    const ProjectAnswer& first = outcome.answers.front();
    if (!request.fields.isEmpty()) {
        for (qsizetype i = 0; i < request.fields.size(); ++i) {
            const QString own = first.fields.value(i);
            const bool identifier = own == first.identifierColumn;
            // The first answer's own name becomes the header, but the asked text is what each
            // answer is searched for, since spellings may differ between projects.
            list << ColumnPick{identifier ? request.identifierColumn : own, request.fields.at(i),
                               identifier};
        }
        return list;
    }
    for (const QString& name : first.result.columnNames) {
        const bool identifier = name == first.identifierColumn;
        bool everywhere = true;
        for (const ProjectAnswer& answer : outcome.answers) {
            // The identifier column is exempt because columnOf uses each answer's own
            // identifierColumn for it. An ambiguous match is negative as well, and so drops the
            // column.
            if (!identifier && findMatchingName(answer.result.columnNames, name) < 0) {
                everywhere = false;
                break;
            }
        }
        if (everywhere) {
            list << ColumnPick{identifier ? request.identifierColumn : name, name, identifier};
        }
    }
    return list;
}

// Gives the column's index in this answer's result, or -1 where it is missing or ambiguous. When
// "GeneSymbol" is looked up, a project that has only "gene_symbol" is still found, through
// nameKey.
int columnOf(const ProjectAnswer& answer, const ColumnPick& pick) {
    const QString& name = pick.identifier ? answer.identifierColumn : pick.asked;
    const qsizetype exact = answer.result.columnNames.indexOf(name);
    return int(exact >= 0 ? exact : findMatchingName(answer.result.columnNames, name));
}

}  // namespace

QStringList longFormColumns(const AcrossOutcome& outcome, const AcrossRequest& request) {
    QStringList names;
    for (const ColumnPick& pick : picks(outcome, request)) {
        names << pick.header;
    }
    return names;
}

AcrossTable longForm(const AcrossOutcome& outcome, const AcrossRequest& request) {
    const QList<ColumnPick> columns = picks(outcome, request);
    AcrossTable table;
    table.header << QStringLiteral("Database") << QStringLiteral("Project");
    table.types = {JetType::Text, JetType::Text};
    // indexes[a][c] is the place of output column c in answer a, worked out once so that the row
    // loop does no name lookups.
    std::vector<std::vector<int>> indexes;
    for (const ProjectAnswer& answer : outcome.answers) {
        std::vector<int> own;
        for (const ColumnPick& pick : columns) {
            own.push_back(columnOf(answer, pick));
        }
        indexes.push_back(std::move(own));
    }
    for (qsizetype c = 0; c < columns.size(); ++c) {
        table.header << columns.at(c).header;
        std::optional<JetType> type;
        for (size_t a = 0; a < outcome.answers.size(); ++a) {
            const int i = indexes[a][size_t(c)];
            // A column missing here counts as Text, so one project without it makes the whole
            // column Text.
            const JetType t =
                i >= 0 ? outcome.answers[a].result.columnTypes[size_t(i)] : JetType::Text;
            if (!type) {
                type = t;
            } else if (*type != t) {
                // Text sticks once reached: Double, LongInteger, Double turns to Text at the
                // second and stays Text at the third.
                type = JetType::Text;
            }
        }
        table.types.push_back(type.value_or(JetType::Text));
    }
    table.rows = TextTable(int(table.header.size()));
    for (size_t a = 0; a < outcome.answers.size(); ++a) {
        const ProjectAnswer& answer = outcome.answers[a];
        const QByteArray database = answer.database.toUtf8();
        const QByteArray project = answer.project.toUtf8();
        const TextTable& rows = answer.result.rows;
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            table.rows.appendCell(std::string_view(database.constData(), size_t(database.size())));
            table.rows.appendCell(std::string_view(project.constData(), size_t(project.size())));
            for (const int i : indexes[a]) {
                if (i < 0) {
                    // A missing column still needs its cell, because cells are appended in
                    // sequence and a skipped one would shift those after it.
                    table.rows.appendCell({}, true);
                } else {
                    table.rows.appendCell(rows.cell(r, i), rows.isNull(r, i));
                }
            }
        }
    }
    return table;
}

// Undoes the stacking of longForm by taking off each answer's row count in turn. With answers of 3
// and 5 rows, row 4 is not below 3, becomes 1, and is row 1 of answer 1; row 8 is past the end and
// gives -1 for both. The row must not be negative.
LongFormRow longFormSource(const AcrossOutcome& outcome, qsizetype row) {
    for (size_t a = 0; a < outcome.answers.size(); ++a) {
        const qsizetype count = outcome.answers[a].result.count();
        if (row < count) {
            return {qsizetype(a), row};
        }
        row -= count;
    }
    return {};
}

WideForm wideForm(const AcrossOutcome& outcome, const AcrossRequest& request) {
    WideForm wide;
    wide.column = request.identifierColumn;
    wide.statistic = request.statistic;
    QHash<QString, int> nameUses;
    for (const ProjectAnswer& answer : outcome.answers) {
        ++nameUses[answer.project];
    }
    for (const ProjectAnswer& answer : outcome.answers) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside a project name is
        // left as it is.
        wide.projects << (nameUses.value(answer.project) > 1
                              ? QStringLiteral("%1 (%2)").arg(answer.project,
                                                              QFileInfo(answer.database).fileName())
                              : answer.project);
        wide.databases << answer.database;
    }
    QHash<QString, qsizetype> listIndex;
    for (qsizetype i = 0; i < request.identifiers.size(); ++i) {
        // When two entries of the list differ only in case, the later index replaces the earlier
        // one. The pair then gives a single row, at the later place and in the later spelling.
        listIndex.insert(request.identifiers.at(i).toCaseFolded(), i);
    }
    const qsizetype projects = qsizetype(outcome.answers.size());
    const qsizetype listSize = request.identifiers.size();
    // Every identifier of the list first; those no project holds go at the end.
    std::vector<int> counts(size_t(listSize * projects), 0);
    // The arrays run in parallel, with the cell index i * projects + p that WideForm::at also
    // uses: with 3 projects, identifier 2 in project 1 is cell 7.
    std::vector<qsizetype> sources(size_t(listSize * projects), -1);
    std::vector<std::optional<double>> values(size_t(listSize * projects));
    for (qsizetype p = 0; p < projects; ++p) {
        const ProjectAnswer& answer = outcome.answers[size_t(p)];
        const TextTable& rows = answer.result.rows;
        const int idColumn = int(answer.result.columnNames.indexOf(answer.identifierColumn));
        const int statColumn = int(answer.result.columnNames.indexOf(answer.statistic));
        if (idColumn < 0) {
            continue;
        }
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            if (rows.isNull(r, idColumn)) {
                continue;
            }
            const auto found = listIndex.constFind(rows.cellText(r, idColumn).toCaseFolded());
            if (found == listIndex.constEnd()) {
                continue;
            }
            const size_t cell = size_t(*found * projects + p);
            // Counted before the statistic is looked at, so a row with a Null value, or an answer
            // without the statistic column, still marks the identifier as held.
            ++counts[cell];
            if (statColumn < 0) {
                continue;
            }
            const std::optional<double> v = CellNumber::of(rows, r, statColumn);
            // The comparison is strict, so the first of equal sizes stays: 2, -3.5, 3.5 keeps -3.5
            // with its sign and its row.
            if (v && (!values[cell] || std::fabs(*v) > std::fabs(*values[cell]))) {
                values[cell] = v;
                sources[cell] = r;
            }
        }
    }
    for (qsizetype i = 0; i < listSize; ++i) {
        bool held = false;
        for (qsizetype p = 0; p < projects; ++p) {
            held = held || counts[size_t(i * projects + p)] > 0;
        }
        if (!held) {
            continue;
        }
        wide.identifiers << request.identifiers.at(i);
        // A kept identifier gets one cell for each project, even where the count is 0, so that
        // WideForm::at still works after other rows are left out.
        for (qsizetype p = 0; p < projects; ++p) {
            const size_t cell = size_t(i * projects + p);
            wide.values.push_back(values[cell]);
            wide.counts.push_back(counts[cell]);
            wide.sources.push_back(sources[cell]);
            const ProjectAnswer& answer = outcome.answers[size_t(p)];
            const int statColumn = int(answer.result.columnNames.indexOf(answer.statistic));
            // The text is read from the source row, not formatted from the double, so it keeps its
            // digits. A source is set only where the statistic column exists, so statColumn is
            // valid whenever it is used here.
            wide.texts << (sources[cell] >= 0
                               ? answer.result.rows.cellText(sources[cell], statColumn)
                               : QString());
        }
    }
    return wide;
}

// Takes the complement of wideForm, so both share one rule for what counts as held. The folded
// comparison matters: of two entries differing only in case wideForm keeps one, and neither is
// reported here.
QStringList identifiersHeldNowhere(const AcrossOutcome& outcome, const AcrossRequest& request) {
    AcrossRequest counted = request;
    counted.statistic.clear();
    QSet<QString> held;
    for (const QString& identifier : wideForm(outcome, counted).identifiers) {
        held.insert(identifier.toCaseFolded());
    }
    QStringList nowhere;
    for (const QString& identifier : request.identifiers) {
        if (!held.contains(identifier.toCaseFolded())) {
            nowhere << identifier;
        }
    }
    return nowhere;
}

AcrossTable wideTable(const WideForm& wide) {
    AcrossTable table;
    table.header << wide.column;
    table.types.push_back(JetType::Text);
    for (const QString& project : wide.projects) {
        table.header << project;
        table.types.push_back(JetType::Double);
    }
    for (const QString& project : wide.projects) {
        table.header << QStringLiteral("Rows: ") + project;
        table.types.push_back(JetType::LongInteger);
    }
    // Cells go in by header order: the identifier, the values, then the counts. Two projects make
    // 1 + 2 + 2 = 5 columns.
    table.rows = TextTable(int(table.header.size()));
    for (qsizetype r = 0; r < wide.rowCount(); ++r) {
        const QByteArray id = wide.identifiers.at(r).toUtf8();
        table.rows.appendCell(std::string_view(id.constData(), size_t(id.size())));
        for (qsizetype p = 0; p < wide.columnCount(); ++p) {
            const qsizetype cell = wide.at(r, p);
            const QByteArray text = wide.texts.at(cell).toUtf8();
            table.rows.appendCell(std::string_view(text.constData(), size_t(text.size())),
                                  wide.sources[size_t(cell)] < 0);
        }
        for (qsizetype p = 0; p < wide.columnCount(); ++p) {
            const QByteArray count = QByteArray::number(wide.counts[size_t(wide.at(r, p))]);
            table.rows.appendCell(std::string_view(count.constData(), size_t(count.size())));
        }
    }
    return table;
}

}  // namespace kestrix
