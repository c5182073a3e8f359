#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "SearchOptions.h"
#include "project/Project.h"
#include "query/SearchState.h"

namespace kestrix {

// The search window's state and the field list that the command line stands for.
struct SearchPlan {
    SearchState state;
    QString fieldList = QStringLiteral("Results.*");
    QStringList fields;  // the columns of fieldList, in its order; empty for every column
    QString notices;     // for standard error: what each --match-file did not match
};

// The values an identifier column offers (the search window's match list, in its order), for
// --match-file: those equal to one of `identifiers` with case ignored, or more of them (all);
// all of them when `identifiers` is empty.
using ColumnValues =
    std::function<QStringList(const QString& column, const QStringList& identifiers)>;

// Resolves the names of `options` against the lookups and the columns of Results (needed only
// with --fields), as the window's lists would hold them; --match-file reads its file and checks
// the values of `columnValues` it names. Throws UsageError naming the argument.
SearchPlan planSearch(const SearchOptions& options, const ProjectLookups& lookups,
                      const QStringList& resultsColumns, const ColumnValues& columnValues = {});

// The statement of the plan: the search window's, or with --all-rows the filtered one without
// its class condition: every row of Results that passes the criteria, in the order asked.
QueryResult searchQuery(const SearchOptions& options, const SearchPlan& plan);

}  // namespace kestrix
