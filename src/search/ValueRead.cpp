#include "search/ValueRead.h"

#include "project/BackgroundTask.h"
#include "project/Project.h"

namespace kestrix {

ValueRead readMatchValues(const QString& connect, const QString& column, BackgroundTask& task) {
    ValueRead read;
    try {
        read.values = Project(connect).matchValues(column, task.runHooks());
    } catch (const RunCancelled&) {
        read.cancelled = true;
    } catch (const DbError& error) {
        // A cancel can surface as another failure, such as the reader stopped on the way.
        read.cancelled = task.isCancelled();
        if (!read.cancelled)
            read.error = error;
    }
    return read;
}

}  // namespace kestrix
