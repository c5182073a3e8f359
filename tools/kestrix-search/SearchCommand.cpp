#include "SearchCommand.h"

#include <unistd.h>
#include <QFile>
#include <cstdio>
#include <optional>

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
#include "query/SearchState.h"

namespace kestrix {

namespace {

void print(std::FILE* stream, const QString& text) {
    if (stream == stderr) {
        ProgressLine::clearShown();
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void printError(const QString& message) {
    print(stderr, QStringLiteral("kestrix-search: ") + message + u'\n');
}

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
                      [&project](const QString& column) { return project.matchValues(column); });
}

// What the results window adds to "Export Completed" when the default encoding had to give way.
void noteEncoding(const CsvWriter& csv) {
    if (csv.encoding() == CsvWriter::Encoding::Utf8WithBom) {
        printError(
            QStringLiteral("Some cells hold characters that Windows-1252 cannot represent, so "
                           "the CSV was written as UTF-8 with a byte-order mark."));
    }
}

// Runs the statement as the results window does and writes its rows: a CSV export takes them
// as the statement steps, a workbook from the whole result.
int runAndExport(const SearchOptions& options, const QString& statement, const Project& project) {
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
    CsvWriter csv(options.encoding);
    XlsxWriter workbook;
    ExportWriter& writer = csvOut ? static_cast<ExportWriter&>(csv) : workbook;
    writer.protectFile(dataSourceOf(project.connectionString()));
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
    if (options.output.isEmpty()) {
        if (options.format == ExportFormat::Workbook && ::isatty(STDOUT_FILENO)) {
            printError(
                QStringLiteral("A workbook is not for a terminal: name a file with -o "
                               "FILE.xlsx, or send standard output elsewhere."));
            return kExitUsage;
        }
        ProgressLine::release();
        QFile out;
        if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            printError(QStringLiteral("Standard output could not be opened: ") + out.errorString());
            return kExitDatabase;
        }
        if (!writer.write(&out, rows)) {
            if (noRecords()) {
                return kExitNoRecords;
            }
            printError(QStringLiteral("The results could not be written to standard output: ") +
                       writer.errorString());
            return kExitDatabase;
        }
        noteEncoding(csv);
        return kExitRowsWritten;
    }
    // The file is replaced only once every line is written.
    if (!writer.writeFile(options.output, rows)) {
        if (noRecords()) {
            return kExitNoRecords;
        }
        printError(writer.errorString());
        return kExitDatabase;
    }
    noteEncoding(csv);
    return kExitRowsWritten;
}

}  // namespace

int runSearchCommand(const QStringList& arguments) {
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

    const Project project(connectionStringFor(options.database));
    try {
        const ProgressLine progress;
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
        const QueryResult query = buildSearchQuery(plan.fieldList, plan.state);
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
        return runAndExport(options, query.statement, project);
    } catch (const UsageError& e) {
        printError(e.message());
        return kExitUsage;
    } catch (const DbError& e) {
        if (ProgressLine::interrupted()) {
            printError(RunCancelled().message());
            return ProgressLine::kExitInterrupted;
        }
        printError(e.message());
        if (options.verbose && !e.details().isEmpty()) {
            print(stderr, e.details() + u'\n');
        }
        return kExitDatabase;
    }
}

}  // namespace kestrix
