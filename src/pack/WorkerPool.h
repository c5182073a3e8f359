#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrix::pack {

// Threads that run tasks in the order they were given, while the caller waits for each task's
// end in that same order (and so takes the results in order).
class WorkerPool {
public:
    // Up to `threads` threads, each started when a task finds the others busy (a small file
    // starts one); with 0 (or when no thread can be started) each task runs at once, on the
    // caller's thread.
    explicit WorkerPool(unsigned threads);
    // Drops the tasks not started and waits for the running ones.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `task`, which must not throw.
    void submit(std::function<void()> task);
    // Waits for the end of the oldest task not yet waited for; at once when there is none.
    void waitOldest();

private:
    struct Task {
        std::function<void()> run;
        bool done = false;
    };
    void work();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<Task>> waiting_;  // not started
    std::deque<std::shared_ptr<Task>> order_;    // not yet waited for
    bool stopping_ = false;
    unsigned most_;
    unsigned idle_ = 0;  // threads waiting for a task
    std::vector<std::thread> threads_;
};

}  // namespace kestrix::pack
