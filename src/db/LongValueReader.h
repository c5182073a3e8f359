#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrix {

// Reads Memo and OLE values from the long-value pages their 12-byte references in a row point
// at: kept in the row itself, on one page, or on a chain of pages. Pages come from a reader
// the caller gives, so this does no I/O of its own. Bytes that break the format raise
// DamagedData.
class LongValueReader {
public:
    // Fills `into` (pageSize bytes) with page `page`; false when it cannot be read.
    using PageReader = std::function<bool(std::int64_t page, unsigned char* into)>;

    // `rowCountOffset` is where a page of the file's Jet version keeps its row count.
    LongValueReader(int pageSize, std::int64_t pageCount, int rowCountOffset, PageReader readPage);

    // The stored bytes of the value whose reference is the `size` bytes at `field`; empty
    // when the reference is cut short.
    void read(const unsigned char* field, int size, std::string& out);

private:
    // The bytes of row `pgRow & 0xFF` of page `pgRow >> 8`; false when that is no row.
    bool findRow(std::uint32_t pgRow, const unsigned char*& data, std::size_t& size);

    int pageSize_;
    std::int64_t pageCount_;
    int rowCountOffset_;
    PageReader readPage_;
    // Consecutive rows often keep their values on the same page, which then is read once.
    std::vector<unsigned char> page_;
    std::int64_t pageNumber_ = -1;
};

}  // namespace kestrix
