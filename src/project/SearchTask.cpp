/*
 * Runs a search's steps in a fixed order, columns, criteria check, then statement, and turns
 * RunCancelled and DbError into an outcome instead of letting them reach the caller. A failing
 * step skips those after it.
 */
#include "project/SearchTask.h"

#include "project/BackgroundTask.h"
#include "project/Project.h"

namespace kestrix {

SearchTaskOutcome runSearchTask(const SearchTask& search, BackgroundTask& task) {
    SearchTaskOutcome outcome;
    const RunHooks hooks = task.runHooks();
    try {
        if (search.readColumns) {
            outcome.columns = Project(search.connect).resultsColumns(hooks);
        }
        if (!search.criteria.isEmpty()) {
            checkCriteriaTypes(search.criteria, search.connect, hooks);
        }
        if (!search.statement.isEmpty()) {
            outcome.result = runStatement(search.statement, search.connect, hooks);
            // A cancel noticed here discards the rows just found.
            hooks.throwIfCancelled();
            if (outcome.result.count() > 0) {
                WorkProgress filling;
                filling.step = WorkProgress::Step::FillingGrid;
                filling.done = outcome.result.count();
                task.report(filling);
            }
        }
    } catch (const RunCancelled&) {
        // Starting afresh drops columns or rows from earlier steps, so a cancelled outcome carries
        // no partial data.
        outcome = SearchTaskOutcome();
        outcome.cancelled = true;
    } catch (const DbError& error) {
        // A cancel can surface as another failure, such as the reader stopped on the way.
        outcome = SearchTaskOutcome();
        outcome.cancelled = task.isCancelled();
        if (!outcome.cancelled) {
            outcome.error = error;
        }
    }
    return outcome;
}

}  // namespace kestrix
