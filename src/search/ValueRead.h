#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "db/DbError.h"

namespace kestrix {

class BackgroundTask;

// The outcome of a pick's value read on the worker.
struct ValueRead {
    QStringList values;
    // The failure that ended the read; nullopt when it ran or was cancelled.
    std::optional<DbError> error;
    bool cancelled = false;
};

// Reads the match values of `column` on the calling thread, reporting through `task` and
// stopping when it is cancelled.
ValueRead readMatchValues(const QString& connect, const QString& column, BackgroundTask& task);

}  // namespace kestrix
