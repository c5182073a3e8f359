#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/JetTable.h"

namespace kestrix {

// Consecutive rows of one table, column by column, in one flat buffer that the reader process
// hands its parent as it stands: the row count and the column count, then per column its
// counts, and after them per column the kind of each cell (one byte a row), the values of its
// number cells (8 bytes each), the lengths of its text and binary cells (4 bytes each) and
// their bytes, each part starting on an 8-byte boundary.
class RowBatch {
public:
    // Gathers rows, then gives the buffer.
    class Writer {
    public:
        explicit Writer(std::size_t columns) : columns_(columns) {}
        void add(const std::vector<JetCell>& cells);
        std::size_t rows() const { return rows_; }
        // The buffer of the rows added; the writer is empty afterwards, and keeps its room
        // for the next rows.
        std::string finish();

    private:
        struct Column {
            std::string kinds;
            std::string numbers;
            std::string lengths;
            std::string bytes;
        };
        std::vector<Column> columns_;
        std::size_t rows_ = 0;
    };

    // One column of the batch, read in row order with a Cursor.
    struct Column {
        const std::uint8_t* kinds = nullptr;
        const char* numbers = nullptr;
        const char* lengths = nullptr;
        const char* bytes = nullptr;
    };
    // Walks a column's cells in row order.
    class Cursor {
    public:
        explicit Cursor(const Column& column) : c_(column) {}
        JetCell next();

    private:
        Column c_;
        std::size_t row_ = 0;
        std::size_t number_ = 0;
        std::size_t text_ = 0;
        std::size_t byte_ = 0;
    };

    // Reads `size` bytes at `data` (which must outlive the batch) as a batch of `columns`
    // columns; false when they are none: counts that do not add up, a kind that is none, or a
    // part beyond the end.
    bool view(const char* data, std::size_t size, std::size_t columns);

    // The buffer the batch lies in, when it is shared: kept, it keeps the batch valid after
    // its handler returns.
    const std::shared_ptr<const std::string>& owner() const { return owner_; }
    // Reads `buffer` as view() does, the batch sharing it.
    bool view(std::shared_ptr<const std::string> buffer, std::size_t columns);

    std::size_t rows() const { return rows_; }
    std::size_t columnCount() const { return columns_.size(); }
    const Column& column(std::size_t c) const { return columns_[c]; }
    std::string_view bytes() const { return {data_, size_}; }

    // Calls `handler` with every row in turn.
    template <typename Handler>
    void eachRow(Handler&& handler) const {
        std::vector<Cursor> cursors;
        cursors.reserve(columns_.size());
        for (const Column& c : columns_) {
            cursors.emplace_back(c);
        }
        std::vector<JetCell> cells(columns_.size());
        for (std::size_t r = 0; r < rows_; ++r) {
            for (std::size_t c = 0; c < cells.size(); ++c) {
                cells[c] = cursors[c].next();
            }
            handler(cells);
        }
    }

private:
    std::shared_ptr<const std::string> owner_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t rows_ = 0;
    std::vector<Column> columns_;
};

}  // namespace kestrix
