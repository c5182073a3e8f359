#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/JetTable.h"
#include "db/RowStream.h"
#include "export/CsvCells.h"

namespace kestrix {

class ColumnStore;

// Makes the lines of streamed rows on worker threads and hands them on in row order, from the
// thread that adds the rows. A row of a column store is taken as a reference (the store, kept
// alive until its batch's lines are made, and the row's number), so that the statement goes on
// stepping while the cells are made text; batches are sized to about kBatchBytes of lines, and
// only a few more batches than threads are held, so the memory held stays a few megabytes
// whatever the number of rows. A row without a store is made into its line at once, in its
// place. The cells of a batch are read a block of rows at a time, column by column, with their
// text fetched ahead: rows in an order of their own (a sort) do not wait on memory one by one.
class ParallelLines {
public:
    // How the next batch's cells are made, asked as each batch is handed to a thread.
    using ModeOf = std::function<CsvCells::Mode()>;
    // Takes the lines of the next batch in row order, Windows-1252 or UTF-8 (a batch made
    // Windows1252Provisional with a cell that has no Windows-1252 form is made in UTF-8 as a
    // whole); false stops the rows.
    using Take = std::function<bool(std::string_view lines, bool windows1252)>;

    static constexpr std::size_t kBatchBytes = std::size_t(128) << 10;
    static constexpr std::size_t kMaxBatchRows = 8192;

    ParallelLines(CsvWriter::Style style, int columns, ModeOf mode, Take take,
                  int threads = defaultThreads());
    // Stops the threads; batches not handed on are dropped.
    ~ParallelLines();
    ParallelLines(const ParallelLines&) = delete;
    ParallelLines& operator=(const ParallelLines&) = delete;

    // Adds the next row; false once take() said stop. Rethrows what failed on a worker.
    bool add(const StreamedRow& row);
    // Hands on every batch left; false when take() said stop.
    bool finish();

    // As many as the cores, at most 8.
    static int defaultThreads();

private:
    // Rows of one store, up to `end` in the batch.
    struct Part {
        std::shared_ptr<const ColumnStore> store;
        const std::vector<int>* seen = nullptr;  // the row's own list, to tell a new one
        std::vector<int> columns;
        std::size_t end = 0;
    };
    struct Batch {
        std::vector<Part> parts;
        std::vector<std::int64_t> rows;
        CsvCells::Mode mode = CsvCells::Mode::Utf8;
        LineBytes lines;
        bool windows1252 = false;
        bool done = false;
        std::exception_ptr failure;
    };
    // What a thread needs to make lines.
    struct Maker {
        explicit Maker(CsvWriter::Style style) : cells(style) {}
        CsvCells cells;
        std::vector<JetCell> block;
        std::vector<JetType> types;
        std::vector<CsvCells::Mode> modes;
        std::string scratch;
    };

    void submit();
    // Hands finished batches at the head on; waits while more than `keep` are held.
    void deliver(std::size_t keep);
    void work();
    void make(Batch& batch, Maker& maker) const;
    bool makeLines(Batch& batch, Maker& maker, CsvCells::Mode mode) const;
    void addLine(const StreamedRow& row);
    std::unique_ptr<Batch> freshBatch();

    CsvWriter::Style style_;
    int columns_;
    ModeOf mode_;
    Take take_;
    std::size_t maxHeld_;
    std::size_t batchRows_ = 64;  // the first batch's, then by the bytes a row took so far
    std::uint64_t rowsMade_ = 0;
    std::uint64_t bytesMade_ = 0;
    bool stopped_ = false;
    std::unique_ptr<Batch> current_;
    std::unique_ptr<Maker> here_;  // for rows without a store, and when no thread started

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Batch*> waiting_;                 // not started yet, oldest first
    std::deque<std::unique_ptr<Batch>> held_;    // every batch not yet handed on
    std::vector<std::unique_ptr<Batch>> spare_;  // handed on, kept for their buffers
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kestrix
