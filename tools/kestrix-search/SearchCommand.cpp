#include "SearchCommand.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CommandOutput.h"
#include "ProgressLine.h"
#include "SearchOptions.h"
#include "SearchPlan.h"
#include "UsageError.h"
#include "db/Collations.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "export/CsvWriter.h"
#include "export/ResultRows.h"
#include "export/XlsxWriter.h"
#include "format/Version.h"
#include "project/Project.h"
#include "project/SearchRun.h"
#include "project/ValueOrder.h"
#include "query/Criterion.h"
#include "query/SearchState.h"

namespace kestrix {

namespace {

// A missing project row is reported on standard error but does not stop the listing: the classes,
// statistics and identifier columns are still printed, and the caller still returns status 0.
void printInfo(const Project& project) {
    const std::optional<ProjectInfo> info = project.info();
    if (!info) {
        printError(QStringLiteral("Unable To Find Project Information"));
    }
    // Read before any text is printed, so a DbError here leaves standard output empty instead of
    // half a listing.
    const ProjectLookups lookups = project.lookups();

    QString text;
    if (info) {
        text += QStringLiteral("Project: ") + info->project + u'\n';
        text += QStringLiteral("Investigators: ") + info->investigators + u'\n';
        text += QStringLiteral("Bioinformaticians: ") + info->bioInformatician + u'\n';
        text += QStringLiteral("Technology: ") + info->technology + u'\n';
        text += QStringLiteral("Report: ") + info->report + u'\n';
    }
    text += QStringLiteral("Classes (--class):\n");
    // The id and name lists run in parallel: one index serves both, so they must have the same
    // length. The statistics and their displays below are paired the same way.
    for (qsizetype i = 0; i < lookups.classIds.size(); ++i) {
        text += QStringLiteral("  ") + lookups.classIds.at(i) + u'\t' + lookups.classNames.at(i) +
                u'\n';
    }
    text += QStringLiteral("Statistics (--where, --sort):\n");
    for (qsizetype i = 0; i < lookups.statistics.size(); ++i) {
        text += QStringLiteral("  ") + lookups.statistics.at(i) + u'\t' +
                lookups.statisticDisplays.at(i) + u'\n';
    }
    text += QStringLiteral("Identifier columns (--match):\n");
    for (const QString& column : lookups.sequenceColumns) {
        text += QStringLiteral("  ") + column + u'\n';
    }
    print(stdout, text);
}

// The search window stops as it opens when Kestrix Display has no row, before its lists are
// filled; so does a search, with the window's message.
bool hasProjectInfo(const Project& project) {
    Recordset rs;
    rs.Open(QStringLiteral("Select * from [Kestrix Display] "), project.connectionString());
    return rs.RecordCount() >= 1;
}

// Beyond this many identifiers the values of the column are all read, as the window's list
// holds them: a statement naming each would be no smaller.
constexpr qsizetype kMaxNamedIdentifiers = 100000;

// Text in the order of the text columns' collation: two texts are one value when neither is
// less.
struct CollatedLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return Collations::compareText(a, b) < 0;
    }
};

// The rows of a search with --match-file, read by the statement that finds the files'
// candidates: every column of each row whose identifier equals one of the files' identifiers
// or a --match value. The export writes those of them that the plan's statement finds instead
// of reading Results again. They are held whole, as a workbook's rows are: a list names the rows
// it wants, and they are few beside the table.
struct MatchedRows {
    bool wanted = false;  // an export will take them
    bool found = false;   // the statement ran
    SearchResult result;
    // The distinct values of the identifier column, each as the first row holding it holds it
    // (as SELECT DISTINCT gives it), in the order of those rows.
    std::vector<std::string> values;
    // Per row, its value as an index into `values`; -1 for Null.
    std::vector<qsizetype> valueOf;
};

// `texts` as the text literals of an IN list.
QString inList(const QStringList& texts) {
    QString list;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QString literal = texts.at(i);
        literal.replace(u'\'', QStringLiteral("''"));
        list += (i == 0 ? QStringLiteral("'") : QStringLiteral(", '")) + literal + u'\'';
    }
    return list;
}

// Reads into `rows` every row of Results whose identifier column (at `index` among Results'
// columns) equals one of `texts`, and the distinct values they hold.
void readMatchedRows(const Project& project, const QString& column, int index,
                     const QStringList& texts, MatchedRows& rows) {
    rows.result = runStatement(QStringLiteral("select Results.* from Results where Results.[") +
                                   column + QStringLiteral("] in (") + inList(texts) + u')',
                               project.connectionString(), ProgressLine::hooks());
    const TextTable& table = rows.result.rows;
    std::map<std::string, qsizetype, CollatedLess> distinct;
    rows.valueOf.assign(size_t(rows.result.count()), -1);
    for (qsizetype r = 0; r < rows.result.count(); ++r) {
        if (table.isNull(r, index)) {
            continue;
        }
        const std::string_view cell = table.cell(r, index);
        auto it = distinct.find(cell);
        if (it == distinct.end()) {
            it = distinct.emplace(std::string(cell), qsizetype(rows.values.size())).first;
            rows.values.emplace_back(cell);
        }
        rows.valueOf[size_t(r)] = it->second;
    }
    rows.found = true;
}

// The distinct values of the identifier column `column` that equal one of `identifiers` (all of
// them when `identifiers` is empty; case
// ignored, as the statement's text comparison and the file's matching both ignore it), in the
// order of the window's match list: found by a statement that names them, as --match does,
// rather than by reading every value of the column. A column of numbers or dates, whose values
// a text literal might not meet, is read whole. When `rows` is wanted, the statement that finds
// them reads the rows of `identifiers` and of `matches` (the --match values) into it, for the
// export: the search then reads Results once, as with --match alone.
QStringList matchCandidates(const Project& project, const QString& column,
                            const QStringList& identifiers, const QStringList& matches,
                            MatchedRows& rows) {
    JetType type = JetType::Unknown;
    int index = -1;
    {
        Recordset shape;
        shape.Open(resultsColumnsStatement(), project.connectionString(), ProgressLine::hooks());
        for (int i = 0; i < shape.fieldCount(); ++i) {
            if (shape.fieldName(i) == column) {
                type = shape.fieldType(i);
                index = i;
            }
        }
    }
    const bool text = type == JetType::Text || type == JetType::Memo;
    if (!text || identifiers.isEmpty() || identifiers.size() > kMaxNamedIdentifiers ||
        column.contains(u']')) {
        return project.matchValues(column, ProgressLine::hooks());
    }
    QStringList values;
    if (rows.wanted && !rows.found) {
        // The values are those that a statement naming only the identifiers would give.
        readMatchedRows(project, column, index, identifiers + matches, rows);
        std::set<std::string, CollatedLess> named;
        for (const QString& identifier : identifiers) {
            named.insert(identifier.toStdString());
        }
        for (const std::string& value : rows.values) {
            if (named.count(value) > 0) {
                values << QString::fromStdString(value);
            }
        }
        sortAsJetDistinct(values, type);
        return values;
    }
    // IN compares with the column's collation, as = does, and looks each row up once.
    const QString statement = QStringLiteral("select distinct [") + column +
                              QStringLiteral("] from Results where Results.[") + column +
                              QStringLiteral("] in (") + inList(identifiers) + u')';
    Recordset rs;
    rs.Open(statement, project.connectionString(), ProgressLine::hooks());
    for (qsizetype row = 0; row < rs.RecordCount(); ++row) {
        if (row > 0) {
            rs.MoveNext();
        }
        const Value value = rs.fieldValue(0);
        if (!value.isNull()) {
            values << value.text();
        }
    }
    rs.Close();
    sortAsJetDistinct(values, type);
    return values;
}

// The search window's state and field list that this command line stands for.
SearchPlan planFor(const SearchOptions& options, const Project& project, MatchedRows& rows) {
    ProjectLookups lookups;
    if (options.sequenceMode()) {
        project.loadSequenceColumns(lookups);
    } else {
        project.loadClasses(lookups);
        if (!options.criteria.isEmpty() || !options.sort.isEmpty()) {
            project.loadStatistics(lookups);
        }
    }
    const QStringList columns =
        options.hasFields ? project.resultsColumns(ProgressLine::hooks()) : QStringList();
    // Every --match names the column a --match-file names, or the plan is refused before this.
    QStringList matches;
    for (const QString& text : options.matches) {
        matches << text.mid(text.indexOf(u'=') + 1);
    }
    return planSearch(options, lookups, columns,
                      [&](const QString& column, const QStringList& identifiers) {
                          return matchCandidates(project, column, identifiers, matches, rows);
                      });
}

// Rows of a held result stepped as a statement's: those of `rows`, in that order, with the
// table's columns `tableColumns`.
class HeldRows final : public RowStream {
public:
    HeldRows(const TextTable& table, StatementColumns columns, std::vector<qsizetype> rows,
             std::vector<int> tableColumns)
        : table_(table),
          columns_(std::move(columns)),
          rows_(std::move(rows)),
          tableColumns_(std::move(tableColumns)) {}

    const StatementColumns& columns() const override { return columns_; }
    std::int64_t each(const RowVisitor& visit) const override {
        const RunHooks hooks = ProgressLine::hooks();
        Row row(table_, tableColumns_);
        std::int64_t handed = 0;
        for (const qsizetype r : rows_) {
            // As a statement's stepping does, Ctrl+C stops it.
            if ((handed & 4095) == 4095) {
                hooks.throwIfCancelled();
            }
            row.row = r;
            ++handed;
            if (!visit(row)) {
                break;
            }
        }
        return handed;
    }

private:
    class Row final : public StreamedRow {
    public:
        Row(const TextTable& table, const std::vector<int>& columns)
            : table_(table), columns_(columns) {}
        std::string_view cell(int column) const override {
            return table_.cell(row, columns_[size_t(column)]);
        }
        bool isNull(int column) const override {
            return table_.isNull(row, columns_[size_t(column)]);
        }
        qsizetype row = 0;

    private:
        const TextTable& table_;
        const std::vector<int>& columns_;
    };

    const TextTable& table_;
    StatementColumns columns_;
    std::vector<qsizetype> rows_;
    std::vector<int> tableColumns_;
};

// What the plan's statement would find, taken from `matched`: the rows whose identifier equals
// a checked value of the match list (the statement's "=" compares with the column's
// collation), with the plan's fields. False when a field is not among the rows' columns.
bool planRows(const SearchPlan& plan, const MatchedRows& matched, std::vector<qsizetype>& rows,
              std::vector<int>& columns, StatementColumns& shape) {
    const SearchResult& result = matched.result;
    const QStringList& fields = plan.fields.isEmpty() ? result.columnNames : plan.fields;
    for (const QString& field : fields) {
        const qsizetype i = result.columnNames.indexOf(field);
        if (i < 0) {
            return false;
        }
        columns.push_back(int(i));
        shape.names << field;
        shape.types.push_back(result.columnTypes.at(size_t(i)));
        shape.knownAscii.push_back(result.rows.knownAscii(int(i)));
    }
    const SequenceSearch& search = plan.state.sequence;
    std::set<std::string, CollatedLess> checked;
    for (qsizetype i = 0; i < search.matchValues.size(); ++i) {
        if (i < qsizetype(search.matchChecked.size()) && search.matchChecked[size_t(i)]) {
            checked.insert(search.matchValues.at(i).toStdString());
        }
    }
    std::vector<bool> found(matched.values.size(), false);
    for (size_t v = 0; v < matched.values.size(); ++v) {
        found[v] = checked.count(matched.values[v]) > 0;
    }
    for (size_t r = 0; r < matched.valueOf.size(); ++r) {
        if (matched.valueOf[r] >= 0 && found[size_t(matched.valueOf[r])]) {
            rows.push_back(qsizetype(r));
        }
    }
    return true;
}

// What the results window adds to "Export Completed" when the default encoding had to give way.
// Runs the statement as the results window does and writes its rows: a CSV export takes them
// as the statement steps, a workbook from the whole result. Rows already read with the
// candidates of --match-file (`matched`) are taken from there instead.
int runAndExport(const SearchOptions& options, const QString& statement, const SearchPlan& plan,
                 const MatchedRows& matched, const Project& project, const QString& database) {
    const bool csvOut = options.format == ExportFormat::Csv;
    std::vector<qsizetype> heldOrder;
    std::vector<int> heldColumns;
    StatementColumns heldShape;
    const bool held = matched.found && planRows(plan, matched, heldOrder, heldColumns, heldShape);
    SearchResult result;
    std::optional<StatementStream> stream;
    std::optional<HeldRows> heldStream;
    if (held && csvOut) {
        heldStream.emplace(matched.result.rows, heldShape, heldOrder, heldColumns);
    } else if (held) {
        if (heldOrder.empty()) {
            printError(QStringLiteral("No Records Found"));
            return kExitNoRecords;
        }
    } else if (csvOut) {
        stream.emplace(statement, project.connectionString(), ProgressLine::hooks());
    } else {
        result = runStatement(statement, project.connectionString(), ProgressLine::hooks());
        if (result.count() < 1) {
            printError(QStringLiteral("No Records Found"));
            return kExitNoRecords;
        }
    }
    CsvWriter csv(options.encoding, options.style);
    XlsxWriter workbook;
    ExportWriter& writer = csvOut ? static_cast<ExportWriter&>(csv) : workbook;
    writer.protectFile(dataSourceOf(project.connectionString()));
    writer.protectFile(database);
    writer.setWriteHooks(ProgressLine::writeHooks());
    const ResultRows rows = heldStream ? ResultRows(*heldStream)
                            : stream   ? ResultRows(*stream)
                            : held
                                ? ResultRows(heldShape.names, matched.result.rows, &heldShape.types,
                                             &heldOrder, &heldColumns)
                                : ResultRows(result.columnNames, result.rows, &result.columnTypes);
    // A streamed export that found no rows has written nothing.
    const auto noRecords = [&] {
        if (!csv.foundNoRows()) {
            return false;
        }
        printError(QStringLiteral("No Records Found"));
        return true;
    };
    const int status = writeRows(writer, rows, options.format, options.output, noRecords);
    if (status == kExitRowsWritten) {
        noteEncoding(csv);
    }
    return status;
}

// A database that the reader process cannot open by its name: standard input (-), a FIFO or a
// device, or a name of this process's own descriptors (/dev/stdin). A Jet file is read at random
// places, so such a one is copied whole into a private temporary file first.
class DatabaseCopy {
public:
    static bool needed(const QString& name) {
        if (name == u"-" || name.startsWith(QLatin1String("/dev/std")) ||
            name.startsWith(QLatin1String("/dev/fd/")) ||
            name.startsWith(QLatin1String("/proc/self/fd/"))) {
            return true;
        }
        struct stat st {};
        return ::stat(QFile::encodeName(name).constData(), &st) == 0 &&
               (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
    }

    // Copies `name`; throws DbError naming it when it cannot be read or copied.
    explicit DatabaseCopy(const QString& name)
        : shown_(name == u"-" ? QStringLiteral("standard input") : name) {
        QFile from;
        const bool opened = name == u"-" ? from.open(STDIN_FILENO, QIODevice::ReadOnly)
                                         : (from.setFileName(name), from.open(QIODevice::ReadOnly));
        if (!opened) {
            throw DbError(QStringLiteral("The database \"%1\" could not be read: %2")
                              .arg(shown_, from.errorString()));
        }
        file_.setFileTemplate(QDir::temp().filePath(QStringLiteral("kestrix-search-XXXXXX.mdb")));
        if (!file_.open()) {
            throw DbError(QStringLiteral("The database \"%1\" could not be copied into a "
                                         "temporary file in %2: %3")
                              .arg(shown_, QDir::tempPath(), file_.errorString()));
        }
        std::vector<char> buffer(std::size_t(1) << 20);
        // What does not start as a Jet file starts is copied no further than its first block
        // (an endless device too): the reader refuses it with its own message.
        QByteArray start;
        for (qint64 total = 0;;) {
            if (ProgressLine::interrupted()) {
                throw RunCancelled();
            }
            if (start.size() >= kSignatureEnd && !looksLikeJet(start)) {
                break;
            }
            if (total > kMaxJetBytes) {
                throw DbError(QStringLiteral("The database \"%1\" is larger than 2 GiB, which "
                                             "no Jet file is.")
                                  .arg(shown_));
            }
            const qint64 n = from.read(buffer.data(), qint64(buffer.size()));
            if (n < 0) {
                throw DbError(QStringLiteral("The database \"%1\" could not be read: %2")
                                  .arg(shown_, from.errorString()));
            }
            if (n == 0) {
                break;
            }
            total += n;
            if (start.size() < kSignatureEnd) {
                start.append(buffer.data(), std::min<qint64>(n, kSignatureEnd - start.size()));
            }
            if (file_.write(buffer.data(), n) != n) {
                throw DbError(QStringLiteral("The database \"%1\" could not be copied into "
                                             "\"%2\": %3")
                                  .arg(shown_, file_.fileName(), file_.errorString()));
            }
        }
        if (!file_.flush()) {
            throw DbError(QStringLiteral("The database \"%1\" could not be copied into \"%2\": "
                                         "%3")
                              .arg(shown_, file_.fileName(), file_.errorString()));
        }
    }

    QString path() const { return file_.fileName(); }
    // A message about the copy, told of the name given.
    QString shown(QString message) const { return message.replace(file_.fileName(), shown_); }

private:
    // Jet 3 and 4 files and ACE files name their engine at byte 4.
    static constexpr qsizetype kSignatureEnd = 19;
    static constexpr qint64 kMaxJetBytes = qint64(2) << 30;
    static bool looksLikeJet(const QByteArray& start) {
        const QByteArray engine = start.mid(4, 15);
        return engine == "Standard Jet DB" || engine == "Standard ACE DB";
    }

    QString shown_;
    QTemporaryFile file_;
};

int runCommand(const QStringList& arguments);

}  // namespace

int runSearchCommand(const QStringList& arguments) {
    const int status = runCommand(arguments);
    if (standardOutputError() != 0) {
        printError(QStringLiteral("Standard output could not be written: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(standardOutputError()))));
        return status == kExitRowsWritten ? kExitDatabase : status;
    }
    return status;
}

namespace {

int runCommand(const QStringList& arguments) {
    SearchOptions options;
    try {
        options = parseSearchOptions(arguments);
    } catch (const UsageError& e) {
        printError(e.message() + QStringLiteral("\nTry 'kestrix-search --help'."));
        return kExitUsage;
    }
    if (options.action == SearchOptions::Action::Help) {
        print(stdout, searchHelpText());
        return kExitRowsWritten;
    }
    if (options.action == SearchOptions::Action::Version) {
        print(stdout, QString::fromStdString(versionText("kestrix-search")));
        return kExitRowsWritten;
    }

    // Standard input, once copied, is a database; its other names protect it from -o.
    const QString protect =
        options.database == u"-" ? QStringLiteral("/dev/stdin") : options.database;
    std::unique_ptr<DatabaseCopy> copy;
    try {
        const ProgressLine progress(!options.quiet);
        // Ctrl+C stops the copy too, and the temporary file goes with it.
        if (DatabaseCopy::needed(options.database)) {
            copy = std::make_unique<DatabaseCopy>(options.database);
        }
        const Project project(connectionStringFor(copy ? copy->path() : options.database));
        if (options.action == SearchOptions::Action::Info) {
            printInfo(project);
            return kExitRowsWritten;
        }
        if (!hasProjectInfo(project)) {
            printError(QStringLiteral("Unable To Find Project Information"));
            return kExitDatabase;
        }
        // An export takes the rows that --match-file's candidates are read with.
        MatchedRows matched;
        matched.wanted = options.action == SearchOptions::Action::Search && !options.plot.wanted &&
                         !options.allRows;
        const SearchPlan plan = planFor(options, project, matched);
        // Opening the project reads without the hooks: a Ctrl+C then ends the run here.
        ProgressLine::hooks().throwIfCancelled();
        print(stderr, plan.notices);
        const QueryResult query = searchQuery(options, plan);
        if (!query.ok) {
            printError(query.message);
            return kExitUsage;
        }
        if (options.action == SearchOptions::Action::Sql) {
            print(stdout, query.statement + u'\n');
            return kExitRowsWritten;
        }
        if (plan.state.filterMode && !plan.state.filtered.criteria.isEmpty()) {
            // The criteria check reads the table without progress: it is read here first.
            project.resultsColumns(ProgressLine::hooks());
            checkCriteriaTypes(plan.state.filtered.criteria, project.connectionString());
        }
        if (options.plot.wanted) {
            const PlotOutcome plotted =
                runPlot(options.plot, options.output, query.statement, plan.state,
                        project.connectionString(), ProgressLine::hooks());
            if (!plotted.error.isEmpty()) {
                printError(plotted.error);
            }
            return plotted.status;
        }
        return runAndExport(options, query.statement, plan, matched, project, protect);
    } catch (const UsageError& e) {
        printError(e.message());
        return kExitUsage;
    } catch (const DbError& e) {
        if (ProgressLine::interrupted()) {
            printError(RunCancelled().message());
            return ProgressLine::kExitInterrupted;
        }
        printError(copy ? copy->shown(e.message()) : e.message());
        if (options.verbose && !e.details().isEmpty()) {
            print(stderr, e.details() + u'\n');
        }
        return kExitDatabase;
    }
}

}  // namespace

}  // namespace kestrix
