#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

#include "db/DbError.h"

namespace kestrix {

// Where a run of one statement has got to, for a progress display.
struct RunProgress {
    enum class Step {
        ReadingTable,  // rows of `table` read from the file: `done` of `total` (the definition's
                       // count)
        RunningStatement,  // the statement runs; `done` counts the result rows taken so far
    };
    Step step = Step::ReadingTable;
    QString table;
    std::int64_t done = 0;
    std::int64_t total = 0;
};

// What a caller may ask of a run. Every hook may be called on the thread the run is on, which
// need not be the caller's.
struct RunHooks {
    // Runs once the statement is known to have rows, before they are read, so a caller holding
    // an earlier result can let it go first.
    std::function<void()> beforeRows;
    // Told every few thousand rows and at each step; keep it cheap.
    std::function<void(const RunProgress&)> progress;
    // Set from any thread to stop the run: it ends with RunCancelled within a few thousand rows
    // (or SQLite steps), and the reader process of a table being read is stopped.
    const std::atomic<bool>* cancel = nullptr;

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
    void throwIfCancelled() const;
};

// A run stopped by its caller. Nothing it was doing is left half done: a table whose reading was
// stopped counts as unread.
class RunCancelled : public DbError {
public:
    RunCancelled() : DbError(QStringLiteral("The search was cancelled.")) {}
};

inline void RunHooks::throwIfCancelled() const {
    if (cancelled()) {
        throw RunCancelled();
    }
}

}  // namespace kestrix
