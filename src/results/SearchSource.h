#pragma once

#include <QString>

#include "query/SearchState.h"

namespace kestrix {

// What a search run takes from the search window that is open now: its database and the
// state of its controls, and the place where a refused search is shown.
class SearchSource {
public:
    virtual ~SearchSource() = default;

    virtual QString Connect() const = 0;
    virtual SearchState CurrentSearch() const = 0;
    virtual void ShowValidationFailure(const QueryResult& result) = 0;
};

}  // namespace kestrix
