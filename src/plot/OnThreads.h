#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrix {

// Runs work(k) for k in [0, count) on `count` threads, the calling one taking k = 0.
template <typename Work>
void onThreads(std::size_t count, const Work& work) {
    std::vector<std::thread> threads;
    threads.reserve(count > 0 ? count - 1 : 0);
    for (std::size_t k = 1; k < count; ++k) {
        try {
            threads.emplace_back([&work, k] { work(k); });
        } catch (const std::system_error&) {
            // No thread to be had: this one does that part too.
            work(k);
        }
    }
    work(std::size_t(0));
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace kestrix
