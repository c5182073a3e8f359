#pragma once

#include <QString>
#include <QStringList>

#include "SearchOptions.h"
#include "project/Project.h"
#include "query/SearchState.h"

namespace kestrix {

// The search window's state and the field list that the command line stands for.
struct SearchPlan {
    SearchState state;
    QString fieldList = QStringLiteral("Results.*");
};

// Resolves the names of `options` against the lookups and the columns of Results (needed only
// with --fields), as the window's lists would hold them. Throws UsageError naming the argument.
SearchPlan planSearch(const SearchOptions& options, const ProjectLookups& lookups,
                      const QStringList& resultsColumns);

}  // namespace kestrix
