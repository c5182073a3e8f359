#include "project/BackgroundTask.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <thread>

namespace kestrix {

namespace {

// The one thread that runs every background work, one after the other. It lasts as long as the
// program: a reader process ends with the thread that started it (see ReaderService), and the
// snapshots keep their readers for later runs.
class WorkerThread {
public:
    static WorkerThread& instance() {
        static WorkerThread worker;
        return worker;
    }

    void post(std::function<void()> job) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    ~WorkerThread() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    WorkerThread() : thread_([this] { loop(); }) {}

    void loop() {
        // Named so that it is told apart in a list of threads.
        ::pthread_setname_np(::pthread_self(), "kestrix-worker");
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace

// One start of a work: how the starting thread learns that it returned.
struct BackgroundTask::Run {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::exception_ptr fault;
};

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask() {
    stop();
}

bool BackgroundTask::start(Work work) {
    if (isRunning()) {
        return false;
    }
    cancel_.store(false);
    run_ = std::make_shared<Run>();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        reporting_ = run_.get();
        posted_ = false;
        reported_ = false;
    }
    WorkerThread::instance().post([this, run = run_, work = std::move(work)] {
        std::exception_ptr fault;
        try {
            work(*this);
        } catch (...) {
            fault = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this, run] { end(run.get()); }, Qt::QueuedConnection);
        // Last: once this is seen, the task may go.
        const std::lock_guard<std::mutex> lock(run->mutex);
        run->fault = fault;
        run->done = true;
        run->returned.notify_all();
    });
    return true;
}

void BackgroundTask::cancel() {
    cancel_.store(true);
}

void BackgroundTask::stop() {
    if (!isRunning()) {
        return;
    }
    cancel();
    const std::shared_ptr<Run> run = std::move(run_);
    std::unique_lock<std::mutex> lock(run->mutex);
    run->returned.wait(lock, [&run] { return run->done; });
}

void BackgroundTask::report(const WorkProgress& progress) {
    post(progress);
    if (pacer_) {
        pacer_(progress, cancel_);
    }
}

void BackgroundTask::post(const WorkProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> lock(mutex_);
    const bool newStep = !reported_ || !progress.sameStep(latest_);
    latest_ = progress;
    reported_ = true;
    if (posted_ || (!newStep && now - lastPost_ < kReportInterval)) {
        return;
    }
    posted_ = true;
    lastPost_ = now;
    QMetaObject::invokeMethod(
        this, [this, run = reporting_] { deliver(run); }, Qt::QueuedConnection);
}

RunHooks BackgroundTask::runHooks() {
    RunHooks hooks;
    hooks.cancel = &cancel_;
    hooks.progress = [this](const RunProgress& run) { report(WorkProgress::of(run)); };
    return hooks;
}

void BackgroundTask::deliver(const Run* run) {
    WorkProgress progress;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        posted_ = false;
        progress = latest_;
    }
    if (run == run_.get()) {
        emit progressed(progress);
    }
}

void BackgroundTask::end(const Run* run) {
    if (run == nullptr || run != run_.get()) {
        return;
    }
    std::exception_ptr fault;
    {
        // The work has posted this call; it only has its last flag left to set.
        std::unique_lock<std::mutex> lock(run_->mutex);
        run_->returned.wait(lock, [this] { return run_->done; });
        fault = run_->fault;
    }
    run_.reset();
    if (fault) {
        std::rethrow_exception(fault);
    }
    emit finished();
}

}  // namespace kestrix
