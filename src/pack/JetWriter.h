#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pack/CsvReader.h"
#include "pack/JetColumn.h"
#include "pack/PageFile.h"

namespace kestrix::pack {

// Writes a Jet 4 (Access 2000) database: the header page, the system catalog, and user tables
// streamed row by row. Pages are written as soon as they fill, so memory does not grow with
// the number of rows.
class JetWriter {
public:
    // `created` is the creation time as a Jet date (days since 1899-12-30, local time).
    JetWriter(PageFile& file, double created);

    void beginTable(const std::string& name, const std::vector<JetColumn>& columns);
    // One CSV record: an empty unquoted field is Null. Throws FieldError for a value that does
    // not fit its column.
    void addRow(const CsvRecord& record);
    void endTable();
    // Writes the catalog, the usage maps, the table definitions and the header.
    void finish();
    // Table names holding characters whose catalog sort weight is not known; their index
    // entries use stand-in weights.
    const std::vector<std::string>& approximateNames() const { return approximateNames_; }

private:
    using Bytes = std::basic_string_view<uint8_t>;
    using Cell = std::variant<std::monostate, int64_t, double, std::string_view, Bytes>;

    struct Layout {
        JetColumn column;
        uint8_t code = 0;
        uint8_t flags = 0;
        bool fixed = false;
        bool longValue = false;
        bool compress = false;
        uint16_t fixedOffset = 0;
        uint16_t varIndex = 0;
        uint16_t length = 0;
    };
    struct RealIndex {
        std::vector<uint16_t> columns;
        uint8_t flags = 0;
        std::vector<std::pair<std::vector<uint8_t>, uint32_t>> entries;  // key, row pointer
        std::vector<uint32_t> pages;
    };
    struct LogicalIndex {
        std::string name;
        uint32_t number = 0;
        uint32_t real = 0;
        bool primary = false;
    };
    struct Table {
        std::string name;
        bool system = false;
        uint32_t tdefPage = 0;
        uint32_t rows = 0;
        std::vector<Layout> columns;
        uint16_t fixedSize = 0;
        uint16_t varCount = 0;
        std::vector<uint32_t> dataPages;
        std::vector<std::vector<uint32_t>> longPages;  // per column; empty unless long value
        std::vector<RealIndex> realIndexes;
        std::vector<LogicalIndex> logicalIndexes;  // in the order Access lists them
    };
    struct OpenPage {
        bool open = false;
        uint32_t number = 0;
        uint16_t rows = 0;
        uint16_t top = PageFile::kPageSize;  // lowest byte used by rows
        std::array<uint8_t, PageFile::kPageSize> bytes{};
    };

    Table makeTable(const std::string& name, const std::vector<JetColumn>& columns, bool system);
    Cell parseField(const Layout& layout, int column, const std::string& text);
    // Returns the row pointer: page number << 8 | row number.
    uint32_t encodeRow(Table& table, const std::vector<Cell>& cells);
    void writeIndex(const Table& table, RealIndex& index);
    void storeLongValue(Table& table, size_t column, Bytes data);
    uint32_t placeRow(OpenPage& page, uint32_t owner, Bytes row, std::vector<uint32_t>* pages);
    void flush(OpenPage& page);
    std::vector<uint8_t> usageMap(const std::vector<uint32_t>& pages);
    std::vector<uint8_t> tableDefinition(const Table& table, const std::vector<uint32_t>& maps);
    void writeDefinition(uint32_t firstPage, const std::vector<uint8_t>& definition);
    void writeCatalog();
    void writeHeader();
    void writeGlobalMap(uint32_t page);

    PageFile& file_;
    double created_;
    std::vector<Table> tables_;  // system tables first, then the user tables
    Table* current_ = nullptr;
    OpenPage data_;
    OpenPage lval_;
    std::vector<Cell> cells_;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> scratch_;
    uint32_t globalMapPage_ = 0;
    std::vector<std::string> approximateNames_;
};

}  // namespace kestrix::pack
