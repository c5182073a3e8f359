#pragma once

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace kestrix {

class ColumnStore;

// SQLite's view of the snapshot's column stores: a virtual table module whose tables are
// declared with the types and collations of SnapshotTypes (so values compare and sort as they
// would in an ordinary table) and read straight from a ColumnStore. Plans full scans, rowid
// lookups and equality on a column with an index (ColumnStore::buildIndex).
namespace StoreModule {

// The stores of every table, by table index; owned by the snapshot, read by the module.
using Stores = std::vector<std::shared_ptr<ColumnStore>>;

// Registers the module on `db`; `stores` must outlive the connection. False when SQLite refuses.
bool install(sqlite3* db, const Stores* stores);
// The statement that declares table `index` of the file over its store.
std::string createStatement(std::size_t index);

}  // namespace StoreModule

}  // namespace kestrix
