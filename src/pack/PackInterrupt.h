#pragma once

#include <exception>

namespace kestrix::pack {

// Ctrl+C (SIGINT) and SIGTERM while kestrix-pack works. The handler only notes the signal
// and writes a byte to a pipe; the reading and writing loops look at the note between records
// and stop with PackInterrupted, so the temporary output is removed on the way out and nothing
// is written. A wait for a pipe or FIFO's bytes also waits on that pipe, so a signal ends it
// even when it comes just before the wait.
class PackInterrupt {
public:
    // Installs the handlers; until then (a library caller) no signal is noted.
    static void install();
    // The signal noted, or 0.
    static int noted();
    // The end of the pipe that becomes readable on a signal, or -1 before install().
    static int wakeFd();
    // Throws PackInterrupted once a signal is noted.
    static void check();
    // The exit status after the signal, as a shell reports a program that the signal ended
    // (130 for Ctrl+C).
    static int exitStatus();
};

class PackInterrupted : public std::exception {
public:
    const char* what() const noexcept override { return "interrupted"; }
};

}  // namespace kestrix::pack
