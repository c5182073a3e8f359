#include "ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrix {

namespace {

// The line is written again at most this often within one step.
constexpr std::chrono::milliseconds kInterval{100};

// Set by the signal handler and not cleared here, so interrupted() still answers after the line
// has ended.
std::atomic<bool> interruptedFlag{false};
ProgressLine* current = nullptr;

void onInterrupt(int) {
    // A second Ctrl+C while the first is not yet seen to ends the program as usual.
    if (interruptedFlag.exchange(true)) {
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
    }
}

void writeStderr(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// A terminal that moves back to a line's start and clears it: not one that says it is dumb.
bool capableTerminal() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDERR_FILENO) == 1 && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

}  // namespace

ProgressLine::ProgressLine(bool shown) : terminal_(shown && capableTerminal()) {
    winsize size{};
    if (terminal_ && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        width_ = size.ws_col;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previous_);
    current = this;
}

ProgressLine::~ProgressLine() {
    end();
}

// Reached from release() and again from the destructor; live_ makes the second call do nothing, so
// the old handler is restored once.
void ProgressLine::end() {
    if (!live_) {
        return;
    }
    live_ = false;
    clear();
    ::sigaction(SIGINT, &previous_, nullptr);
    if (current == this) {
        current = nullptr;
    }
}

RunHooks ProgressLine::hooks() {
    RunHooks hooks;
    // The callback keeps a bare pointer, so the hooks must not be called after the object is gone.
    // Off a terminal the cancel still works; only the drawing is skipped.
    if (ProgressLine* line = current) {
        hooks.cancel = &interruptedFlag;
        hooks.progress = [line](const RunProgress& run) { line->show(WorkProgress::of(run)); };
    }
    return hooks;
}

WriteHooks ProgressLine::writeHooks() {
    WriteHooks hooks;
    if (ProgressLine* line = current) {
        hooks.cancel = &interruptedFlag;
        hooks.progress = [line](qint64 bytes) {
            WorkProgress progress;
            progress.step = WorkProgress::Step::WritingFile;
            progress.done = bytes;
            line->show(progress);
        };
    }
    return hooks;
}

void ProgressLine::clearShown() {
    if (current) {
        current->clear();
    }
}

void ProgressLine::release() {
    if (current) {
        current->end();
    }
}

bool ProgressLine::interrupted() {
    return interruptedFlag.load();
}

void ProgressLine::show(const WorkProgress& progress) {
    if (!terminal_) {
        return;
    }
    // One column stays free so the text does not wrap, as "\r" returns only to the start of the
    // last row. With 80 columns, 79 characters are kept.
    const QString text = progressText(progress).left(width_ - 1);
    const auto now = std::chrono::steady_clock::now();
    const bool sameStep = !shown_.isEmpty() && progress.sameStep(shownStep_);
    // Within one step, an update 40 ms after the last is dropped, not delayed. A new step, or the
    // first text after clear(), is drawn at once.
    if (text == shown_ || (sameStep && now - lastShown_ < kInterval)) {
        return;
    }
    shown_ = text;
    shownStep_ = progress;
    lastShown_ = now;
    // Back to the line's start, the text, and the rest of an older, longer text cleared.
    writeStderr("\r" + text.toUtf8() + "\x1b[K");
}

void ProgressLine::clear() {
    if (!shown_.isEmpty()) {
        writeStderr("\r\x1b[K");
        shown_.clear();
    }
}

}  // namespace kestrix
