#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// Rows of text cells in one compact arena: UTF-8 bytes plus one end offset and Null flag a cell.
// The materialised result of a statement, and the data rows of the result grid.
class TextTable {
public:
    TextTable() = default;
    explicit TextTable(int columnCount) : columns_(columnCount) {}

    int columnCount() const { return columns_; }
    qsizetype rowCount() const;

    // Builder: cells are appended left to right; a row is complete after columnCount() cells.
    void appendCell(std::string_view utf8, bool isNull = false);
    void reserve(qsizetype rows, qsizetype bytes);

    std::string_view cell(qsizetype row, int column) const;
    bool isNull(qsizetype row, int column) const;
    QString cellText(qsizetype row, int column) const;

    // Appends a whole row (columnCount() texts); Null where the list is short.
    void appendRow(const QStringList& texts);
    // Removes one row; O(rows after it).
    void removeRow(qsizetype row);
    // Keeps the first `columns` cells of every row (padding with empty cells when growing).
    void setColumnCount(int columns);
    void setCell(qsizetype row, int column, std::string_view utf8, bool isNull = false);
    void clear();

    // Total bytes of cell text, for sizing buffers.
    qsizetype textBytes() const { return qsizetype(arena_.size()); }

private:
    int columns_ = 0;
    std::string arena_;
    // Per cell: end offset into arena_ (bit 63 is the Null flag).
    std::vector<std::uint64_t> ends_;
};

}  // namespace kestrix
