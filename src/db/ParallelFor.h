#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrix {

// A few threads kept for running one loop after another, each loop's steps spread over them
// and the calling thread.
class ParallelFor {
public:
    // `threads` counts the calling thread; 1 runs every loop on it alone. Threads that cannot
    // be started leave their share to the others.
    explicit ParallelFor(unsigned threads);
    ~ParallelFor();
    ParallelFor(const ParallelFor&) = delete;
    ParallelFor& operator=(const ParallelFor&) = delete;

    // Runs `step` for 0 to `count` - 1 and returns once every step has ended; then raises what
    // the lowest failing step raised.
    void run(std::size_t count, const std::function<void(std::size_t)>& step);

    // Threads for the work of reading a table: every core, up to 16, but one under a limit on
    // the address space, which each thread's stack and allocations would eat into.
    static unsigned defaultThreads();

private:
    void serve();
    // Takes and runs steps of the current loop until none is left; with `lock` held.
    void work(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
    const std::function<void(std::size_t)>* step_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t running_ = 0;
    std::size_t generation_ = 0;
    std::vector<std::exception_ptr> errors_;
    bool stop_ = false;
};

}  // namespace kestrix
