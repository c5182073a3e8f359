#pragma once

#include <signal.h>

#include <QString>
#include <chrono>

#include "db/RunHooks.h"
#include "export/WatchedDevice.h"
#include "project/WorkProgress.h"

namespace kestrix {

// The progress of a run on one line of standard error, written over in place, when standard
// error is a terminal that takes escape sequences (TERM is not dumb) and `shown` (no --quiet);
// nothing at all otherwise. While it lives, Ctrl+C cancels the run through
// its hooks instead of ending the program at once, so no reader process and no half-written
// file stay behind; a second Ctrl+C ends the program at once.
class ProgressLine {
public:
    // The exit status after Ctrl+C, as a shell reports a program that SIGINT ended.
    static constexpr int kExitInterrupted = 130;

    explicit ProgressLine(bool shown = true);
    // Clears the line and gives Ctrl+C back its usual effect.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Hooks of a db run and of an export's write that show their progress on the line of the
    // ProgressLine alive now and stop on Ctrl+C; empty hooks when none is.
    static RunHooks hooks();
    static WriteHooks writeHooks();
    // Takes the line away, so that other text on standard error starts at its left end.
    static void clearShown();
    // Ends the line and the cancel before work that no hook watches (the rows going to standard
    // output), so that Ctrl+C ends it at once as usual.
    static void release();
    // Ctrl+C was pressed.
    static bool interrupted();

private:
    void show(const WorkProgress& progress);
    void clear();
    void end();

    bool terminal_;
    bool live_ = true;
    int width_ = 80;
    QString shown_;  // empty when nothing is shown
    WorkProgress shownStep_;
    std::chrono::steady_clock::time_point lastShown_;
    struct sigaction previous_ {};
};

}  // namespace kestrix
