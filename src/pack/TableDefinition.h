#pragma once

#include <cstdint>
#include <vector>

#include "pack/PageFile.h"
#include "pack/TableLayout.h"

namespace kestrix::pack {

// The table definition (TDEF) pages: each table's columns, indexes and the usage maps of its
// pages, written once every row and index page is placed.
class TableDefinition {
public:
    // Writes the usage maps of every table, then each definition on its own page and on
    // further pages when it runs on.
    static void writeAll(PageFile& file, const std::vector<TableLayout>& tables);

private:
    // The definition of `table`; `maps` are the row pointers of its usage maps: data pages,
    // free pages, one per real index, then two per long-value column.
    static std::vector<uint8_t> bytes(const TableLayout& table, const std::vector<uint32_t>& maps);
    static void writePages(PageFile& file, uint32_t firstPage, const std::vector<uint8_t>& bytes);
};

}  // namespace kestrix::pack
