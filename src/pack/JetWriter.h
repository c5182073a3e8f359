#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/ColumnDeclaration.h"
#include "pack/CsvBlock.h"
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

    // The table begun last, and its null markers.
    const TableLayout& table() const { return *current_; }
    const NullMarkers& nulls() const { return nulls_; }
    uint32_t longValueLimit() const { return rows_.longValueLimit(); }
    // Encodes a record of `table` (of the current one, copied: it may be used while the writer
    // goes on) into `rows` as addRow would write it, touching nothing else, so that several
    // threads can encode at once; `cells` is room for the values. Throws FieldError where
    // addRow would.
    static void encodeRow(const TableLayout& table, const NullMarkers& nulls,
                          uint32_t longValueLimit, const CsvFields& record,
                          std::vector<Cell>& cells, EncodedRows& rows);
    // Writes the next row of `rows` into the current table, as addRow would have.
    void addEncoded(EncodedRows& rows);

    // The value of a field for a column of type `layout`; throws FieldError when it does not fit.
    static Cell parseField(const ColumnLayout& layout, int column, std::string_view text);
    // Writes the catalog, the indexes, the usage maps, the table definitions and the header.
    void finish();

private:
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
