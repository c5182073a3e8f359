/*
 * Keeps a signal's number for loops to poll through check(), and a pipe byte to end waits.
 */
#include "pack/PackInterrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kestrix::pack {

namespace {

volatile std::sig_atomic_t noted_ = 0;
int wake_[2] = {-1, -1};

void onSignal(int signal) {
    noted_ = signal;
    // write() can change errno, which the interrupted code may yet read.
    const int saved = errno;
    // Non-blocking: when the pipe is full, a byte is already waiting.
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], "!", 1);
    errno = saved;
}

}  // namespace

void PackInterrupt::install() {
    // A repeated call keeps the pipe; if pipe2 fails, signals are still noted.
    if (wake_[0] < 0 && ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, a blocked pipe read fails with EINTR instead of resuming.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int PackInterrupt::noted() {
    return noted_;
}

int PackInterrupt::wakeFd() {
    return wake_[0];
}

void PackInterrupt::check() {
    if (noted_ != 0) {
        throw PackInterrupted();
    }
}

int PackInterrupt::exitStatus() {
    // SIGTERM, 15, gives 143.
    return 128 + noted_;
}

}  // namespace kestrix::pack
