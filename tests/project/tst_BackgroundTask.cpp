// BackgroundTask: one work at a time off the starting thread, cancelled and stopped from it,
// its reports handed over without losing a step; and the reader process a work starts lasts
// for the works after it.

#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Processes.h"
#include "SharedFiles.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "project/BackgroundTask.h"
#include "project/Project.h"
#include "project/SearchRun.h"

using kestrix::BackgroundTask;
using kestrix::WorkProgress;

namespace {

// Waits on the worker until `flag` or the task's cancel is set.
void waitFor(const std::atomic<bool>& flag, const BackgroundTask& task) {
    while (!flag.load() && !task.isCancelled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

WorkProgress step(WorkProgress::Step step, qint64 done = 0) {
    WorkProgress progress;
    progress.step = step;
    progress.done = done;
    return progress;
}

}  // namespace

class tst_BackgroundTask : public QObject {
    Q_OBJECT

private slots:
    void oneWorkAtATime();
    void cancelReachesWork();
    void stopWaitsForWork();
    void everyStepArrives();
    void readerOutlivesItsWork();
};

void tst_BackgroundTask::oneWorkAtATime() {
    BackgroundTask task;
    QSignalSpy finished(&task, &BackgroundTask::finished);
    std::atomic<bool> go{false};
    std::atomic<bool> firstRan{false};
    std::atomic<bool> secondRan{false};
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> offMainThread{false};

    QVERIFY(task.start([&](BackgroundTask& self) {
        offMainThread = std::this_thread::get_id() != mainThread;
        waitFor(go, self);
        firstRan = true;
    }));
    QVERIFY(task.isRunning());
    QVERIFY(!task.start([&](BackgroundTask&) { secondRan = true; }));
    go = true;
    QVERIFY(finished.wait());

    QVERIFY(firstRan);
    QVERIFY(offMainThread);
    QVERIFY(!task.isRunning());
    QVERIFY(task.start([&](BackgroundTask&) { secondRan = true; }));
    QVERIFY(finished.wait());
    QVERIFY(secondRan);
    QCOMPARE(finished.count(), 2);
}

void tst_BackgroundTask::cancelReachesWork() {
    BackgroundTask task;
    QSignalSpy finished(&task, &BackgroundTask::finished);
    const std::atomic<bool> never{false};
    std::atomic<bool> sawCancel{false};
    QVERIFY(task.start([&](BackgroundTask& self) {
        waitFor(never, self);
        sawCancel = self.cancelFlag()->load();
    }));

    task.cancel();
    QVERIFY(finished.wait());

    QVERIFY(sawCancel);
    QVERIFY(task.isCancelled());
    // A new start begins without the old cancel.
    QVERIFY(task.start([&](BackgroundTask& self) { sawCancel = self.isCancelled(); }));
    QVERIFY(finished.wait());
    QVERIFY(!sawCancel);
}

void tst_BackgroundTask::stopWaitsForWork() {
    BackgroundTask task;
    QSignalSpy finished(&task, &BackgroundTask::finished);
    QSignalSpy progressed(&task, &BackgroundTask::progressed);
    const std::atomic<bool> never{false};
    std::atomic<bool> returned{false};
    QVERIFY(task.start([&](BackgroundTask& self) {
        self.report(step(WorkProgress::Step::ReadingTable));
        waitFor(never, self);
        returned = true;
    }));

    task.stop();

    QVERIFY(returned);
    QVERIFY(!task.isRunning());
    // What the work queued before it stopped is not handed over.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(progressed.count(), 0);
}

// Reports come together, the latest standing for those before it; the last step always comes
// through.
void tst_BackgroundTask::everyStepArrives() {
    BackgroundTask task;
    QSignalSpy finished(&task, &BackgroundTask::finished);
    std::vector<WorkProgress> received;
    connect(&task, &BackgroundTask::progressed, this,
            [&](const WorkProgress& progress) { received.push_back(progress); });
    constexpr int kReports = 20000;
    std::atomic<bool> go{false};
    QVERIFY(task.start([&](BackgroundTask& self) {
        for (int i = 1; i <= kReports; ++i) {
            self.report(step(WorkProgress::Step::ReadingTable, i));
        }
        self.report(step(WorkProgress::Step::RunningStatement));
        // Until the reports are handed over, so that the last is not cut off by the end.
        waitFor(go, self);
    }));
    QTRY_VERIFY(!received.empty() && received.back().step == WorkProgress::Step::RunningStatement);
    go = true;
    QVERIFY(finished.wait());

    QVERIFY(received.size() < std::size_t(kReports) / 10);
    // Each one handed over is the latest at that moment.
    for (std::size_t i = 1; i + 1 < received.size(); ++i) {
        QVERIFY(received[i].done > received[i - 1].done);
    }
}

// A reader process ends with the thread that started it: one started by a work goes on serving
// the snapshot when the next work reads another table.
void tst_BackgroundTask::readerOutlivesItsWork() {
    KESTRIX_SHARED_FILE(path, "fixtures/cols-5.mdb");
    kestrix::SnapshotCache::instance().clear();
    const QString connect = kestrix::connectionStringFor(path);
    BackgroundTask task;
    QSignalSpy finished(&task, &BackgroundTask::finished);
    QString error;
    qsizetype rows = -1;

    QVERIFY(task.start([&](BackgroundTask&) {
        try {
            kestrix::Project(connect).resultsColumns();
        } catch (const kestrix::DbError& e) {
            error = e.message();
        }
    }));
    QVERIFY(finished.wait());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(ReadersOf(::getpid()).size(), 1);

    QVERIFY(task.start([&](BackgroundTask&) {
        try {
            rows = kestrix::runStatement(QStringLiteral("SELECT * FROM [Class Names]"), connect)
                       .count();
        } catch (const kestrix::DbError& e) {
            error = e.message();
        }
    }));
    QVERIFY(finished.wait());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(rows > 0);
    kestrix::SnapshotCache::instance().clear();
}

QTEST_GUILESS_MAIN(tst_BackgroundTask)
#include "tst_BackgroundTask.moc"
