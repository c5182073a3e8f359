/*
 * Turns the reference a row holds for a long value into the value's bytes. read() takes them from
 * the row itself or follows page-and-row pointers, and findRow() resolves each pointer through the
 * one page kept in page_. The pointers findRow() hands out lead into that page, so they hold only
 * until it loads another one.
 */
#include "db/LongValueReader.h"

#include <algorithm>
#include <utility>

#include "db/DamagedData.h"
#include "format/JetPage.h"
#include "format/LittleEndian.h"

namespace kestrix {

LongValueReader::LongValueReader(int pageSize, std::int64_t pageCount, int rowCountOffset,
                                 PageReader readPage)
    : pageSize_(pageSize),
      pageCount_(pageCount),
      rowCountOffset_(rowCountOffset),
      readPage_(std::move(readPage)) {}

bool LongValueReader::findRow(std::uint32_t pgRow, const unsigned char*& data, std::size_t& size) {
    const std::int64_t page = pgRow >> 8;
    const int row = int(pgRow & 0xFF);
    if (page <= 0 || page >= pageCount_) {
        return false;
    }
    if (page != pageNumber_) {
        page_.resize(std::size_t(pageSize_));
        // Marked as holding no page before the read, so that a failed read cannot leave the old
        // number standing over bytes that were partly overwritten.
        pageNumber_ = -1;
        if (!readPage_(page, page_.data())) {
            return false;
        }
        pageNumber_ = page;
    }
    const unsigned char* p = page_.data();
    const int rows = readLe16(p + rowCountOffset_);
    if (row >= rows || rowCountOffset_ + 2 + 2 * rows > pageSize_) {
        return false;
    }
    const int start = readLe16(p + rowCountOffset_ + 2 + 2 * row) & JetPage::kOffsetMask;
    // Rows fill the page from its end backwards, so a row ends where the one before it starts.
    // With 4096-byte pages and offsets 4000 and 3900, row 0 is bytes 4000 to 4095 and row 1 is the
    // 100 bytes from 3900.
    const int end =
        row == 0 ? pageSize_ : (readLe16(p + rowCountOffset_ + 2 * row) & JetPage::kOffsetMask);
    if (start > end || end > pageSize_) {
        return false;
    }
    data = p + start;
    size = std::size_t(end - start);
    return true;
}

void LongValueReader::read(const unsigned char* field, int size, std::string& out) {
    out.clear();
    if (size < JetPage::kLongValueReferenceSize) {
        return;
    }
    const std::uint32_t head = readLe32(field);
    const std::size_t total = head & JetPage::kLongValueLengthMask;
    if (head & JetPage::kLongValueInline) {
        out.assign(
            reinterpret_cast<const char*>(field) + JetPage::kLongValueReferenceSize,
            std::min<std::size_t>(total, std::size_t(size - JetPage::kLongValueReferenceSize)));
        return;
    }
    std::uint32_t pgRow = readLe32(field + 4);
    const bool singlePage = (head & JetPage::kLongValueOnePage) != 0;
    std::int64_t hops = 0;
    while (pgRow != 0 && out.size() < total) {
        // Rows that hold nothing but their 4-byte pointer add nothing to `out`, so a loop of them
        // would be endless without this limit.
        if (++hops > pageCount_) {
            throw DamagedData("a long value's page chain loops");
        }
        const unsigned char* data = nullptr;
        std::size_t len = 0;
        if (!findRow(pgRow, data, len)) {
            throw DamagedData("a long value points outside the file");
        }
        if (singlePage) {
            out.append(reinterpret_cast<const char*>(data), std::min(len, total));
            break;
        }
        if (len < 4) {
            throw DamagedData("a long value's page is too short");
        }
        // The next pointer and the data must both be taken before findRow() runs again, as it may
        // overwrite the page. A next pointer of 0 ends the chain.
        pgRow = readLe32(data);
        out.append(reinterpret_cast<const char*>(data) + 4, len - 4);
    }
    if (out.size() > total) {
        out.resize(total);
    }
}

}  // namespace kestrix
