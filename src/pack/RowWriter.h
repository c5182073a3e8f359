#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pack/DataPage.h"
#include "pack/FieldError.h"
#include "pack/PageFile.h"
#include "pack/TableLayout.h"

namespace kestrix::pack {

// Rows of one table encoded and not yet written: their bytes one after the other, and the long
// values that go to pages of their own, whose places in the rows are filled in when they are
// written.
struct EncodedRows {
    struct LongValue {
        uint32_t row;
        uint32_t column;
        size_t header;  // where its 12 bytes are in `bytes`
        size_t offset;  // its data in `longBytes`
        size_t size;
    };
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;  // where each row ends in `bytes`
    std::vector<LongValue> longs;
    std::vector<uint8_t> longBytes;
    size_t written = 0;    // rows written so far
    size_t longsDone = 0;  // long values written so far

    void clear();
};

// Encodes rows and puts them on the data pages of their table; long values go inline, as one
// row of a shared long-value (LVAL) page, or over a chain of LVAL pages of their own.
class RowWriter {
public:
    // A long value's length shares its 32 bits with two flags.
    static constexpr uint32_t kMaxLongValue = (1u << 30) - 1;

    // `longValueLimit`: the most bytes a Memo or OLE value may take (lowered by tests).
    explicit RowWriter(PageFile& file, uint32_t longValueLimit = kMaxLongValue)
        : file_(file), data_(file), lval_(file), longValueLimit_(longValueLimit) {}

    // Writes one row of `table` (one cell per column) and returns its row pointer. Throws
    // FieldError when the row does not fit on a page or a long value is too long.
    uint32_t write(TableLayout& table, const std::vector<Cell>& cells);
    // Appends the bytes of one row of `table` to `rows`, touching nothing else, so that several
    // threads can encode rows at once. What write() would refuse comes back, with the long
    // values that write() stores before it refuses the row left in `rows`.
    static std::optional<FieldError> encode(const TableLayout& table,
                                            const std::vector<Cell>& cells, uint32_t longValueLimit,
                                            EncodedRows& rows);
    // Writes the next row of `rows` as write() would have written it, and returns its row
    // pointer.
    uint32_t writeEncoded(TableLayout& table, EncodedRows& rows);
    uint32_t longValueLimit() const { return longValueLimit_; }
    // Writes the pages still being filled; the next row starts new ones.
    void flush();

private:
    using Bytes = DataPage::Bytes;

    // Stores the long values of the next row of `rows` and fills in their places in the row.
    void storeLongValues(TableLayout& table, EncodedRows& rows);
    void storeLongValue(TableLayout& table, size_t column, Bytes data, uint8_t* header);

    PageFile& file_;
    DataPage data_;
    DataPage lval_;
    uint32_t longValueLimit_;
    EncodedRows one_;  // the row of write()
};

}  // namespace kestrix::pack
