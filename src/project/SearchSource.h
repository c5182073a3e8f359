#pragma once

#include <QString>

#include "query/SearchState.h"

namespace kestrix {

// Where a search run takes its search from: the database and the state of the controls at the
// moment it runs, and the place where a refused search is shown.
class SearchSource {
public:
    virtual ~SearchSource() = default;

    // False when no database is open to search (no search window is loaded).
    virtual bool hasDatabase() const = 0;
    virtual QString connectionString() const = 0;
    virtual SearchState currentSearch() const = 0;
    // The same state, read only to tell whether it still matches rows shown, never to run it.
    virtual SearchState composedSearch() const { return currentSearch(); }
    virtual void showValidationFailure(const QueryResult& result) = 0;
};

}  // namespace kestrix
