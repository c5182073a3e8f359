#pragma once

#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "format/JetType.h"

namespace kestrix {

class ColumnStore;

// The row of a column store that a streamed row is, for reading its cells later or on other
// threads (see storedCellText): the store, kept alive while the reference is, the row's number
// in it, and the store's column of each result column (valid while the statement steps).
struct StoredRowRef {
    std::shared_ptr<const ColumnStore> store;
    std::int64_t row = -1;
    const std::vector<int>* columns = nullptr;
};

// One row of a statement while it steps: its cells as text, as a result table would hold them.
class StreamedRow {
public:
    virtual ~StreamedRow() = default;
    // Valid until the next cell() call on the row.
    virtual std::string_view cell(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    // The stored row it is, when every cell comes straight from one; else no store.
    virtual StoredRowRef stored() const { return {}; }
};

// Told each row in turn; false stops the stepping.
using RowVisitor = std::function<bool(const StreamedRow&)>;

// What a statement gives before any row is stepped.
struct StatementColumns {
    QStringList names;
    std::vector<JetType> types;  // Unknown for an expression
    // Whether every cell of the column is known to be ASCII without reading it: a column of a
    // stored table whose text is all ASCII, or of numbers (see ColumnStore::asciiOnly).
    std::vector<bool> knownAscii;
};

// A statement whose rows are stepped afresh each time they are read, none of them held.
class RowStream {
public:
    virtual ~RowStream() = default;
    virtual const StatementColumns& columns() const = 0;
    // Steps the statement from its first row, handing each row to `visit`; the rows handed.
    virtual std::int64_t each(const RowVisitor& visit) const = 0;
};

}  // namespace kestrix
