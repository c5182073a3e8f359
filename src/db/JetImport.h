#pragma once

#include <cstddef>

struct sqlite3;

namespace kestrix {

class JetRowSource;

// Moving a Jet file's tables into an SQLite database.
namespace JetImport {

// Creates one empty table per user table of the file, with the column types and collations
// the snapshot's statements rely on (see SnapshotTypes).
void CreateTables(const JetRowSource& file, sqlite3* db);
// Reads every row of table `index` of the file into its table in `db`, in storage order.
void ImportTable(JetRowSource& file, std::size_t index, sqlite3* db);

}  // namespace JetImport

}  // namespace kestrix
