#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/JetTable.h"

namespace kestrix {

class ColumnStore;

// Rows of text cells: the result of a statement, and the data rows of the result grid. Either
// materialised in one compact arena (UTF-8 bytes plus one end offset and Null flag a cell), or
// referring to rows of a snapshot's column store, whose cells are made text as they are read
// (the same text). Any change materialises first. Reads may come from several threads at once.
class TextTable {
public:
    TextTable() = default;
    explicit TextTable(int columnCount) : columns_(columnCount) {}
    // Rows `rows` of `store`, cell c taken from its column `columns[c]`.
    static TextTable referring(std::shared_ptr<const ColumnStore> store, std::vector<int> columns,
                               std::vector<std::uint32_t> rows);
    // Whether the cells are read from a column store.
    bool refersToStore() const { return refs_ != nullptr; }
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

    // Valid until the table changes, and for a referring table until the next cell() call on
    // the same thread.
    std::string_view cell(qsizetype row, int column) const;
    bool isNull(qsizetype row, int column) const;
    QString cellText(qsizetype row, int column) const;
    // A referring table's cell as stored: its kind and value, as SQLite would hold it (bytes
    // point into the store); nullopt for a materialised table.
    std::optional<JetCell> storedCell(qsizetype row, int column) const;
    // A referring table's Jet type of the column in the store; Unknown for a materialised table.
    JetType storedType(int column) const;
    // Whether every cell of the column is known to be ASCII without reading the cells: a
    // referring table's column whose stored text is all ASCII, or of numbers.
    bool knownAscii(int column) const;

    // Appends a whole row (columnCount() texts); Null where the list is short.
    void appendRow(const QStringList& texts);
    // Removes one row; O(rows after it).
    void removeRow(qsizetype row);
    // Keeps the first `columns` cells of every row (padding with Null cells when growing).
    void setColumnCount(int columns);
    void setCell(qsizetype row, int column, std::string_view utf8, bool isNull = false);
    void clear();

    // Total bytes of cell text (estimated for a referring table), for sizing buffers.
    qsizetype textBytes() const;

private:
    // Text lives in blocks that never move, so a row's start can be a plain pointer and
    // growing never copies what is already stored. A row's cells are contiguous in one block.
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    struct Refs {
        std::shared_ptr<const ColumnStore> store;
        std::vector<int> columns;
        std::vector<std::uint32_t> rows;
    };
    char* room(std::size_t bytes);
    void materialise();
    void appendRowFrom(const TextTable& other, qsizetype row);

    int columns_ = 0;
    std::vector<Block> blocks_;
    // Per row: where its text begins.
    std::vector<const char*> rowStart_;
    // Per cell: end of its text, relative to its row's start; bit 31 is the Null flag.
    std::vector<std::uint32_t> ends_;
    qsizetype textBytes_ = 0;
    // Set while the table refers to a store; shared by copies, never changed.
    std::shared_ptr<const Refs> refs_;
};

}  // namespace kestrix
