/*
 * Turns parsed options into the state and field list a search runs on, then into its SQL
 * statement. planSearch comes first: it resolves each name against the lookups, so the state
 * carries the spelling of the lookups rather than the user's, and fills either the filtered or the
 * sequence half of the state. searchQuery then builds the statement from that plan. Bad arguments
 * end in a UsageError from the helpers, while a refusal inside allRowsQuery comes back as a
 * QueryResult message. Identifier files that match only in part do not stop the search; they add
 * lines to the plan's notices.
 */
#include "SearchPlan.h"

#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <optional>

#include "UsageError.h"
#include "project/FittingText.h"
#include "project/IdentifierList.h"
#include "query/Criterion.h"

namespace kestrix {

namespace {

// The index of `name` in `names`: an exact match, else the one match ignoring case; -1 for none.
qsizetype findName(const QStringList& names, const QString& name) {
    const qsizetype exact = names.indexOf(name);
    if (exact >= 0) {
        return exact;
    }
    // A second match ignoring case makes the name ambiguous, and that counts as not found: with
    // "Score" and "SCORE" in the list, "score" gives -1, while "SCORE" was already settled by the
    // exact pass.
    qsizetype found = -1;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            if (found >= 0) {
                return -1;
            }
            found = i;
        }
    }
    return found;
}

QString listing(const QStringList& names) {
    if (names.isEmpty()) {
        return QStringLiteral("none");
    }
    QStringList quoted;
    for (const QString& n : names) {
        quoted << u'"' + n + u'"';
    }
    return quoted.join(QStringLiteral(", "));
}

QString unknownStatistic(const ProjectLookups& lookups, const QString& name, const QString& arg) {
    return QStringLiteral("%1: \"%2\" is not a statistic column (known: %3).")
        .arg(arg, name, listing(lookups.statistics));
}

// Returns the list's own spelling, not the one typed, which is why filteredFor can look the result
// up again with an exact indexOf and not get -1.
QString statisticColumn(const ProjectLookups& lookups, const QString& name, const QString& arg) {
    const qsizetype i = findName(lookups.statistics, name);
    if (i < 0) {
        throw UsageError(unknownStatistic(lookups, name, arg));
    }
    return lookups.statistics.at(i);
}

// "STAT OP CUTOFF" or "ABS(STAT) OP CUTOFF" into the criterion the composer builds.
Criterion criterionFor(const ProjectLookups& lookups, const QString& text) {
    // The first group is lazy, so it stops at the first operator character, and the operator takes
    // the whole run of them. "ABS(Fold) >= 1.5" splits into "ABS(Fold)", ">=" and "1.5"; a run
    // such as "=!" is also captured whole, to be judged as an operator instead of failing the
    // shape.
    static const QRegularExpression shape(QStringLiteral("^\\s*(.*?)\\s*([<>=!]+)\\s*(.*?)\\s*$"));
    static const QRegularExpression abs(QStringLiteral("^ABS\\s*\\(\\s*(.*?)\\s*\\)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString arg = QStringLiteral("--where \"%1\"").arg(text);
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch() || m.captured(1).isEmpty() || m.captured(3).isEmpty()) {
        throw UsageError(
            QStringLiteral("%1: expected \"STAT OP CUTOFF\" or \"ABS(STAT) OP CUTOFF\".").arg(arg));
    }
    const QString op = m.captured(2);
    QString stat = m.captured(1);
    const QRegularExpressionMatch absMatch = abs.match(stat);
    const bool absolute = absMatch.hasMatch();
    if (absolute) {
        stat = absMatch.captured(1);
    }
    const qsizetype found = findName(lookups.statistics, stat);
    const QString cutOff = m.captured(3);
    // Runs even when the statistic was not found, with the typed name standing in, because the
    // operator is reported first: if both are wrong, the user hears about the operator.
    const CriterionCheck check =
        checkCriterion(found < 0 ? stat : lookups.statistics.at(found), op, cutOff, absolute);
    // The window's order of refusals differs; this is the command line's own.
    if (check.unknownOperator) {
        throw UsageError(
            QStringLiteral("%1: unknown operator \"%2\" (use = < > <= >=).").arg(arg, op));
    }
    if (found < 0) {
        throw UsageError(unknownStatistic(lookups, stat, arg));
    }
    if (check.statisticNotPlain) {
        throw UsageError(
            notPlainNameMessage(QStringLiteral("statistic"), check.criterion.statistic));
    }
    if (check.cutOffNotNumber) {
        throw UsageError(
            QStringLiteral("%1: the cut-off \"%2\" is not a number.").arg(arg, cutOff));
    }
    return check.criterion;
}

FilteredSearch filteredFor(const SearchOptions& options, const ProjectLookups& lookups) {
    FilteredSearch f;
    f.classIds = lookups.classIds;
    // As the window opens every class is checked; --class narrows that to the ones named.
    f.classChecked.assign(size_t(lookups.classIds.size()), options.classes.isEmpty());
    // Class ids and flags are parallel lists, so the index found in one is used in the other.
    // Naming a class twice just sets its flag again.
    for (const QString& id : options.classes) {
        const qsizetype i = findName(lookups.classIds, id);
        if (i < 0) {
            throw UsageError(QStringLiteral("--class \"%1\": no such class id (known: %2).")
                                 .arg(id, listing(lookups.classIds)));
        }
        f.classChecked[size_t(i)] = true;
    }
    for (const QString& text : options.criteria) {
        f.criteria << criterionFor(lookups, text);
    }
    f.sortColumns = lookups.statistics;
    if (!options.sort.isEmpty()) {
        const QString column = statisticColumn(lookups, options.sort,
                                               QStringLiteral("--sort \"%1\"").arg(options.sort));
        const int index = int(lookups.statistics.indexOf(column));
        // sortIndexFor gets the statistic's position together with the display entry at that same
        // position; value() yields a default entry if the display list is shorter.
        f.sortIndex = sortIndexFor(index, lookups.statisticDisplays.value(index));
    }
    f.ascending = !options.descending;
    return f;
}

// The identifier column that `text` (COLUMN=...) of `option` names; every one given must name
// the column named first.
QString matchColumn(SequenceSearch& s, const ProjectLookups& lookups, const QString& option,
                    const QString& text, const char* shape) {
    const qsizetype eq = text.indexOf(u'=');
    // Refuses both a missing "=" (-1) and an empty column name (0). Only the first "=" separates,
    // so "Name=a=b" means column Name and value "a=b", and an empty value passes.
    if (eq <= 0) {
        throw UsageError(
            QStringLiteral("%1 \"%2\": expected %3.").arg(option, text, QLatin1String(shape)));
    }
    const QString name = text.left(eq);
    const qsizetype i = findName(lookups.sequenceColumns, name);
    if (i < 0) {
        throw UsageError(
            QStringLiteral("%1 \"%2\": \"%3\" is not an identifier column (known: %4).")
                .arg(option, text, name, listing(lookups.sequenceColumns)));
    }
    const QString column = lookups.sequenceColumns.at(i);
    // The first argument fixes the column for the whole search. The comparison uses resolved
    // names, so two spellings that resolve to the same column do not conflict.
    if (s.column.isEmpty()) {
        s.column = column;
    } else if (s.column != column) {
        throw UsageError(QStringLiteral("%1 \"%2\": a search matches on one column, and "
                                        "\"%3\" was given first.")
                             .arg(option, text, s.column));
    }
    return column;
}

// The identifiers of a --match-file file; - is standard input.
IdentifierFile matchFile(const QString& path) {
    // Read failures are returned in the error field, not thrown, so that the caller can put the
    // offending argument in front of the message.
    if (path != u"-") {
        return readIdentifierFile(path);
    }
    IdentifierFile file;
    QFile in;
    QByteArray bytes;
    if (in.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // One byte past the limit tells a larger input apart.
        while (bytes.size() <= kMaxIdentifierFileBytes) {
            // Each request shrinks by what is already held, so bytes never grows past the limit
            // plus one, and reaching that size ends the loop.
            const QByteArray block = in.read(kMaxIdentifierFileBytes + 1 - bytes.size());
            // An empty block means either end of input or a read error; the check of in.error()
            // after the loop tells them apart.
            if (block.isEmpty()) {
                break;
            }
            bytes += block;
        }
    }
    if (!in.isOpen() || in.error() != QFileDevice::NoError) {
        file.error = QStringLiteral("Standard input cannot be read: %1.").arg(in.errorString());
    } else if (bytes.size() > kMaxIdentifierFileBytes) {
        file.error = QStringLiteral(
                         "Standard input holds more than %1 MiB, too much for a list "
                         "of identifiers.")
                         .arg(kMaxIdentifierFileBytes >> 20);
    } else {
        file.text = identifierText(bytes);
    }
    return file;
}

// Checks the values of the column that the files of --match-file name, after the --match
// values, as "Paste List…" would check them in the window's list; what a file does not match
// goes to `notices`. Only the values that a file's identifiers name are asked for.
void matchFiles(SequenceSearch& s, const SearchOptions& options, const ProjectLookups& lookups,
                const ColumnValues& columnValues, QString& notices) {
    // Values already given by --match, case-folded, so that a file naming one of them again does
    // not add it twice.
    QSet<QString> given;
    for (const QString& v : std::as_const(s.matchValues)) {
        given.insert(v.toCaseFolded());
    }
    const QString option = QStringLiteral("--match-file");
    QString column;
    QList<IdentifierFile> files;
    QStringList identifiers;
    QSet<QString> listed;
    for (const QString& text : options.matchFiles) {
        // Overwritten for each file, yet it cannot change: matchColumn throws when a later
        // argument names another column.
        column = matchColumn(s, lookups, option, text, "COLUMN=FILE");
        IdentifierFile file = matchFile(text.mid(text.indexOf(u'=') + 1));
        if (!file.error.isEmpty()) {
            throw UsageError(QStringLiteral("--match-file \"%1\": %2").arg(text, file.error));
        }
        for (const QStringList& line : parseIdentifierLines(file.text)) {
            for (const QString& identifier : line) {
                // Identifiers are pooled over all files, ignoring case and keeping the first
                // spelling, so that one call to columnValues serves every file.
                if (!listed.contains(identifier.toCaseFolded())) {
                    listed.insert(identifier.toCaseFolded());
                    identifiers << identifier;
                }
            }
        }
        files << std::move(file);
    }
    // An empty identifier list asks columnValues for the entire column, so files without
    // identifiers must skip the call.
    const QStringList values =
        identifiers.isEmpty() ? QStringList() : columnValues(column, identifiers);
    // One flag per value, shared by all files: a value that two files name is still added once.
    std::vector<bool> checked(size_t(values.size()), false);
    // Every value of the column, read only when a file holds identifiers a spreadsheet seems
    // to have made of symbols: the symbols they may have been are among them.
    std::optional<QStringList> allValues;
    for (qsizetype f = 0; f < files.size(); ++f) {
        const QString& text = options.matchFiles.at(f);
        // Matching is done again file by file, against the pooled values, so that each notice
        // speaks of its own file. files and options.matchFiles run in parallel.
        IdentifierMatch match = matchIdentifiers(files.at(f).text, values);
        if (!match.mangled.empty()) {
            if (!allValues) {
                allValues = columnValues(column, {});
            }
            QStringList mangled;
            for (const SpreadsheetGuess& guess : match.mangled) {
                mangled << guess.identifier;
            }
            // The guesses are made anew over the whole column, since values was fetched for the
            // identifiers as written and need not hold the symbols they once were.
            match.mangled = spreadsheetGuesses(mangled, *allValues);
        }
        for (const qsizetype i : match.matched) {
            checked[size_t(i)] = true;
        }
        // A file whose identifiers all match and that has no header adds no notice.
        if (!match.unmatched.isEmpty() || !match.header.isEmpty() || match.identifiers == 0) {
            // What the file holds is echoed within the bounds of a message box's line.
            notices += fittingText(QStringLiteral("kestrix-search: --match-file \"%1\": %2")
                                       .arg(text, match.identifiers == 0
                                                      ? QStringLiteral("the file holds no "
                                                                       "identifiers.")
                                                      : matchSummary(match))) +
                       u'\n';
            for (const QString& identifier : match.unmatched) {
                notices += fittingText(identifier) + u'\n';
            }
            for (const SpreadsheetGuess& guess : match.mangled) {
                notices += fittingText(spreadsheetNote(guess)) + u'\n';
            }
        }
    }
    // Additions follow the order of values, not that of the files. matchValues and matchChecked
    // must grow together, as they are parallel lists.
    for (size_t i = 0; i < checked.size(); ++i) {
        if (checked[i] && !given.contains(values.at(qsizetype(i)).toCaseFolded())) {
            s.matchValues << values.at(qsizetype(i));
            s.matchChecked.push_back(true);
        }
    }
}

SequenceSearch sequenceFor(const SearchOptions& options, const ProjectLookups& lookups,
                           const ColumnValues& columnValues, QString& notices) {
    SequenceSearch s;
    for (const QString& text : options.matches) {
        matchColumn(s, lookups, QStringLiteral("--match"), text, "COLUMN=VALUE");
        // Taken as typed, without a look at the column's values; only the column name is checked
        // here.
        s.matchValues << text.mid(text.indexOf(u'=') + 1);
        s.matchChecked.push_back(true);
    }
    if (!options.matchFiles.isEmpty()) {
        matchFiles(s, options, lookups, columnValues, notices);
    }
    return s;
}

// The columns "Refresh Data" lists: the chosen ones in the table's column order.
QStringList chosenFields(const QString& fields, const QStringList& columns) {
    std::vector<bool> checked(size_t(columns.size()), false);
    for (const QString& piece : fields.split(u',')) {
        // The piece is tried untrimmed first, so a column whose name really begins or ends with a
        // space can still be chosen; "A, B" then finds B through the trimmed try.
        qsizetype i = findName(columns, piece);
        if (i < 0) {
            i = findName(columns, piece.trimmed());
        }
        if (i < 0) {
            // Blank pieces, as in "A,,B", are passed over; if nothing else is left, the check for
            // an empty choice below refuses the list.
            if (piece.trimmed().isEmpty()) {
                continue;
            }
            throw UsageError(
                QStringLiteral("--fields: \"%1\" is not a column of Results.").arg(piece));
        }
        checked[size_t(i)] = true;
    }
    // Flags give table order and drop repeats: with columns A, B, C, the text "C,A,C" yields A, C.
    QStringList chosen;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (checked[size_t(i)]) {
            chosen << columns.at(i);
        }
    }
    if (chosen.isEmpty()) {
        throw UsageError(QStringLiteral("You must select at least one field."));
    }
    if (const QString refusal = fieldListRefusal(chosen); !refusal.isEmpty()) {
        throw UsageError(refusal);
    }
    return chosen;
}

// The filtered statement without the join to Class-Indicator and its condition.
QueryResult allRowsQuery(const QString& fieldList, const FilteredSearch& search) {
    QueryResult result;
    // An index outside the column list means no Order By at all.
    const bool sorted = search.sortIndex >= 0 && search.sortIndex < search.sortColumns.size();
    const QString sortColumn = sorted ? search.sortColumns.at(search.sortIndex) : QString();
    // The name goes into the statement unquoted, so anything but a plain identifier is refused
    // before any SQL is built.
    if (sorted && !isPlainIdentifier(sortColumn)) {
        result.message = notPlainNameMessage(QStringLiteral("statistic"), sortColumn);
        return result;
    }
    QString sql = QStringLiteral("select ") + fieldList + QStringLiteral(" from  Results ");
    const QStringList criteria = criterionTexts(search.criteria);
    for (qsizetype i = 0; i < criteria.size(); ++i) {
        // Each condition ends in a space, which keeps the next keyword apart: conditions c1 and c2
        // give " where c1 And c2 ".
        sql +=
            (i == 0 ? QStringLiteral(" where ") : QStringLiteral("And ")) + criteria.at(i) + u' ';
    }
    if (sorted) {
        sql += QStringLiteral("Order By ") + sortColumn + u' ';
        sql += search.ascending ? QStringLiteral("ASC ") : QStringLiteral("DESC ");
    }
    result.ok = true;
    result.statement = sql;
    return result;
}

}  // namespace

QueryResult searchQuery(const SearchOptions& options, const SearchPlan& plan) {
    if (options.allRows) {
        return allRowsQuery(plan.fieldList, plan.state.filtered);
    }
    return buildSearchQuery(plan.fieldList, plan.state);
}

SearchPlan planSearch(const SearchOptions& options, const ProjectLookups& lookups,
                      const QStringList& resultsColumns, const ColumnValues& columnValues) {
    SearchPlan plan;
    // filterMode records which half of the state was filled; the other half keeps its defaults.
    plan.state.filterMode = !options.sequenceMode();
    if (plan.state.filterMode) {
        plan.state.filtered = filteredFor(options, lookups);
    } else {
        plan.state.sequence = sequenceFor(options, lookups, columnValues, plan.notices);
    }
    // Without --fields the plan keeps "Results.*" and an empty fields list, and resultsColumns is
    // not read.
    if (options.hasFields) {
        plan.fields = chosenFields(options.fields, resultsColumns);
        plan.fieldList = fieldListFor(plan.fields);
    }
    return plan;
}

}  // namespace kestrix
