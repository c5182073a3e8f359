#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace kestrix {

class ColumnStore;
class TableStream;

// SQLite's view of the snapshot's column stores: a virtual table module whose tables are
// declared with the types and collations of SnapshotTypes (so values compare and sort as they
// would in an ordinary table) and read straight from a ColumnStore. Plans full scans, rowid
// lookups and equality on a column with an index (ColumnStore::buildIndex).
namespace StoreModule {

// The stores of every table, by table index; owned by the snapshot, read by the module.
using Stores = std::vector<std::shared_ptr<ColumnStore>>;

// Tables whose rows are not in their store but read from the file while a statement steps,
// one window at a time (see TableStream): only a full scan is planned for such a table, shown
// by EXPLAIN QUERY PLAN as its index kStreamPlan.
class Streams {
public:
    virtual ~Streams() = default;
    // Whether statements prepared now read table `index` as a stream, and how many rows it has.
    virtual bool streamed(std::size_t index) const = 0;
    virtual std::int64_t streamRows(std::size_t index) const = 0;
    // A stream of the table's rows for a cursor that starts a scan; raises when there is none.
    virtual std::unique_ptr<TableStream> open(std::size_t index) = 0;
    // Told of each window a scan moves to, with the number of its first row; null at the end.
    virtual void atWindow(std::size_t index, const std::shared_ptr<const ColumnStore>& window,
                          std::int64_t first) = 0;
    // What a scan raised, since SQLite's callbacks cannot throw: the statement then fails.
    virtual void failed(std::exception_ptr error) = 0;
};

// How EXPLAIN QUERY PLAN shows the scan of a streamed table.
constexpr const char* kStreamPlan = "INDEX 3:stream";

// Registers the module on `db`; `stores` and `streams` (which may be null: no table streamed)
// must outlive the connection. False when SQLite refuses.
bool install(sqlite3* db, const Stores* stores, Streams* streams = nullptr);
// The statement that declares table `index` of the file over its store.
std::string createStatement(std::size_t index);

}  // namespace StoreModule

}  // namespace kestrix
