#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "db/FileIdentity.h"
#include "db/RowStream.h"
#include "db/RunHooks.h"
#include "db/TextTable.h"
#include "format/JetType.h"

namespace kestrix {

// The materialised result of one statement.
struct ResultSet {
    QStringList names;
    std::vector<JetType> types;
    TextTable rows;
};

// An in-memory SQLite copy of one Jet file in one state. The schema of every user table is
// created at once; a table's rows are read from the file the first time a statement reads it.
class Snapshot {
public:
    // Opens the file; DbError when it is no readable Jet file.
    Snapshot(const QString& path, const FileIdentity& identity);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const QString& path() const;
    const FileIdentity& identity() const;
    // Whether the rows of `table` have been read (by name as the file spells it).
    bool isLoaded(const QString& table) const;

    // Runs one read-only SELECT (in SQLite's dialect) and returns its rows as text.
    // Anything else is refused before it runs; every failure raises DbError.
    // The result of the statement run last is kept: the same text gets it again at no cost,
    // since neither the file nor the copy has changed.
    // `hooks.beforeRows` runs once the statement has a first row, before any row is stored, so
    // a caller can let go of an earlier result first; progress and cancel as RunHooks says.
    // One run at a time: a run on another thread waits for the one going on.
    std::shared_ptr<ResultSet> run(const QString& statement, const RunHooks& hooks = {});
    // The names, types and known-ASCII columns of `statement`, its tables read, nothing stepped.
    StatementColumns columns(const QString& statement, const RunHooks& hooks = {});
    // Runs `statement` as run() does but holds no row: hands each to `visit` as it steps (the
    // same cells run() would give), until the last or until `visit` gives false; the rows
    // handed. Leaves the kept result as it is.
    std::int64_t each(const QString& statement, const RunHooks& hooks, const RowVisitor& visit);
    // Stops keeping `result`, so that its rows can be taken over without a copy.
    void release(const std::shared_ptr<ResultSet>& result);

    // A table of at least `rows` rows is not held in memory: each statement that reads it reads
    // it from the file as it steps, and a result keeps only its own rows' cells (for every
    // snapshot; 50,000 unless set).
    static void streamTablesFrom(std::int64_t rows);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace kestrix
