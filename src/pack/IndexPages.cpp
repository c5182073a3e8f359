/*
 * Turns the entries gathered for an index into linked pages of the database. write() sorts them,
 * cuts the sorted run into page-sized leaves, reserves the leaves as one block of consecutive page
 * numbers and writes them through writePage, which also records each number in index.pages. With
 * more than one leaf, a single node page is built from their last entries and its number is moved
 * to the front. An empty index still gets one leaf.
 */
#include "pack/IndexPages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "pack/PackError.h"
#include "pack/PageBytes.h"

namespace kestrix::pack {

void IndexPages::write(PageFile& file, uint32_t tdefPage, RealIndex& index) {
    // Leaf pages hold the entries in key order from 0x1E0, with a bit per entry boundary from
    // 0x1B; when they need more than one page, a node page above them holds each leaf's last
    // entry and the leaf's page number.
    constexpr uint32_t kPage = PageFile::kPageSize;
    constexpr uint32_t kEntriesStart = 0x1E0, kMaskStart = 0x1B, kRoom = kPage - kEntriesStart;
    // The steps below rely on this order: leaves are cut from the sorted run, so a leaf's last
    // entry is its greatest.
    std::sort(index.entries.begin(), index.entries.end());
    std::vector<std::vector<std::vector<uint8_t>>> leaves(1);
    uint32_t used = 0;
    for (const auto& [key, pointer] : index.entries) {
        std::vector<uint8_t> entry = key;
        // The row's page in three bytes, big-endian, then its row number.
        for (int shift = 24; shift >= 0; shift -= 8) {
            entry.push_back(uint8_t(pointer >> shift));
        }
        // An entry is not split across leaves; one that does not fit opens the next leaf.
        if (used + entry.size() > kRoom) {
            leaves.emplace_back();
            used = 0;
        }
        used += uint32_t(entry.size());
        leaves.back().push_back(std::move(entry));
    }
    const uint32_t first = file.allocate(uint32_t(leaves.size()));
    auto writePage = [&](uint32_t number, uint8_t type, uint8_t level, uint32_t prev, uint32_t next,
                         const std::vector<std::vector<uint8_t>>& entries) {
        std::array<uint8_t, kPage> page{};
        page[0] = type, page[1] = 0x01;
        put32(page.data() + 4, tdefPage);
        put32(page.data() + 0x0C, prev);
        put32(page.data() + 0x10, next);
        page[0x1A] = level;
        uint32_t at = kEntriesStart;
        for (const auto& entry : entries) {
            // Leaves were cut to kRoom above, so it is the node page, which is not split, that
            // outgrows its space when there are many leaves.
            if (at + entry.size() > kPage) {
                throw PackError::input("too many tables for the catalog index (" +
                                       std::to_string(index.entries.size()) + " entries)");
            }
            std::memcpy(page.data() + at, entry.data(), entry.size());
            at += uint32_t(entry.size());
            // The bit marks where the entry ends, counted from kEntriesStart: a first entry of 9
            // bytes sets bit 9, which is bit 1 of byte 0x1C.
            const uint32_t bit = at - kEntriesStart;
            page[kMaskStart + bit / 8] |= uint8_t(1u << (bit % 8));
        }
        put16(page.data() + 2, kPage - at);
        file.write(number, page.data());
        index.pages.push_back(number);
    };
    for (uint32_t i = 0; i < leaves.size(); ++i) {
        writePage(first + i, 0x04, 0, i > 0 ? first + i - 1 : 0,
                  i + 1 < leaves.size() ? first + i + 1 : 0, leaves[i]);
    }
    if (leaves.size() > 1) {
        std::vector<std::vector<uint8_t>> nodes;
        for (uint32_t i = 0; i < leaves.size(); ++i) {
            std::vector<uint8_t> entry = leaves[i].back();
            for (int shift = 24; shift >= 0; shift -= 8) {
                entry.push_back(uint8_t((first + i) >> shift));
            }
            nodes.push_back(std::move(entry));
        }
        const uint32_t root = file.allocate(1);
        writePage(root, 0x03, 1, 0, 0, nodes);
        // The root was recorded last; this brings it to the front and keeps the leaves in order,
        // so 7 8 9 becomes 9 7 8.
        std::rotate(index.pages.rbegin(), index.pages.rbegin() + 1, index.pages.rend());
    }
}

}  // namespace kestrix::pack
