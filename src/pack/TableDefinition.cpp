/*
 * Writes the usage maps and the definition pages of the tables, from what was gathered while their
 * rows and indexes were stored. It therefore has to run last, when row counts and page lists are
 * final. writeAll() builds and places the map rows of all tables, then gives each table its own
 * slice of the resulting pointers. bytes() turns the layout and that slice into one continuous
 * definition, which writePages() cuts into pages.
 */
#include "pack/TableDefinition.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pack/DataPage.h"
#include "pack/PageBytes.h"
#include "pack/UsageMap.h"

namespace kestrix::pack {

namespace {

constexpr uint32_t kPage = PageFile::kPageSize;
constexpr uint32_t kStructureTag = 1625;
constexpr uint32_t kIndexColumnTag = 1923;

}  // namespace

void TableDefinition::writeAll(PageFile& file, const std::vector<TableLayout>& tables) {
    // Usage maps: for every table its pages and free pages, then the same for each long-value
    // column. Rows go on dedicated pages after everything else is placed.
    std::vector<std::vector<uint8_t>> rows;
    // The order of these rows is a contract with bytes(), which takes the pointers by position. A
    // table with one real index and one memo column has five: maps[0] and maps[1] for the table,
    // maps[2] for the index, maps[3] and maps[4] for the memo column.
    for (const TableLayout& t : tables) {
        rows.push_back(UsageMap::row(file, t.dataPages));
        rows.push_back(UsageMap::row(file, {}));
        for (const RealIndex& index : t.realIndexes) {
            rows.push_back(UsageMap::row(file, index.pages));
        }
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (t.columns[i].longValue) {
                rows.push_back(UsageMap::row(file, t.longPages[i]));
                rows.push_back(UsageMap::row(file, {}));
            }
        }
    }
    // Each map row also costs a 2-byte entry in the page's row offsets.
    constexpr uint32_t kRowsPerPage = (kPage - DataPage::kHeaderSize) / (UsageMap::kRowSize + 2);
    std::vector<uint32_t> pointers;
    DataPage mapPage(file);
    for (const auto& r : rows) {
        if (mapPage.isOpen() && mapPage.rows() >= kRowsPerPage) {
            mapPage.flush();
        }
        // Pages of usage maps belong to no table.
        pointers.push_back(mapPage.place(0, DataPage::Bytes(r.data(), r.size()), nullptr));
    }
    mapPage.flush();
    size_t next = 0;
    for (const TableLayout& t : tables) {
        size_t count = 2 + t.realIndexes.size();
        for (const ColumnLayout& l : t.columns) {
            count += l.longValue ? 2 : 0;
        }
        std::vector<uint32_t> maps(pointers.begin() + long(next),
                                   pointers.begin() + long(next + count));
        next += count;
        writePages(file, t.tdefPage, bytes(t, maps));
    }
}

std::vector<uint8_t> TableDefinition::bytes(const TableLayout& t,
                                            const std::vector<uint32_t>& maps) {
    // The first 8 bytes stand in for the page header, so that offsets here match those on the
    // first page; writePages() does not copy them but writes a header of its own.
    std::vector<uint8_t> d(63, 0);
    d[0] = 0x02, d[1] = 0x01;
    put32(&d[12], kStructureTag);
    put32(&d[16], t.rows);
    d[24] = 0x01;
    d[40] = t.system ? 0x53 : 0x4E;
    put16(&d[41], uint32_t(t.columns.size()));
    put16(&d[43], t.varCount);
    put16(&d[45], uint32_t(t.columns.size()));
    put32(&d[47], uint32_t(t.logicalIndexes.size()));
    put32(&d[51], uint32_t(t.realIndexes.size()));
    put32(&d[55], maps[0]);
    put32(&d[59], maps[1]);
    for (const RealIndex& index : t.realIndexes) {
        append32(d, 0);
        append32(d, uint32_t(index.entries.size()));
        append32(d, 0);
    }
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnLayout& l = t.columns[i];
        uint8_t c[25] = {};
        c[0] = l.code;
        put32(c + 1, kStructureTag);
        // These numbers must agree with RowWriter::write(): i is the column's bit in the null
        // mask, varIndex its place in the table of variable offsets.
        put16(c + 5, uint32_t(i));
        put16(c + 7, l.varIndex);
        put16(c + 9, t.system ? 0 : uint32_t(i + 1));
        put16(c + 11, kGeneralSortOrder);
        c[15] = l.flags;
        c[16] = l.compress ? 0x01 : 0x00;
        // Counted from behind the record's 2-byte column count, which RowWriter::write() adds
        // itself.
        put16(c + 21, l.fixedOffset);
        put16(c + 23, l.length);
        d.insert(d.end(), c, c + 25);
    }
    for (const ColumnLayout& l : t.columns) {
        appendUtf16(d, l.column.name);
    }
    // The first two maps went into the header; the loops below use up the rest, indexes first and
    // then long-value columns, as writeAll() queued them.
    size_t m = 2;
    for (const RealIndex& index : t.realIndexes) {
        append32(d, kIndexColumnTag);
        // There are always ten slots of 3 bytes; an index on two columns fills two and marks the
        // other eight with 0xFFFF.
        for (size_t k = 0; k < 10; ++k) {
            append16(d, k < index.columns.size() ? index.columns[k] : 0xFFFF);
            d.push_back(k < index.columns.size() ? 0x01 : 0x00);  // ascending
        }
        append32(d, maps[m++]);
        // Throws std::out_of_range for an index without pages, so the index must be written
        // before, its root listed first.
        append32(d, index.pages.at(0));  // the root
        append32(d, 0);
        d.push_back(index.flags);
        d.push_back(0);
        append32(d, 0);
    }
    for (const LogicalIndex& index : t.logicalIndexes) {
        append32(d, kStructureTag);
        append32(d, index.number);
        append32(d, index.real);
        d.push_back(0);
        append32(d, 0xFFFFFFFFu);  // no foreign key
        append32(d, 0);
        d.push_back(0x04);
        d.push_back(0x04);
        d.push_back(index.primary ? 0x01 : 0x00);
        append32(d, 0);
    }
    // Names follow in the same order as the blocks above, as only their position ties the two
    // together.
    for (const LogicalIndex& index : t.logicalIndexes) {
        appendUtf16(d, index.name);
    }
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].longValue) {
            append16(d, uint32_t(i));
            append32(d, maps[m++]);
            append32(d, maps[m++]);
        }
    }
    // Ends the list of long-value columns, where a column number would otherwise stand.
    append16(d, 0xFFFF);
    put32(&d[8], uint32_t(d.size()));
    return d;
}

void TableDefinition::writePages(PageFile& file, uint32_t firstPage,
                                 const std::vector<uint8_t>& d) {
    // The definition runs on over further pages when it does not fit; each page keeps an
    // 8-byte header whose last four bytes point to the next page.
    constexpr uint32_t kBody = kPage - 8;
    // A definition of 5000 bytes has a body of 4992 and takes two pages: 4088 bytes on the first
    // and 904 on the second, which leaves 3184 free there.
    const uint32_t body = uint32_t(d.size()) - 8;
    const uint32_t count = std::max(1u, (body + kBody - 1) / kBody);
    std::vector<uint32_t> pages{firstPage};
    if (count > 1) {
        // The first page was reserved earlier, as the table's rows already carry its number; only
        // the further pages are allocated here.
        const uint32_t more = file.allocate(count - 1);
        for (uint32_t k = 0; k + 1 < count; ++k) {
            pages.push_back(more + k);
        }
    }
    std::array<uint8_t, kPage> page{};
    for (uint32_t k = 0; k < count; ++k) {
        page.fill(0);
        const uint32_t offset = 8 + k * kBody;
        const uint32_t piece = std::min(kBody, uint32_t(d.size()) - offset);
        page[0] = 0x02, page[1] = 0x01;
        put16(page.data() + 2, kBody - piece);
        put32(page.data() + 4, k + 1 < count ? pages[k + 1] : 0);
        std::memcpy(page.data() + 8, d.data() + offset, piece);
        file.write(pages[k], page.data());
    }
}

}  // namespace kestrix::pack
