/*
 * Fills a page from both ends: row bytes go down from the end, their two-byte offsets go up after
 * the header, and the free space lies between. flush() completes the header and writes the page,
 * so the last page needs an explicit flush().
 */
#include "pack/DataPage.h"

#include <cstring>

#include "pack/PageBytes.h"

namespace kestrix::pack {

void DataPage::openAt(uint32_t number, uint32_t owner) {
    open_ = true;
    number_ = number;
    rows_ = 0;
    top_ = PageFile::kPageSize;
    bytes_.fill(0);
    bytes_[0] = 0x01, bytes_[1] = 0x01;
    if (owner == kLongValueOwner) {
        std::memcpy(bytes_.data() + 4, "LVAL", 4);
    } else {
        put32(bytes_.data() + 4, owner);
    }
}

uint32_t DataPage::place(uint32_t owner, Bytes row, std::vector<uint32_t>* pages) {
    const uint32_t need = uint32_t(row.size());
    if (open_) {
        const uint32_t freeBytes = top_ - kHeaderSize - 2u * rows_;
        // The extra 2 is for the new row's offset: with top_ at 1000 and 10 rows, 1000 - 14 - 20
        // leaves 966 bytes, so a row of 964 still fits.
        if (need + 2 > freeBytes || rows_ >= kMaxRows) {
            flush();
        }
    }
    if (!open_) {
        openAt(file_.allocate(1), owner);
        if (pages) {
            pages->push_back(number_);
        }
    }
    // The row must be no longer than kMaxRow, since a fresh page is not measured against it.
    top_ = uint16_t(top_ - need);
    std::memcpy(bytes_.data() + top_, row.data(), need);
    put16(bytes_.data() + kHeaderSize + 2 * rows_, top_);
    return (number_ << 8) | rows_++;
}

void DataPage::flush() {
    if (!open_) {
        return;
    }
    put16(bytes_.data() + 2, top_ - kHeaderSize - 2u * rows_);
    put16(bytes_.data() + 12, rows_);
    file_.write(number_, bytes_.data());
    open_ = false;
}

}  // namespace kestrix::pack
