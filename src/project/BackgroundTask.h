#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "db/RunHooks.h"
#include "project/WorkProgress.h"

namespace kestrix {

// One piece of work at a time off the thread that starts it, on the program's worker thread.
// Its reports and its end reach the starting thread through queued calls, and that thread can
// cancel it.
class BackgroundTask : public QObject {
    Q_OBJECT

public:
    using Work = std::function<void(BackgroundTask& task)>;
    // Called on the worker with each report, once it is passed on; tests pace a run with it.
    using Pacer =
        std::function<void(const WorkProgress& progress, const std::atomic<bool>& cancel)>;

    // Reports of one step closer together than this reach the starting thread as one, the last.
    static constexpr std::chrono::milliseconds kReportInterval{50};

    explicit BackgroundTask(QObject* parent = nullptr);
    // Cancels the work and waits for its thread.
    ~BackgroundTask() override;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Starts `work` on the worker thread; false, and nothing starts, while a work runs.
    bool start(Work work);
    // From start() until finished() is emitted or stop() returned.
    bool isRunning() const { return run_ != nullptr; }
    // Asks the work to stop: the flag it polls is set.
    void cancel();
    bool isCancelled() const { return cancel_.load(); }
    // Cancels the work and waits for it to return; finished() is not emitted for it.
    void stop();

    void setPacer(Pacer pacer) { pacer_ = std::move(pacer); }

    // For the work, on its thread: the flag it polls, and its reports.
    const std::atomic<bool>* cancelFlag() const { return &cancel_; }
    void report(const WorkProgress& progress);
    // Hooks of a db run that report through this task and stop when it is cancelled.
    RunHooks runHooks();

signals:
    // On the starting thread: the work's latest report.
    void progressed(const kestrix::WorkProgress& progress);
    // On the starting thread, once the work has returned. A fault the work did not handle is
    // raised again here, as if the work had run on this thread.
    void finished();

private:
    struct Run;
    // Queues a call that hands the latest report over, unless one is queued or one of the same
    // step went less than kReportInterval ago.
    void post(const WorkProgress& progress);
    void deliver(const Run* run);
    void end(const Run* run);

    std::atomic<bool> cancel_{false};
    // The work going on; a report or an end of another one (stopped before) is ignored.
    std::shared_ptr<Run> run_;
    Pacer pacer_;

    std::mutex mutex_;                // guards what follows, shared with the worker
    const Run* reporting_ = nullptr;  // run_ as the worker may read it
    WorkProgress latest_;
    bool posted_ = false;
    bool reported_ = false;
    std::chrono::steady_clock::time_point lastPost_;
};

}  // namespace kestrix
