#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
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
    TextTable(const TextTable& other);
    TextTable& operator=(const TextTable& other);
    TextTable(TextTable&&) noexcept = default;
    TextTable& operator=(TextTable&&) noexcept = default;

    int columnCount() const { return columns_; }
    qsizetype rowCount() const;

    // Builder: cells are appended left to right; a row is complete after columnCount() cells.
    void appendCell(std::string_view utf8, bool isNull = false);
    // Room for `rows` rows; `bytes` is a hint for the text, which grows in blocks anyway.
    void reserve(qsizetype rows, qsizetype bytes);

    std::string_view cell(qsizetype row, int column) const;
    bool isNull(qsizetype row, int column) const;
    QString cellText(qsizetype row, int column) const;

    // Appends a whole row (columnCount() texts); Null where the list is short.
    void appendRow(const QStringList& texts);
    // Removes one row; O(rows after it).
    void removeRow(qsizetype row);
    // Keeps the first `columns` cells of every row (padding with Null cells when growing).
    void setColumnCount(int columns);
    void setCell(qsizetype row, int column, std::string_view utf8, bool isNull = false);
    void clear();

    // Total bytes of cell text, for sizing buffers.
    qsizetype textBytes() const { return textBytes_; }

private:
    // Text lives in blocks that never move, so a row's start can be a plain pointer and
    // growing never copies what is already stored. A row's cells are contiguous in one block.
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    char* room(std::size_t bytes);
    void appendRowFrom(const TextTable& other, qsizetype row);

    int columns_ = 0;
    std::vector<Block> blocks_;
    // Per row: where its text begins.
    std::vector<const char*> rowStart_;
    // Per cell: end of its text, relative to its row's start; bit 31 is the Null flag.
    std::vector<std::uint32_t> ends_;
    qsizetype textBytes_ = 0;
};

}  // namespace kestrix
