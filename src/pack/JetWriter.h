#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/ColumnDeclaration.h"
#include "pack/CsvReader.h"
#include "pack/NullMarkers.h"
#include "pack/PageFile.h"
#include "pack/RowWriter.h"
#include "pack/TableLayout.h"

namespace kestrix::pack {

// Writes a Jet 4 (Access 2000) database: the header page, the system catalog, and user tables
// streamed row by row. Pages are written as soon as they fill, so memory does not grow with
// the number of rows.
class JetWriter {
public:
    // `created` is the creation time as a Jet date (days since 1899-12-30, local time).
    JetWriter(PageFile& file, double created);

    // `nulls`: the fields of this table's records that stand for Null.
    void beginTable(const std::string& name, const std::vector<ColumnDeclaration>& columns,
                    NullMarkers nulls = {});
    // One CSV record: an empty unquoted field is Null, and so is each field the table's null
    // markers name. Throws FieldError for a value that does not fit its column.
    void addRow(const CsvRecord& record);
    void endTable();
    // Writes the catalog, the indexes, the usage maps, the table definitions and the header.
    void finish();

private:
    Cell parseField(const ColumnLayout& layout, int column, const std::string& text);

    PageFile& file_;
    double created_;
    uint32_t globalMapPage_ = 0;
    std::vector<TableLayout> tables_;  // system tables first, then the user tables
    TableLayout* current_ = nullptr;
    RowWriter rows_;
    std::vector<Cell> cells_;
    NullMarkers nulls_;
};

}  // namespace kestrix::pack
