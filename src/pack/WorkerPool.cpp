#include "pack/WorkerPool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "pack/BlockReading.h"

namespace kestrix::pack {

BlockReading BlockReading::standard() {
    BlockReading reading;
    reading.threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return reading;
}

WorkerPool::WorkerPool(unsigned threads) : most_(threads) {
    threads_.reserve(threads);
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    queued_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

void WorkerPool::submit(std::function<void()> task) {
    auto t = std::make_shared<Task>();
    t->run = std::move(task);
    std::unique_lock lock(mutex_);
    if (idle_ <= waiting_.size() && threads_.size() < most_) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The threads there are go on; with none, the task runs here.
        }
    }
    if (threads_.empty()) {
        lock.unlock();
        t->run();
        lock.lock();
        t->done = true;
        order_.push_back(std::move(t));
        return;
    }
    waiting_.push_back(t);
    order_.push_back(std::move(t));
    lock.unlock();
    queued_.notify_one();
}

void WorkerPool::waitOldest() {
    std::unique_lock lock(mutex_);
    if (order_.empty()) {
        return;
    }
    const std::shared_ptr<Task> oldest = order_.front();
    finished_.wait(lock, [&] { return oldest->done; });
    order_.pop_front();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        --idle_;
        if (stopping_) {
            return;
        }
        const std::shared_ptr<Task> task = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        task->run();
        lock.lock();
        task->done = true;
        finished_.notify_all();
    }
}

}  // namespace kestrix::pack
