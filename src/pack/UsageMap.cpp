/*
 * Encodes sets of page numbers as map rows of one fixed size, with one bit per page. The span
 * between the lowest and highest page decides whether the bits fit in the row or go to bitmap
 * pages of their own. Those pages are allocated from the same file, so rows have to be built
 * before the global map reads the page count.
 */
#include "pack/UsageMap.h"

#include <algorithm>
#include <array>

#include "pack/DataPage.h"
#include "pack/PageBytes.h"

namespace kestrix::pack {

namespace {

constexpr uint32_t kPage = PageFile::kPageSize;
constexpr uint32_t kInlineMapPages = 64 * 8;
constexpr uint32_t kMapPageBits = (kPage - 4) * 8;

}  // namespace

std::vector<uint8_t> UsageMap::row(PageFile& file, const std::vector<uint32_t>& pages) {
    std::vector<uint8_t> map(kRowSize, 0);
    if (pages.empty()) {
        return map;
    }
    const auto [lo, hi] = std::minmax_element(pages.begin(), pages.end());
    // Rounded down to a multiple of 8. Pages 13 and 20 give start 8 and bits 5 and 12, which are
    // bit 5 of map[5] and bit 4 of map[6].
    const uint32_t start = *lo & ~7u;
    if (*hi - start < kInlineMapPages) {
        put32(map.data() + 1, start);
        for (uint32_t p : pages) {
            map[5 + (p - start) / 8] |= uint8_t(1u << ((p - start) % 8));
        }
        return map;
    }
    // Too wide for the row itself: the row lists bitmap pages, each covering a fixed range.
    map[0] = 0x01;
    std::array<uint8_t, kPage> bitmap{};
    const uint32_t firstRange = *lo / kMapPageBits, lastRange = *hi / kMapPageBits;
    for (uint32_t r = firstRange; r <= lastRange; ++r) {
        bitmap.fill(0);
        bitmap[0] = 0x05, bitmap[1] = 0x01;
        bool any = false;
        for (uint32_t p : pages) {
            if (p / kMapPageBits == r) {
                const uint32_t bit = p % kMapPageBits;
                bitmap[4 + bit / 8] |= uint8_t(1u << (bit % 8));
                any = true;
            }
        }
        // The slot in the row is the range number itself, so a range without pages gets no bitmap
        // page and its slot stays zero.
        if (any) {
            const uint32_t mapPage = file.allocate(1);
            file.write(mapPage, bitmap.data());
            put32(map.data() + 1 + 4 * r, mapPage);
        }
    }
    return map;
}

void UsageMap::writeGlobal(PageFile& file, uint32_t number) {
    // Two map rows; in the first a set bit is a page past the end of the file, free to use.
    std::vector<uint8_t> freePages(kRowSize, 0);
    // Bytes 1 to 4 stay zero, so bit p stands for page p. A file of 512 pages or more leaves the
    // bitmap empty.
    for (uint32_t p = file.pageCount(); p < kInlineMapPages; ++p) {
        freePages[5 + p / 8] |= uint8_t(1u << (p % 8));
    }
    const std::vector<uint8_t> empty(kRowSize, 0);
    DataPage page(file);
    page.openAt(number, 1);
    page.place(1, DataPage::Bytes(freePages.data(), freePages.size()), nullptr);
    page.place(1, DataPage::Bytes(empty.data(), empty.size()), nullptr);
    page.flush();
}

}  // namespace kestrix::pack
