#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "query/Criterion.h"

namespace kestrix {

// What the search window holds for the filtered, sorted list search.
struct FilteredSearch {
    QStringList classIds;            // lstClassID, parallel to the class list
    std::vector<bool> classChecked;  // check state of each lstClass item
    QList<Criterion> criteria;       // lstCriteria, in list order
    QStringList sortColumns;         // lstSortList, parallel to lstSort
    int sortIndex = -1;              // chosen lstSort index, -1 for none (or an empty item)
    bool ascending = true;           // optAsc (else optDesc)
};

// What the search window holds for the sequence-specific search.
struct SequenceSearch {
    QString column;                  // selected lstSeqID item, empty for none
    QStringList matchValues;         // lstMatch items
    std::vector<bool> matchChecked;  // check state of each lstMatch item
};

struct SearchState {
    bool filterMode = true;  // optFilterSearch
    FilteredSearch filtered;
    SequenceSearch sequence;
};

// The control a validation failure moves the focus to.
enum class FocusTarget { None, lstClass, lstMatch, lstSort, lstSeqID };

// A built statement, or the validation failure that stopped it.
struct QueryResult {
    bool ok = false;
    QString statement;
    QString message;  // shown under the title "Input Required", exclamation icon
    FocusTarget focus = FocusTarget::None;
};

// Builds the filtered statement. Refuses, before building, no checked class, a checked class id or
// the sort column that is not a plain identifier (they go into the SQL bare).
QueryResult BuildFilteredQuery(const QString& fieldList, const FilteredSearch& search);
// Builds the sequence statement, apostrophes doubled in the values. Refuses no column, no checked
// value, or a column name holding ']' (it goes between brackets).
QueryResult BuildSequenceQuery(const QString& fieldList, const SequenceSearch& search);
// Chooses the builder by mode, as a search run does.
QueryResult buildSearchQuery(const QString& fieldList, const SearchState& state);

}  // namespace kestrix
