// The results window on 150,000 rows x 30 columns (or --rows N): the search from the click to
// the filled grid (cold, then warm), scrolling, and the export, each against mdb-export of the
// same table; then a sort on a Double column against the cold search, the workbook export against
// the CSV export, in time and in peak memory, and a selective search (about 1 % of the rows)
// from a cleared snapshot cache. --scale runs it at 150,000 and 1,000,000 rows, each in a process
// of its own, and compares the time and memory per row.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>

#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "project/SearchRun.h"
#include "project/SearchSource.h"
#include "query/SearchState.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "support/BenchProject.h"
#include "support/BenchSearch.h"
#include "ui/Prompts.h"

using kestrix::ResultsWindow;

using kestrix::bench::EveryClass;
using kestrix::bench::peakMegabytes;
using kestrix::bench::peakSinceResetMegabytes;
using kestrix::bench::resetPeak;
using kestrix::bench::SilentPrompts;

namespace {

constexpr int kDefaultRows = 150000;
constexpr int kLargeRows = 1000000;

// Lets the window paint, then waits for its worker.
void settle(ResultsWindow* report) {
    QCoreApplication::processEvents();
    kestrix::bench::waitWhileWorking(report);
    QCoreApplication::processEvents();
}

double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

bool check(const char* what, double value, double limit) {
    const bool ok = value <= limit;
    std::printf("  %-34s %8.3f  (target <= %.2f)  %s\n", what, value, limit, ok ? "ok" : "MISSED");
    return ok;
}

// What one run at a row count measured, as its --summary line gives it.
struct Summary {
    int rows = 0;
    double coldMs = 0;
    double warmMs = 0;
    double startMb = 0;
    double peakMb = 0;
};

constexpr const char* kSummaryFormat = "summary rows=%d cold=%lf warm=%lf start=%lf peak=%lf";

// Runs this benchmark at `rows` in a process of its own (the peak memory is a process's).
bool runAt(const QString& self, int rows, Summary& out) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self,
                {QStringLiteral("--rows"), QString::number(rows), QStringLiteral("--summary")});
    if (!child.waitForFinished(-1)) {
        std::fprintf(stderr, "the run at %d rows did not finish\n", rows);
        return false;
    }
    const QByteArray output = child.readAllStandardOutput();
    std::fwrite(output.constData(), 1, std::size_t(output.size()), stdout);
    const qsizetype at = output.lastIndexOf("summary ");
    return at >= 0 && std::sscanf(output.constData() + at, kSummaryFormat, &out.rows, &out.coldMs,
                                  &out.warmMs, &out.startMb, &out.peakMb) == 5;
}

// Time and memory a row at 1,000,000 rows against 150,000 rows.
int compareScales(const QString& self) {
    Summary small;
    Summary large;
    if (!runAt(self, kDefaultRows, small) || !runAt(self, kLargeRows, large)) {
        return 1;
    }
    const auto perRow = [](double value, const Summary& s) { return value / s.rows; };
    std::printf("\nper row            %10d rows   %10d rows\n", small.rows, large.rows);
    std::printf("  cold search      %10.3f us   %10.3f us\n", 1000 * perRow(small.coldMs, small),
                1000 * perRow(large.coldMs, large));
    std::printf("  warm search      %10.3f us   %10.3f us\n", 1000 * perRow(small.warmMs, small),
                1000 * perRow(large.warmMs, large));
    std::printf("  memory           %10.1f B    %10.1f B\n",
                1048576 * perRow(small.peakMb - small.startMb, small),
                1048576 * perRow(large.peakMb - large.startMb, large));
    bool ok = true;
    ok &= check("cold time a row, 1M / 150k",
                perRow(large.coldMs, large) / perRow(small.coldMs, small), 1.2);
    ok &= check("warm time a row, 1M / 150k",
                perRow(large.warmMs, large) / perRow(small.warmMs, small), 1.2);
    ok &= check(
        "memory a row, 1M / 150k",
        perRow(large.peakMb - large.startMb, large) / perRow(small.peakMb - small.startMb, small),
        1.2);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = kDefaultRows;
    bool summary = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) {
            rows = std::max(1000, std::atoi(argv[++i]));
        } else if (arg == "--summary") {
            summary = true;
        } else if (arg == "--scale") {
            QCoreApplication app(argc, argv);
            return compareScales(QCoreApplication::applicationFilePath());
        } else {
            std::fprintf(stderr, "usage: bench_results [--rows N] [--scale]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QDir dir(work.path());
    const QString database = dir.filePath("bench.mdb");
    if (!kestrix::bench::packProject(dir, database, rows)) {
        return 1;
    }
    // mdb-export reads the table with the same library.
    const double exportMs = kestrix::bench::mdbExportMs(database, QStringLiteral("Results"), dir);
    if (exportMs < 0) {
        return 1;
    }
    QElapsedTimer timer;

    const double basePeakMb = peakMegabytes();
    SilentPrompts prompts;
    kestrix::Prompts::install(&prompts);
    EveryClass search(kestrix::connectionStringFor(database));

    timer.start();
    ResultsWindow::showResults(&search);
    settle(ResultsWindow::current());
    const double coldMs = ms(timer);
    const double coldPeakMb = peakMegabytes();
    ResultsWindow* report = ResultsWindow::current();
    if (!report || report->grid().Rows() != rows + 1 || report->grid().Cols() != 30) {
        std::fprintf(stderr, "the search did not fill the grid: %s\n",
                     qPrintable(prompts.messages.join(" | ")));
        return 1;
    }

    // Warm: the snapshot is reused; "Refresh Data" with every column checked, best of three.
    double warmMs = 0;
    for (int run = 0; run < 3; ++run) {
        timer.start();
        report->cmdRefresh_Click();
        settle(report);
        warmMs = run == 0 ? ms(timer) : std::min(warmMs, ms(timer));
    }
    const double warmPeakMb = peakMegabytes();

    // The two halves of a warm search: the db layer's statement, and the grid taking its rows.
    // The grid lets go of its rows first, as a search run does.
    const kestrix::QueryResult query =
        kestrix::buildSearchQuery(QStringLiteral("Results.*"), search.currentSearch());
    timer.start();
    kestrix::SearchHooks hooks;
    hooks.beforeRows = [&] { report->grid().releaseDataRows(); };
    kestrix::SearchResult result =
        kestrix::runStatement(query.statement, search.connectionString(), hooks);
    const double statementMs = ms(timer);
    timer.start();
    report->grid().showResult(result.columnNames, std::move(result.rows),
                              std::move(result.columnTypes));
    QCoreApplication::processEvents();
    const double fillMs = ms(timer);

    timer.start();
    report->grdResults->scrollToBottom();
    QCoreApplication::processEvents();
    report->grdResults->scrollToTop();
    QCoreApplication::processEvents();
    const double scrollMs = ms(timer);

    const QString csv = dir.filePath("export.csv");
    timer.start();
    report->ExportCSV(csv);
    settle(report);
    const double writeMs = ms(timer);
    const double csvMb = double(QFileInfo(csv).size()) / (1024.0 * 1024.0);
    if (!prompts.messages.endsWith(QStringLiteral("Export Completed"))) {
        std::fprintf(stderr, "the export failed: %s\n", qPrintable(prompts.messages.join(" | ")));
        return 1;
    }
    const double peakMb = peakMegabytes();

    // The two exports once more, each from a lowered high-water mark.
    const bool peaks = resetPeak();
    timer.start();
    report->ExportCSV(csv);
    settle(report);
    const double csvAgainMs = ms(timer);
    const double csvPeakMb = peakSinceResetMegabytes();
    const QString xlsx = dir.filePath("export.xlsx");
    resetPeak();
    timer.start();
    report->exportWorkbook(xlsx);
    settle(report);
    const double workbookMs = ms(timer);
    const double workbookPeakMb = peakSinceResetMegabytes();
    const double workbookMb = double(QFileInfo(xlsx).size()) / (1024.0 * 1024.0);
    if (!prompts.messages.endsWith(QStringLiteral("Export Completed"))) {
        std::fprintf(stderr, "the workbook export failed: %s\n",
                     qPrintable(prompts.messages.join(" | ")));
        return 1;
    }

    // A click on the FoldChange header: the sort and the grid's new layout.
    const int foldChange = 7;
    timer.start();
    report->grdResults->sortByColumn(foldChange, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    const double sortMs = ms(timer);
    if (report->grid().sortColumn() != foldChange ||
        report->grid().columnType(foldChange) != kestrix::JetType::Double) {
        std::fprintf(stderr, "the grid was not sorted on its Double column (%d, %d)\n",
                     report->grid().sortColumn(), int(report->grid().columnType(foldChange)));
        return 1;
    }
    report->close();
    QCoreApplication::processEvents();

    // A selective search (PValue is a product of two uniform draws: about 1 % of the rows are
    // at most 0.0013) from a cleared snapshot
    // cache, so the table is read from the file again.
    kestrix::SnapshotCache::instance().clear();
    EveryClass selective(kestrix::connectionStringFor(database),
                         {{QStringLiteral("PValue"), false, kestrix::CompareOperator::LessOrEqual,
                           QStringLiteral("0.0013")}});
    timer.start();
    ResultsWindow::showResults(&selective);
    settle(ResultsWindow::current());
    const double selectiveMs = ms(timer);
    report = ResultsWindow::current();
    const int found = report ? report->grid().Rows() - 1 : 0;
    if (found < rows / 200 || found > rows / 50) {
        std::fprintf(stderr, "the selective search found %d rows: %s\n", found,
                     qPrintable(prompts.messages.join(" | ")));
        return 1;
    }
    report->close();
    QCoreApplication::processEvents();
    kestrix::Prompts::install(nullptr);

    std::printf("%d rows x 30 columns\n", rows);
    std::printf("mdb-export of Results          %9.1f ms\n", exportMs);
    std::printf("search, cold (click to grid)   %9.1f ms\n", coldMs);
    std::printf("search, warm                   %9.1f ms\n", warmMs);
    std::printf("  statement and rows (db)      %9.1f ms\n", statementMs);
    std::printf("  grid takes rows, first paint %9.1f ms\n", fillMs);
    std::printf("scroll to the end and back     %9.1f ms\n", scrollMs);
    std::printf("export of the grid             %9.1f ms  (%.1f MB)\n", writeMs, csvMb);
    std::printf("export again, CSV               %9.1f ms  (peak %.1f MB)\n", csvAgainMs,
                csvPeakMb);
    std::printf("export, Excel workbook          %9.1f ms  (%.1f MB, peak %.1f MB)\n", workbookMs,
                workbookMb, workbookPeakMb);
    std::printf("sort on FoldChange (Double)    %9.1f ms\n", sortMs);
    std::printf("selective search, cold         %9.1f ms  (%d rows)\n", selectiveMs, found);
    std::printf(
        "peak memory: start %.1f MB, after cold search %.1f MB, after warm %.1f MB, "
        "after the first export %.1f MB\n",
        basePeakMb, coldPeakMb, warmPeakMb, peakMb);
    bool ok = true;
    ok &= check("cold search / mdb-export", coldMs / exportMs, 0.35);
    ok &= check("warm search / mdb-export", warmMs / exportMs, 0.05);
    ok &= check("export / mdb-export", writeMs / exportMs, 1.0);
    ok &= check("peak memory / exported CSV", peakMb / csvMb, 1.5);
    ok &= check("sort on a Double / cold search", sortMs / coldMs, 0.3);
    ok &= check("selective cold search / mdb-export", selectiveMs / exportMs, 0.25);
    ok &= check("workbook export / CSV export", workbookMs / csvAgainMs, 4.0);
    if (peaks) {
        ok &= check("workbook peak / CSV export peak", workbookPeakMb / csvPeakMb, 1.2);
    } else {
        std::printf("  (no /proc/self/clear_refs here: the export peaks are not compared)\n");
    }
    if (summary) {
        std::printf(kSummaryFormat, rows, coldMs, warmMs, basePeakMb, peakMb);
        std::printf("\n");
    }
    return ok ? 0 : 1;
}
