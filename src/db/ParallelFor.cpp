/*
 * Spreads a loop's steps over standing threads and the caller, which draw indices from one shared
 * counter under a mutex. run sets up the loop and raises generation_, waking the threads waiting
 * in serve, and all of them go through work until the counter reaches the count. The loop's state
 * is held once, so a second run must not start before the first returns.
 */
#include "db/ParallelFor.h"

#include <sys/resource.h>
#include <algorithm>
#include <system_error>

namespace kestrix {

ParallelFor::ParallelFor(unsigned threads) {
    for (unsigned t = 1; t < threads; ++t) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

ParallelFor::~ParallelFor() {
    {
        // Set under the mutex, so a thread between testing its condition and falling asleep cannot
        // miss the wake-up.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

unsigned ParallelFor::defaultThreads() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        return 1;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

void ParallelFor::work(std::unique_lock<std::mutex>& lock) {
    while (next_ < count_) {
        const std::size_t i = next_++;
        ++running_;
        const std::function<void(std::size_t)>& step = *step_;
        lock.unlock();
        std::exception_ptr error;
        try {
            step(i);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) {
            errors_[i] = error;
        }
        --running_;
    }
    changed_.notify_all();
}

void ParallelFor::serve() {
    std::unique_lock lock(mutex_);
    std::size_t seen = generation_;
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) {
            return;
        }
        seen = generation_;
        work(lock);
    }
}

void ParallelFor::run(std::size_t count, const std::function<void(std::size_t)>& step) {
    if (threads_.empty() || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            step(i);
        }
        return;
    }
    std::unique_lock lock(mutex_);
    step_ = &step;
    count_ = count;
    next_ = 0;
    errors_.assign(count, nullptr);
    ++generation_;
    changed_.notify_all();
    work(lock);
    // A used-up counter is not enough: another thread may still be inside a step, using the
    // caller's function.
    changed_.wait(lock, [&] { return next_ >= count_ && running_ == 0; });
    step_ = nullptr;
    // With the count at 0, a thread that wakes only now takes no step and never follows the null
    // step_.
    count_ = 0;
    for (const std::exception_ptr& error : errors_) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

}  // namespace kestrix
