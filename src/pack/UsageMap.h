#pragma once

#include <cstdint>
#include <vector>

#include "pack/PageFile.h"

namespace kestrix::pack {

// Usage maps: the rows that tell which pages belong to a table, an index or a long-value
// column, and the map of free pages of the whole file.
class UsageMap {
public:
    static constexpr uint32_t kRowSize = 69;  // type byte + 64-byte bitmap or 17 page numbers

    // The map row of `pages`: an inline bitmap when they lie close together, otherwise a list
    // of bitmap pages, which are written here.
    static std::vector<uint8_t> row(PageFile& file, const std::vector<uint32_t>& pages);
    // Writes the free-page map on page `number`; call it when every other page is allocated.
    static void writeGlobal(PageFile& file, uint32_t number);
};

}  // namespace kestrix::pack
