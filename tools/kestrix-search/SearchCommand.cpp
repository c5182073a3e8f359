#include "SearchCommand.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "CommandOutput.h"
#include "ProgressLine.h"
#include "SearchOptions.h"
#include "SearchPlan.h"
#include "UsageError.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "export/CsvWriter.h"
#include "export/XlsxWriter.h"
#include "format/Version.h"
#include "project/Project.h"
#include "project/SearchRun.h"
#include "project/ValueOrder.h"
#include "query/Criterion.h"
#include "query/SearchState.h"

namespace kestrix {

namespace {

void printInfo(const Project& project) {
    const std::optional<ProjectInfo> info = project.info();
    if (!info) {
        printError(QStringLiteral("Unable To Find Project Information"));
    }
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

// The distinct values of the identifier column `column` that equal one of `identifiers` (all of
// them when `identifiers` is empty; case
// ignored, as the statement's text comparison and the file's matching both ignore it), in the
// order of the window's match list: found by a statement that names them, as --match does,
// rather than by reading every value of the column. A column of numbers or dates, whose values
// a text literal might not meet, is read whole.
QStringList matchCandidates(const Project& project, const QString& column,
                            const QStringList& identifiers) {
    JetType type = JetType::Unknown;
    {
        Recordset shape;
        shape.Open(resultsColumnsStatement(), project.connectionString(), ProgressLine::hooks());
        for (int i = 0; i < shape.fieldCount(); ++i) {
            if (shape.fieldName(i) == column) {
                type = shape.fieldType(i);
            }
        }
    }
    const bool text = type == JetType::Text || type == JetType::Memo;
    if (!text || identifiers.isEmpty() || identifiers.size() > kMaxNamedIdentifiers ||
        column.contains(u']')) {
        return project.matchValues(column, ProgressLine::hooks());
    }
    // IN compares with the column's collation, as = does, and looks each row up once.
    QString statement = QStringLiteral("select distinct [") + column +
                        QStringLiteral("] from Results where Results.[") + column +
                        QStringLiteral("] in (");
    for (qsizetype i = 0; i < identifiers.size(); ++i) {
        QString literal = identifiers.at(i);
        literal.replace(u'\'', QStringLiteral("''"));
        statement += (i == 0 ? QStringLiteral("'") : QStringLiteral(", '")) + literal + u'\'';
    }
    statement += u')';
    QStringList values;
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
SearchPlan planFor(const SearchOptions& options, const Project& project) {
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
    return planSearch(options, lookups, columns,
                      [&project](const QString& column, const QStringList& identifiers) {
                          return matchCandidates(project, column, identifiers);
                      });
}

// What the results window adds to "Export Completed" when the default encoding had to give way.
// Runs the statement as the results window does and writes its rows: a CSV export takes them
// as the statement steps, a workbook from the whole result.
int runAndExport(const SearchOptions& options, const QString& statement, const Project& project,
                 const QString& database) {
    const bool csvOut = options.format == ExportFormat::Csv;
    SearchResult result;
    std::optional<StatementStream> stream;
    if (csvOut) {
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
    const ResultRows rows = csvOut
                                ? ResultRows(*stream)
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
        const SearchPlan plan = planFor(options, project);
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
        return runAndExport(options, query.statement, project, protect);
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
