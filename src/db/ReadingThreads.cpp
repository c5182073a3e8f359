/*
 * Clamps the hardware's thread count to between 1 and 16, as hardware_concurrency may return 0
 * when it cannot tell.
 */
#include "db/ReadingThreads.h"

#include <sys/resource.h>
#include <algorithm>
#include <thread>

namespace kestrix {

unsigned readingThreads() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        return 1;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

}  // namespace kestrix
