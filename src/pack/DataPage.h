#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pack/PageFile.h"

namespace kestrix::pack {

// A data page being filled with rows from its end towards its header; it is written when the
// next row does not fit and when flushed, and a new one is started on the next row.
class DataPage {
public:
    using Bytes = std::basic_string_view<uint8_t>;

    static constexpr uint32_t kHeaderSize = 14;
    static constexpr uint32_t kMaxRow = PageFile::kPageSize - kHeaderSize - 2;  // one row alone
    static constexpr uint32_t kMaxRows = 255;  // a row pointer keeps the row in one byte
    static constexpr uint32_t kLongValueOwner = 0xFFFFFFFF;  // pages marked "LVAL", no table

    explicit DataPage(PageFile& file) : file_(file) {}

    // Starts the page at a number allocated beforehand.
    void openAt(uint32_t number, uint32_t owner);
    // Places `row`, starting a new page (owned by `owner`, its number added to `pages` when
    // given) when there is none or this one is full. Returns the row pointer:
    // page number << 8 | row number.
    uint32_t place(uint32_t owner, Bytes row, std::vector<uint32_t>* pages);
    void flush();
    bool isOpen() const { return open_; }
    uint16_t rows() const { return rows_; }

private:
    PageFile& file_;
    bool open_ = false;
    uint32_t number_ = 0;
    uint16_t rows_ = 0;
    uint16_t top_ = PageFile::kPageSize;  // lowest byte used by rows
    std::array<uint8_t, PageFile::kPageSize> bytes_{};
};

}  // namespace kestrix::pack
