#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "db/DbError.h"
#include "project/SearchRun.h"

namespace kestrix {

class BackgroundTask;

// One search as the results window runs it off its own thread. Everything it needs is read on
// the window's thread before it starts: the search window's controls are for that thread only.
struct SearchTask {
    QString connect;
    // The columns of Results first; reading them reads the table, with progress and cancel.
    bool readColumns = false;
    // Empty: nothing runs after the columns.
    QString statement;
    // Compared with the Text statistics (see checkCriteriaTypes) before the statement runs.
    QList<Criterion> criteria;
};

struct SearchTaskOutcome {
    QStringList columns;
    SearchResult result;
    // The failure that ended the steps; nullopt when they all ran or the task was cancelled.
    std::optional<DbError> error;
    bool cancelled = false;
};

// Runs the steps of `search` on the calling thread, reporting through `task` and stopping
// when it is cancelled; the rows found are reported as going to the grid at the end.
SearchTaskOutcome runSearchTask(const SearchTask& search, BackgroundTask& task);

}  // namespace kestrix
