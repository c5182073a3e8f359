#pragma once

#include <cstdint>
#include <vector>

#include "pack/DataPage.h"
#include "pack/PageFile.h"
#include "pack/TableLayout.h"

namespace kestrix::pack {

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
    // Writes the pages still being filled; the next row starts new ones.
    void flush();

private:
    using Bytes = DataPage::Bytes;

    void storeLongValue(TableLayout& table, size_t column, Bytes data);

    PageFile& file_;
    DataPage data_;
    DataPage lval_;
    uint32_t longValueLimit_;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> scratch_;
};

}  // namespace kestrix::pack
