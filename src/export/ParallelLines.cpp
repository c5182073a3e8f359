/*
 * Turns streamed rows into delimited lines on several threads and hands the text on in row order.
 * add gathers references to stored rows in current_; submit puts a full batch into held_, which
 * keeps the order, and into waiting_, from which a worker takes it and makes its lines. deliver,
 * on the adding thread, gives finished batches at the front of held_ to take_ and recycles them. A
 * row without a store becomes a batch of its own at once. finish has to follow the last add, as it
 * sends the batch still being filled.
 */
#include "export/ParallelLines.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "db/CellText.h"
#include "db/ColumnStore.h"
#include "db/ValueText.h"

namespace kestrix {

namespace {

// Batches held beyond one a thread: enough that the threads never run dry while the head
// batch is still in work.
constexpr std::size_t kHeldBeyondThreads = 2;
// Rows whose cells are read together: their misses overlap, and the block's cells stay in
// the core's own cache until they are written.
constexpr std::size_t kBlockRows = 32;
constexpr int kMaxThreads = 8;

}  // namespace

int ParallelLines::defaultThreads() {
    // hardware_concurrency may return 0 when the count is unknown; the lower bound turns that into
    // 1, and 16 cores give 8 threads.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(kMaxThreads)));
}

ParallelLines::ParallelLines(CsvWriter::Style style, int columns, ModeOf mode, Take take,
                             int threads)
    : style_(style),
      columns_(columns),
      mode_(std::move(mode)),
      take_(std::move(take)),
      maxHeld_(std::size_t(std::max(threads, 1)) + kHeldBeyondThreads),
      current_(std::make_unique<Batch>()) {
    threads_.reserve(std::size_t(std::max(threads, 1)));
    try {
        for (int i = 0; i < std::max(threads, 1); ++i) {
            threads_.emplace_back([this] { work(); });
        }
    } catch (const std::system_error&) {
        // The threads that did start do the work; with none, this thread does.
    }
}

// Does not finish the output: rows still gathered and batches not yet delivered are dropped. The
// workers are joined first because the batches they work on belong to held_.
ParallelLines::~ParallelLines() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

// A recycled batch was emptied by deliver but keeps the room of its buffers.
std::unique_ptr<ParallelLines::Batch> ParallelLines::freshBatch() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) {
        return std::make_unique<Batch>();
    }
    std::unique_ptr<Batch> batch = std::move(spare_.back());
    spare_.pop_back();
    return batch;
}

bool ParallelLines::add(const StreamedRow& row) {
    if (stopped_) {
        return false;
    }
    StoredRowRef ref = row.stored();
    // Without a store there is no reference that a worker could read later, so the cells are
    // written now, while the row is at hand.
    if (!ref.store) {
        addLine(row);
        return !stopped_;
    }
    Batch& batch = *current_;
    // A run of rows with the same store and the same column list shares one part. The lists are
    // compared by address, but the part keeps a copy of the numbers for the worker.
    if (batch.parts.empty() || batch.parts.back().store != ref.store ||
        batch.parts.back().seen != ref.columns) {
        Part part;
        part.store = std::move(ref.store);
        part.seen = ref.columns;
        part.columns = *ref.columns;
        batch.parts.push_back(std::move(part));
    }
    batch.rows.push_back(ref.row);
    // Ends are positions in the whole batch: three rows of one store and then two of another give
    // parts ending at 3 and 5.
    batch.parts.back().end = batch.rows.size();
    if (batch.rows.size() >= batchRows_) {
        submit();
    }
    return !stopped_;
}

void ParallelLines::addLine(const StreamedRow& row) {
    // The rows gathered so far come before this one, so their batch has to enter held_ first.
    if (!current_->rows.empty()) {
        submit();
    }
    if (!here_) {
        here_ = std::make_unique<Maker>(style_);
    }
    Batch& batch = *current_;
    batch.mode = mode_();
    batch.windows1252 = batch.mode != CsvCells::Mode::Utf8;
    for (int c = 0; c < columns_; ++c) {
        // A refused cell restarts the line in UTF-8 from its first cell, so one line never mixes
        // two encodings; windows1252 then tells take_ which one it got.
        if (!here_->cells.append(batch.lines, row.cell(c), c == 0, batch.mode)) {
            batch.lines.clear();
            batch.windows1252 = false;
            for (int u = 0; u < columns_; ++u) {
                here_->cells.append(batch.lines, row.cell(u), u == 0, CsvCells::Mode::Utf8);
            }
            break;
        }
    }
    here_->cells.endLine(batch.lines);
    // The batch never enters waiting_, so no worker touches it and the flag can be set without the
    // lock. It still waits in held_ for the batches before it.
    batch.done = true;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(std::move(current_));
    }
    current_ = freshBatch();
    deliver(maxHeld_);
}

void ParallelLines::submit() {
    std::unique_ptr<Batch> batch = std::move(current_);
    // Asked on the adding thread, once for each batch, so a changed answer applies from the next
    // batch on.
    batch->mode = mode_();
    batch->done = false;
    // The room for the lines is taken here, from this thread's heap, not from one of each
    // worker's: their heaps would each keep some megabytes of room.
    batch->lines.room(kBatchBytes + kBatchBytes / 2);
    Batch* queued = batch.get();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(std::move(batch));
        if (!threads_.empty()) {
            waiting_.push_back(queued);
        }
    }
    if (threads_.empty()) {
        if (!here_) {
            here_ = std::make_unique<Maker>(style_);
        }
        make(*queued, *here_);
        queued->done = true;
    } else {
        queued_.notify_one();
    }
    // current_ was moved away above and has to be filled again before deliver, which can throw a
    // worker's exception.
    current_ = freshBatch();
    deliver(maxHeld_);
}

bool ParallelLines::finish() {
    if (!stopped_ && !current_->rows.empty()) {
        submit();
    }
    // Also runs after a stop: the batches still in work are waited for, but their text is no
    // longer handed on.
    deliver(0);
    return !stopped_;
}

void ParallelLines::deliver(std::size_t keep) {
    for (;;) {
        std::unique_ptr<Batch> head;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (held_.empty()) {
                return;
            }
            Batch* first = held_.front().get();
            // An unfinished head is waited for only when more than `keep` batches are held, which
            // bounds the memory; a finished one is always delivered.
            if (!first->done) {
                if (held_.size() <= keep) {
                    return;
                }
                finished_.wait(lock, [first] { return first->done; });
            }
            head = std::move(held_.front());
            held_.pop_front();
        }
        // A worker's exception comes out here, on the thread that calls add or finish.
        if (head->failure) {
            std::rethrow_exception(head->failure);
        }
        // A line made at once holds one row and no reference.
        rowsMade_ += std::max<std::size_t>(head->rows.size(), 1);
        bytesMade_ += head->lines.size();
        if (rowsMade_ > 0) {
            // Sizes the next batches by the average line so far: 1000 rows that made 50000 bytes
            // give 50 a row, so a batch gets kBatchBytes / 50 rows, held between 16 and
            // kMaxBatchRows.
            const std::uint64_t perRow = std::max<std::uint64_t>(bytesMade_ / rowsMade_, 1);
            batchRows_ =
                std::clamp<std::size_t>(std::size_t(kBatchBytes / perRow), 16, kMaxBatchRows);
        }
        // Called without the lock, so the workers go on while the text is taken. Once it returns
        // false it is not called again.
        if (!stopped_ && !take_(head->lines.view(), head->windows1252)) {
            stopped_ = true;
        }
        head->parts.clear();
        head->rows.clear();
        head->lines.clear();
        head->failure = nullptr;
        head->done = false;
        const std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(head));
    }
}

void ParallelLines::work() {
    std::optional<Maker> maker;
    std::exception_ptr noMaker;
    try {
        maker.emplace(style_);
    } catch (...) {
        // An exception must not leave the thread function, as that would end the program. It is
        // kept and handed to each batch this worker takes, so the adding thread hears of it
        // instead of waiting forever.
        noMaker = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        Batch* batch = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        try {
            if (noMaker) {
                std::rethrow_exception(noMaker);
            }
            make(*batch, *maker);
        } catch (...) {
            batch->failure = std::current_exception();
        }
        // The stores go as soon as their cells are text.
        batch->parts.clear();
        lock.lock();
        batch->done = true;
        // Only the adding thread waits for a batch; woken outside the lock, it need not wait
        // for it again.
        lock.unlock();
        finished_.notify_one();
        lock.lock();
    }
}

void ParallelLines::make(Batch& batch, Maker& maker) const {
    batch.lines.clear();
    // Only the provisional mode makes a second pass: when one cell of the batch does not fit
    // Windows-1252, all its lines are made again in UTF-8, and the cleared flag reports it.
    if (batch.mode != CsvCells::Mode::Windows1252Provisional) {
        makeLines(batch, maker, batch.mode);
        batch.windows1252 = batch.mode == CsvCells::Mode::Windows1252;
        return;
    }
    batch.windows1252 = makeLines(batch, maker, batch.mode);
    if (!batch.windows1252) {
        batch.lines.clear();
        makeLines(batch, maker, CsvCells::Mode::Utf8);
    }
}

// Returns false at the first cell that the mode cannot write, leaving the lines made so far for
// the caller to clear.
bool ParallelLines::makeLines(Batch& batch, Maker& maker, CsvCells::Mode mode) const {
    const auto columns = std::size_t(columns_);
    // Two blocks: the next one's cells are read, and their text fetched, before this one's
    // are written, so that the text has arrived by the time it is written.
    maker.block.resize(2 * columns * kBlockRows);
    maker.types.resize(columns);
    maker.modes.resize(columns);
    std::size_t begin = 0;
    for (const Part& part : batch.parts) {
        const ColumnStore& store = *part.store;
        // Looked up again for each part, since another store may have other types and other
        // columns that are pure ASCII.
        for (std::size_t c = 0; c < columns; ++c) {
            maker.types[c] = store.type(part.columns[c]);
            // Text known to be ASCII is the same bytes in either encoding.
            maker.modes[c] = store.asciiOnly(part.columns[c]) ? CsvCells::Mode::Utf8 : mode;
        }
        const auto read = [&](std::size_t at, JetCell* block) {
            const std::size_t count = std::min(kBlockRows, part.end - at);
            const std::int64_t* rows = batch.rows.data() + at;
            for (std::size_t c = 0; c < columns; ++c) {
                JetCell* cells = block + c * kBlockRows;
                const int column = part.columns[c];
                for (std::size_t i = 0; i < count; ++i) {
                    cells[i] = store.cell(rows[i], column);
                    // The first and the last byte are fetched, which covers a text that crosses
                    // into a second cache line. An empty text has no last byte to ask for.
                    if (cells[i].kind == JetCell::Kind::Text && !cells[i].bytes.empty()) {
                        __builtin_prefetch(cells[i].bytes.data());
                        __builtin_prefetch(cells[i].bytes.data() + cells[i].bytes.size() - 1);
                    }
                }
            }
        };
        JetCell* current = maker.block.data();
        JetCell* next = current + columns * kBlockRows;
        if (begin < part.end) {
            read(begin, current);
        }
        for (std::size_t at = begin; at < part.end; at += kBlockRows) {
            const std::size_t count = std::min(kBlockRows, part.end - at);
            // A part of 70 rows is written in blocks at 0, 32 and 64, the last with 6 rows; the
            // block at 32 is read before the one at 0 is written, and nothing is read ahead of the
            // last.
            if (at + kBlockRows < part.end) {
                read(at + kBlockRows, next);
            }
            for (std::size_t i = 0; i < count; ++i) {
                for (std::size_t c = 0; c < columns; ++c) {
                    // Blocks are stored column by column but written row by row: with 3 columns,
                    // row 5 of column 2 is at 2 * 32 + 5 = 69.
                    const JetCell& cell = current[c * kBlockRows + i];
                    char number[ValueText::kDoubleBufferSize];
                    // A Double straight into the buffer, as cellText would write it.
                    const std::string_view text =
                        cell.kind == JetCell::Kind::Real && maker.types[c] == JetType::Double
                            ? std::string_view(number, ValueText::formatDouble(cell.real, number))
                            : cellText(maker.types[c], cell, maker.scratch);
                    if (!maker.cells.append(batch.lines, text, c == 0, maker.modes[c])) {
                        return false;
                    }
                }
                maker.cells.endLine(batch.lines);
            }
            // The block read ahead becomes the current one without copying a cell, and the written
            // one is free for the next read.
            std::swap(current, next);
        }
        begin = part.end;
    }
    return true;
}

}  // namespace kestrix
