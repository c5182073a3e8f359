#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/JetTable.h"
#include "format/JetType.h"

namespace kestrix {

// The decoded rows of one Jet table, column by column: per column a Null bit a row and either
// the numbers (32-bit whole numbers, doubles) or text and binary bytes in one arena with an end
// offset a row. Filled once, then only read, from any number of threads at once.
class ColumnStore {
public:
    explicit ColumnStore(const std::vector<JetColumn>& columns);

    int columnCount() const { return int(columns_.size()); }
    std::int64_t rowCount() const { return rows_; }
    JetType type(int column) const { return columns_[std::size_t(column)].type; }
    const std::string& name(int column) const { return columns_[std::size_t(column)].name; }
    // UTF-8 text of every Text and Memo cell, plus an allowance per other cell, for sizing.
    std::int64_t textBytes() const { return textBytes_; }

    // Builder: one decoded row at a time, as the snapshot would store it (a NaN is Null, a
    // Date/Time -0 is 0). DamagedData when a value does not fit its column.
    void append(const std::vector<JetCell>& cells);
    void clear();

    // What SQLite would hold for the cell: its kind and value; bytes point into the store.
    JetCell cell(std::int64_t row, int column) const;
    bool isNull(std::int64_t row, int column) const {
        return columns_[std::size_t(column)].nulls[std::size_t(row)];
    }

    // A lookup by value of a whole-number column, for the joins on it.
    void buildIndex(int column);
    bool hasIndex(int column) const { return !columns_[std::size_t(column)].heads.empty(); }
    // The first row whose value is `value` and the next one after `row`, in storage order; -1
    // after the last.
    std::int64_t firstWith(int column, std::int64_t value) const;
    std::int64_t nextWith(int column, std::int64_t row, std::int64_t value) const;

private:
    struct Column {
        std::string name;
        JetType type = JetType::Unknown;
        JetCell::Kind kind = JetCell::Kind::Null;
        std::vector<bool> nulls;
        std::vector<std::int32_t> whole;
        std::vector<double> real;
        std::vector<std::uint64_t> ends;  // end offset of each cell's bytes in `bytes`
        std::vector<char> bytes;
        // The index: first row of each hash bucket, then the next row of the same bucket.
        std::vector<std::uint32_t> heads;
        std::vector<std::uint32_t> next;
    };
    static constexpr std::uint32_t kNoRow = 0xffffffffu;
    static std::size_t bucketOf(std::int64_t value, std::size_t buckets) {
        return std::size_t((std::uint64_t(value) * 0x9E3779B97F4A7C15ull) >> 20) & (buckets - 1);
    }

    std::vector<Column> columns_;
    std::int64_t rows_ = 0;
    std::int64_t textBytes_ = 0;
};

}  // namespace kestrix
