#pragma once

#include <cstddef>
#include <cstdint>

struct sqlite3;

namespace kestrix {

class JetRowSource;
struct RunHooks;

// Moving a Jet file's tables into an SQLite database.
namespace JetImport {

// Creates one empty table per user table of the file, named by TableNames::snapshotName, with
// the column types and collations the snapshot's statements rely on (see SnapshotTypes).
void createTables(const JetRowSource& file, sqlite3* db);
// What one table brought into the snapshot, for sizing results read from it.
struct ImportedSize {
    std::int64_t rows = 0;
    std::int64_t textBytes = 0;  // UTF-8 text, plus an allowance per number
};

// Reads every row of table `index` of the file into its table in `db`, in storage order,
// telling `hooks` how far it got; a cancel leaves the table empty and raises RunCancelled.
ImportedSize importTable(JetRowSource& file, std::size_t index, sqlite3* db,
                         const RunHooks& hooks);

}  // namespace JetImport

}  // namespace kestrix
