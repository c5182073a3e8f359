#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pack/ColumnDeclaration.h"

namespace kestrix::pack {

// How a column is stored in a row and described in the table definition.
struct ColumnLayout {
    ColumnDeclaration column;
    uint8_t code = 0;  // the type byte of the definition
    uint8_t flags = 0;
    bool fixed = false;
    bool longValue = false;
    bool compress = false;
    uint16_t fixedOffset = 0;
    uint16_t varIndex = 0;
    uint16_t length = 0;
};

// An index as it is stored: its columns, its key entries and the pages they were written to.
struct RealIndex {
    std::vector<uint16_t> columns;
    uint8_t flags = 0;
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> entries;  // key, row pointer
    std::vector<uint32_t> pages;                                     // the root first
};

// An index as Access lists it, naming the real index that holds its entries.
struct LogicalIndex {
    std::string name;
    uint32_t number = 0;
    uint32_t real = 0;
    bool primary = false;
};

// A table being written: its columns' layout, its indexes and the pages its rows are on.
struct TableLayout {
    std::string name;
    bool system = false;
    uint32_t tdefPage = 0;
    uint32_t rows = 0;
    std::vector<ColumnLayout> columns;
    uint16_t fixedSize = 0;
    uint16_t varCount = 0;
    std::vector<uint32_t> dataPages;
    std::vector<std::vector<uint32_t>> longPages;  // per column; empty unless long value
    std::vector<RealIndex> realIndexes;
    std::vector<LogicalIndex> logicalIndexes;  // in the order Access lists them

    // Lays out `columns` in order: fixed-size values at their offsets, the others as
    // variable-length data; system tables take Access's own column flags.
    static TableLayout make(const std::string& name, const std::vector<ColumnDeclaration>& columns,
                            bool system, uint32_t tdefPage);
};

// A value of one row: Null, a whole number (also Boolean and Currency scaled by 10,000), a
// floating-point number (also DateTime), text (UTF-8) or bytes.
using Cell = std::variant<std::monostate, int64_t, double, std::string_view,
                          std::basic_string_view<uint8_t>>;

}  // namespace kestrix::pack
