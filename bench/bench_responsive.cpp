// The results window stays responsive while it searches and exports: on 150,000 and 1,000,000
// rows x 30 columns, with the window shown, the longest time its thread stays away from the
// event loop during the every-class search (cold, then warm) and the CSV export, and the time
// from Cancel to the grid back as it was, while the table is read, while the statement runs and
// while the file is written (each work is held at that step until its dialog shows, then let go
// with Cancel pressed at once, so no machine is too fast for it). Then the parts of handing a
// result to the grid, timed one by one.

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "project/BackgroundTask.h"
#include "project/SearchRun.h"
#include "project/WorkProgress.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "support/BenchProject.h"
#include "support/BenchSearch.h"
#include "ui/ProgressDialog.h"

using kestrix::ResultsWindow;

namespace {

constexpr double kGapTargetMs = 100;
constexpr double kCancelTargetMs = 100;

double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

bool check(const char* what, double value, double limit) {
    const bool ok = value <= limit;
    std::printf("  %-44s %9.1f ms  (target <= %.0f)  %s\n", what, value, limit,
                ok ? "ok" : "MISSED");
    return ok;
}

// The longest stretch this thread's event loop is away, from a 5 ms timer that notes the time
// between its calls.
class LoopGaps {
public:
    LoopGaps() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, ms(since_));
            since_.start();
        });
    }
    void start() {
        longest_ = 0;
        since_.start();
        timer_.start();
    }
    // The longest gap, the last one (up to now) included.
    double stop() {
        timer_.stop();
        return std::max(longest_, ms(since_));
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    double longest_ = 0;
};

QByteArray gridDigest(const kestrix::GridModel& grid) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (qsizetype r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.Cols(); ++c) {
            const std::string_view cell = grid.shownCell(r, c);
            hash.addData(QByteArrayView(cell.data(), qsizetype(cell.size())));
        }
    }
    return hash.result() + grid.headerCells().join(u'\t').toUtf8();
}

struct Phase {
    double totalMs = 0;
    double longestGapMs = 0;
};

// Runs `start` and waits for the window's work to end, the gaps measured all along.
Phase measure(LoopGaps& gaps, const std::function<ResultsWindow*()>& start) {
    Phase phase;
    QElapsedTimer timer;
    gaps.start();
    timer.start();
    if (ResultsWindow* report = start()) {
        kestrix::bench::waitWhileWorking(report);
    }
    phase.totalMs = ms(timer);
    phase.longestGapMs = gaps.stop();
    return phase;
}

// Holds a work at its first report that `matches` until it is let go or cancelled: the dialog
// then surely shows that step, however fast the machine reads and writes.
struct Gate {
    std::function<bool(const kestrix::WorkProgress&)> matches;
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
};

kestrix::BackgroundTask::Pacer pacerOf(const std::shared_ptr<Gate>& gate) {
    return [gate](const kestrix::WorkProgress& progress, const std::atomic<bool>& cancel) {
        if (!gate->matches(progress) || gate->reached.exchange(true)) {
            return;
        }
        // The cancel flag has no way to wake a waiter, so both are looked at in turn.
        while (!gate->released.load() && !cancel.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
}

// Starts a work with `start` that is held at its first report that `matches` until the dialog
// is shown (when `shown`) with a text that begins with `step`; then lets it go on and at once
// presses Cancel, and gives the time until the window is back; a negative time when the work
// ended before, or when the grid or the caption changed.
double cancelMs(ResultsWindow* report, const std::function<void()>& start, const char* step,
                const std::function<bool(const kestrix::WorkProgress&)>& matches,
                bool shown = true) {
    const QByteArray before = gridDigest(report->grid());
    const QString caption = report->windowTitle();
    auto* dialog = report->findChild<kestrix::ProgressDialog*>(QStringLiteral("dlgProgress"));
    const auto gate = std::make_shared<Gate>();
    gate->matches = matches;
    report->backgroundTask().setPacer(pacerOf(gate));
    start();
    const auto atStep = [&] {
        return gate->reached.load() &&
               (!shown || (dialog->isVisible() &&
                           dialog->lblStep->text().startsWith(QString::fromUtf8(step))));
    };
    while (report->isWorking() && !atStep()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    if (!report->isWorking()) {
        report->backgroundTask().setPacer({});
        std::fprintf(stderr, "  the work ended before \"%s\" was shown\n", step);
        return -1;
    }
    QElapsedTimer timer;
    timer.start();
    gate->released = true;
    dialog->cmdCancel->click();
    kestrix::bench::waitWhileWorking(report);
    const double elapsed = ms(timer);
    report->backgroundTask().setPacer({});
    if (gridDigest(report->grid()) != before || report->windowTitle() != caption) {
        std::fprintf(stderr, "  the grid is not as it was after Cancel at \"%s\"\n", step);
        return -1;
    }
    return elapsed;
}

bool stepIs(const kestrix::WorkProgress& progress, kestrix::WorkProgress::Step step) {
    return progress.step == step;
}

bool benchRows(int rows) {
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return false;
    }
    const QDir dir(work.path());
    const QString database = dir.filePath("bench.mdb");
    if (!kestrix::bench::packProject(dir, database, rows)) {
        return false;
    }
    kestrix::SnapshotCache::instance().clear();
    kestrix::bench::SilentPrompts prompts;
    kestrix::Prompts::install(&prompts);
    kestrix::bench::EveryClass search(kestrix::connectionStringFor(database));
    LoopGaps gaps;

    const Phase cold = measure(gaps, [&] {
        ResultsWindow::showResults(&search);
        return ResultsWindow::current();
    });
    ResultsWindow* report = ResultsWindow::current();
    if (!report || report->grid().Rows() != rows + 1) {
        std::fprintf(stderr, "the search did not fill the grid: %s\n",
                     qPrintable(prompts.messages.join(" | ")));
        return false;
    }
    const Phase warm = measure(gaps, [&] {
        report->cmdRefresh_Click();
        return report;
    });
    const QString csv = dir.filePath("export.csv");
    const Phase exported = measure(gaps, [&] {
        report->ExportCSV(csv);
        return report;
    });
    if (!prompts.messages.endsWith(QStringLiteral("Export Completed"))) {
        std::fprintf(stderr, "the export failed: %s\n", qPrintable(prompts.messages.join(" | ")));
        return false;
    }
    QFile::remove(csv);

    using Step = kestrix::WorkProgress::Step;
    const double cancelReading = cancelMs(
        report,
        [&] {
            kestrix::SnapshotCache::instance().clear();
            report->cmdRefresh_Click();
        },
        "Reading the table Results",
        [](const kestrix::WorkProgress& p) {
            return stepIs(p, Step::ReadingTable) && p.table == QLatin1String("Results");
        });
    const double cancelStatement = cancelMs(
        report, [&] { report->cmdRefresh_Click(); }, "Running the search",
        [](const kestrix::WorkProgress& p) { return stepIs(p, Step::RunningStatement); });
    // Once the dialog shows (the writer may still be looking for the encoding, writing
    // nothing), and once bytes are written.
    const qsizetype said = prompts.messages.size();
    const double cancelScan = cancelMs(
        report, [&] { report->ExportCSV(csv); }, "Writing the file",
        [](const kestrix::WorkProgress& p) { return stepIs(p, Step::WritingFile); });
    const double cancelWriting = cancelMs(
        report, [&] { report->ExportCSV(csv); }, "Writing the file\u2026 ",
        [](const kestrix::WorkProgress& p) { return stepIs(p, Step::WritingFile) && p.done > 0; },
        false);
    // A Cancel that came as the last bytes went out leaves the complete file, and says so.
    const bool completed = prompts.messages.size() > said;
    const bool fileLeftAlone = completed || !QFile::exists(csv);

    // Handing a result to the grid, step by step: the model's reset and the header's sections,
    // then the first paint (the window adds its column fitting to these).
    const kestrix::QueryResult query =
        kestrix::buildSearchQuery(QStringLiteral("Results.*"), search.currentSearch());
    kestrix::SearchResult result =
        kestrix::runStatement(query.statement, search.connectionString());
    QElapsedTimer timer;
    timer.start();
    report->grid().showResult(result.columnNames, std::move(result.rows),
                              std::move(result.columnTypes));
    const double resetMs = ms(timer);
    timer.start();
    report->grdResults->viewport()->repaint();
    report->grdResults->verticalHeader()->viewport()->repaint();
    const double paintMs = ms(timer);
    report->close();
    QCoreApplication::processEvents();
    kestrix::Prompts::install(nullptr);
    kestrix::SnapshotCache::instance().clear();

    std::printf("%d rows x 30 columns, results window shown (offscreen)\n", rows);
    std::printf("  search, cold: %.0f ms in all; warm: %.0f ms; CSV export: %.0f ms\n",
                cold.totalMs, warm.totalMs, exported.totalMs);
    std::printf("  handing the rows to the grid: model reset %.1f ms, first paint %.1f ms\n",
                resetMs, paintMs);
    bool ok = true;
    ok &= check("longest UI gap, cold search", cold.longestGapMs, kGapTargetMs);
    ok &= check("longest UI gap, warm search", warm.longestGapMs, kGapTargetMs);
    ok &= check("longest UI gap, CSV export", exported.longestGapMs, kGapTargetMs);
    ok &= cancelReading >= 0 &&
          check("Cancel to grid back, reading the table", cancelReading, kCancelTargetMs);
    ok &= cancelStatement >= 0 &&
          check("Cancel to grid back, running the statement", cancelStatement, kCancelTargetMs);
    ok &= cancelScan >= 0 &&
          check("Cancel to window back, CSV, dialog just shown", cancelScan, kCancelTargetMs);
    ok &= cancelWriting >= 0 &&
          check("Cancel to window back, CSV, bytes written", cancelWriting, kCancelTargetMs);
    if (completed) {
        std::printf("  (an export was complete before its Cancel: the file was written)\n");
    }
    if (!fileLeftAlone) {
        std::printf("  the cancelled export left a file behind: MISSED\n");
        ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    bool ok = true;
    for (const int rows : {150000, 1000000}) {
        ok &= benchRows(rows);
    }
    return ok ? 0 : 1;
}
