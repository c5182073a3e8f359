#pragma once

#include <cstddef>
#include <cstdint>

#include "db/StoreModule.h"

struct sqlite3;

namespace kestrix {

class ColumnStore;
class JetRowSource;
struct RunHooks;

// Moving a Jet file's tables into column stores that an SQLite database reads.
namespace JetImport {

// Makes one empty store per user table of the file in `stores`, and in `db` (where StoreModule
// is installed over `stores`) a table over each, named by TableNames::snapshotName, with the
// column types and collations the snapshot's statements rely on (see SnapshotTypes). A table
// listed without columns (its definition cannot be read) gets a store but no table in `db`.
void createTables(const JetRowSource& file, sqlite3* db, StoreModule::Stores& stores);
// What one table brought into the snapshot, for sizing results read from it.
struct ImportedSize {
    std::int64_t rows = 0;
    std::int64_t textBytes = 0;  // UTF-8 text, plus an allowance per number
};

// Reads every row of table `index` of the file into `store`, in storage order, telling `hooks`
// how far it got; a cancel or a failure leaves the store empty (a cancel raises RunCancelled).
// For a table without columns the file's own refusal is raised.
ImportedSize importTable(JetRowSource& file, std::size_t index, ColumnStore& store,
                         const RunHooks& hooks);

}  // namespace JetImport

}  // namespace kestrix
