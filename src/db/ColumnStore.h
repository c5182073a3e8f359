#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/JetTable.h"
#include "format/JetType.h"

namespace kestrix {

class RowBatch;
class StoreAppender;

// The decoded rows of one Jet table, column by column: per column a Null bit a row and either
// the numbers, each in the width its Jet type needs (1, 2, 4 or 8 bytes; doubles of few
// decimals in 4), or text and binary
// bytes in blocks that never move, with a 2-byte end offset a row within its block. Filled
// once, then only read, from any number of threads at once.
class ColumnStore {
public:
    explicit ColumnStore(const std::vector<JetColumn>& columns);

    int columnCount() const { return int(columns_.size()); }
    std::int64_t rowCount() const { return rows_; }
    JetType type(int column) const { return columns_[std::size_t(column)].type; }
    const std::string& name(int column) const { return columns_[std::size_t(column)].name; }
    // UTF-8 text of every Text and Memo cell, plus an allowance per other cell, for sizing.
    std::int64_t textBytes() const;
    // What the stored rows take in memory, index included.
    std::int64_t memoryBytes() const;

    // Builder: room for `rows` rows (a hint: growing past it is allowed), then one decoded row
    // at a time, as the snapshot would store it (a NaN is Null, a Date/Time -0 is 0).
    // DamagedData when a value does not fit its column.
    void reserve(std::int64_t rows);
    void append(const std::vector<JetCell>& cells);
    // Every row of `batch`, as one at a time would add them (see StoreAppender for doing so
    // on several threads).
    void append(const RowBatch& batch);
    // Row `row` of `from`, a store of the same columns, as it holds it.
    void appendRow(const ColumnStore& from, std::int64_t row);
    // Rows of other stores of the same columns, in the order given, the columns filled on up to
    // `threads` threads at once.
    struct RowsOf {
        std::shared_ptr<const ColumnStore> store;
        std::vector<std::uint32_t> rows;
    };
    void appendRows(const std::vector<RowsOf>& parts, unsigned threads);
    // After the last row: gives back the room the rows did not take.
    void finish();
    void clear();

    // Whether the text of every cell of the column is ASCII: numbers, dates, binary sizes, and
    // text without a byte above 127.
    bool asciiOnly(int column) const {
        const Column& c = columns_[std::size_t(column)];
        return c.kind == JetCell::Kind::Blob || c.arena.ascii;
    }

    // What SQLite would hold for the cell: its kind and value; bytes point into the store.
    JetCell cell(std::int64_t row, int column) const;
    bool isNull(std::int64_t row, int column) const {
        return columns_[std::size_t(column)].nulls[std::size_t(row)];
    }

    // A lookup by value of a whole-number column, for the joins on it.
    void buildIndex(int column);
    bool hasIndex(int column) const {
        const Column& c = columns_[std::size_t(column)];
        return c.rising || !c.heads.empty();
    }
    // The first row whose value is `value` and the next one after `row`, in storage order; -1
    // after the last.
    std::int64_t firstWith(int column, std::int64_t value) const;
    std::int64_t nextWith(int column, std::int64_t row, std::int64_t value) const;

private:
    // Numbers of one width, little or big as the machine keeps them.
    struct Numbers {
        int width = 8;
        bool unsignedByte = false;  // a Byte: 0 to 255
        // Doubles written with few decimals (most imported figures) are kept as 32-bit whole
        // numbers of 10^-scale while that gives back the very same doubles; -1 otherwise.
        int scale = -1;
        std::int64_t largest = 0;  // of the whole numbers' magnitudes
        // Whole numbers that so far count up by one from `first` (numbered rows) take no room.
        bool sequence = false;
        // Yes/No values, while they are all 0 or 1, take a bit each (`counted` of them).
        bool bits = false;
        std::int64_t first = 0;
        std::size_t counted = 0;
        // Writes the numbers counted so far out as any others.
        void endSequence();
        void setType(JetType type);
        // Moves to a finer scale that holds `v` as well; false when there is none.
        bool rescale(double v);
        std::vector<unsigned char> bytes;
        std::int64_t whole(std::size_t row) const;
        double real(std::size_t row) const;
        bool fitsWhole(std::int64_t v) const;
        bool fitsReal(double v) const;
        void pushWhole(std::int64_t v);
        void pushReal(double v);
        // Makes every value 8 bytes wide, for one that does not fit the narrower width.
        void widen(bool real);
        // Makes whole numbers as wide as `v` and every value so far need.
        void widenFor(std::int64_t v);
    };
    // Cell bytes in blocks; a cell lies within one block.
    struct Arena {
        std::vector<std::unique_ptr<char[]>> blocks;
        std::vector<std::size_t> sizes;        // of each block
        std::vector<std::uint32_t> firstRows;  // the first row of each block
        std::vector<std::uint16_t> ends;       // end of each row's bytes in its block
        std::size_t used = 0;                  // of the last block
        bool ascii = true;                     // no byte above 127 so far
        void push(std::string_view bytes, std::size_t row);
        // Gives the last block the size of what it holds.
        void shrinkLast();
        std::string_view at(std::size_t row) const;
    };
    struct Column {
        std::string name;
        JetType type = JetType::Unknown;
        JetCell::Kind kind = JetCell::Kind::Null;
        std::vector<bool> nulls;
        std::int64_t textBytes = 0;  // of textBytes()
        Numbers numbers;
        Arena arena;
        // Indexed, every value above the one before: looked up by halving, without buckets.
        bool rising = false;
        // The index: first row of each hash bucket, then the next row of the same bucket.
        std::vector<std::uint32_t> heads;
        std::vector<std::uint32_t> next;
    };
    friend class StoreAppender;
    void appendCell(Column& column, const JetCell& cell, std::size_t row);
    // Counts in the rows of `batch` the store can still take (all but those beyond the most
    // rows it holds); how many. DamagedData when the batch has other columns.
    std::int64_t takeRows(const RowBatch& batch);
    // Appends the cells of column `column` of the first `rows` rows of `batch`, after those of
    // that column so far; columns apart may be appended on different threads at once.
    void appendColumn(const RowBatch& batch, std::size_t column, std::int64_t rows);

    static constexpr std::uint32_t kNoRow = 0xffffffffu;
    static std::size_t bucketOf(std::int64_t value, std::size_t buckets) {
        return std::size_t((std::uint64_t(value) * 0x9E3779B97F4A7C15ull) >> 20) & (buckets - 1);
    }

    std::vector<Column> columns_;
    std::int64_t rows_ = 0;
};

}  // namespace kestrix
