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
    explicit RowWriter(PageFile& file) : file_(file), data_(file), lval_(file) {}

    // Writes one row of `table` (one cell per column) and returns its row pointer. Throws
    // FieldError when the row does not fit on a page.
    uint32_t write(TableLayout& table, const std::vector<Cell>& cells);
    // Writes the pages still being filled; the next row starts new ones.
    void flush();

private:
    using Bytes = DataPage::Bytes;

    void storeLongValue(TableLayout& table, size_t column, Bytes data);

    PageFile& file_;
    DataPage data_;
    DataPage lval_;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> scratch_;
};

}  // namespace kestrix::pack
