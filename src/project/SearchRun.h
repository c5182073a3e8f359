#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "db/DbError.h"
#include "db/RunHooks.h"
#include "db/TextTable.h"
#include "format/JetType.h"
#include "query/Criterion.h"

namespace kestrix {

// The rows a search found, with the names and Jet types of its columns.
struct SearchResult {
    QStringList columnNames;
    std::vector<JetType> columnTypes;
    TextTable rows;

    qsizetype count() const { return rows.rowCount(); }
};

// What a caller may do while a search runs: progress, cancel (see RunHooks).
using SearchHooks = RunHooks;
// A search stopped by its caller.
using SearchCancelled = RunCancelled;

// Jet refuses a criterion that compares a statistic stored as Text or Memo with a number, rather
// than comparing characters; so does this, with a DbError, before anything runs. Reads only the
// columns of Results, with the progress and cancel of `hooks`.
void checkCriteriaTypes(const QList<Criterion>& criteria, const QString& connect,
                        const SearchHooks& hooks = {});

// Runs one built statement on the database of `connect` and takes its rows. A statement that
// finds nothing gives an empty result; every failure raises DbError.
SearchResult runStatement(const QString& statement, const QString& connect,
                          const SearchHooks& hooks = {});

}  // namespace kestrix
