/*
 * Reads a table in the background and hands it out as a sequence of small column stores, one for
 * each batch of rows. One reader thread numbers the batches and queues them, a few builder threads
 * turn them into stores in whatever order they finish, and next() gives the stores out by number.
 * All of them share one mutex and one condition variable, and the reader pauses when it gets too
 * far ahead of next(). A failure is kept with the number of its batch, so that it surfaces only
 * after the batches before it.
 */
#include "db/TableStream.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "db/ColumnStore.h"
#include "db/DamagedData.h"
#include "db/DbError.h"
#include "db/JetFile.h"
#include "db/ReadingThreads.h"

namespace kestrix {

namespace {

// Thrown from the batch handler to stop the reader when the stream goes away early.
struct Stopped {};

}  // namespace

// `file` must outlive the stream: the reader uses it, and columns_ points into its table list.
TableStream::TableStream(JetRowSource& file, std::size_t index, std::function<void()> gone)
    : gone_(std::move(gone)) {
    const JetTableInfo& table = file.tables().at(index);
    table_ = table.name;
    path_ = file.path();
    columns_ = &table.columns;
    const unsigned builders = std::clamp(readingThreads(), 1u, 4u);
    try {
        for (unsigned b = 0; b < builders; ++b) {
            builders_.emplace_back([this] { build(); });
        }
    } catch (const std::system_error&) {
        // Any one builder is enough to go on, only slower; with none, no batch would ever be
        // built.
        if (builders_.empty()) {
            throw;
        }
    }
    reader_ = std::thread([this, &file, index] { read(file, index); });
}

// The reader sees stop_ when it is next handed a batch, or while it waits for room, so this may
// take as long as one batch's reading. gone_ runs last, when no thread of the stream uses the file
// any more.
TableStream::~TableStream() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
    for (std::thread& t : builders_) {
        t.join();
    }
    if (gone_) {
        gone_();
    }
}

// The error a failure is raised as: damaged rows and a lack of memory name the table.
std::exception_ptr TableStream::named(std::exception_ptr error) const {
    // Rethrown to sort it by type; other errors pass through unchanged.
    try {
        std::rethrow_exception(error);
    } catch (const DamagedData& e) {
        return std::make_exception_ptr(DbError("The table \"" + table_ + "\" of \"" + path_ +
                                               "\" cannot be loaded: " + e.what() + "."));
    } catch (const std::bad_alloc&) {
        return std::make_exception_ptr(DbError("The table \"" + table_ + "\" of \"" + path_ +
                                               "\" cannot be loaded: there is not enough "
                                               "memory."));
    } catch (...) {
        return std::current_exception();
    }
}

void TableStream::read(JetRowSource& file, std::size_t index) {
    std::exception_ptr error;
    try {
        if (columns_->empty()) {
            // A table whose definition cannot be read: the file says why.
            file.readRows(index, [](const std::vector<JetCell>&) {});
        }
        file.readBatches(index, [&](const RowBatch& batch) {
            std::unique_lock lock(mutex_);
            // A few batches ahead, and fewer when they are large (rows of long text).
            changed_.wait(lock, [&] {
                // Batches count as ahead until next() hands them out, built or not. The bytes are
                // checked before this batch is added, so a batch of any size gets in when nothing
                // is ahead.
                return stop_ || (read_ - handed_ < kAhead &&
                                 (read_ == handed_ || bytesAhead_ < kAheadBytes));
            });
            if (stop_) {
                throw Stopped();
            }
            // The batch keeps the buffer it lies in; one that lies in a buffer of the
            // source's own is copied.
            sizes_.push_back(batch.bytes().size());
            bytesAhead_ += sizes_.back();
            if (batch.owner()) {
                batches_.emplace_back(read_++, batch);
            } else {
                RowBatch copy;
                copy.view(std::make_shared<const std::string>(batch.bytes()), columns_->size());
                batches_.emplace_back(read_++, std::move(copy));
            }
            changed_.notify_all();
        });
    } catch (const Stopped&) {
    } catch (...) {
        error = named(std::current_exception());
    }
    const std::lock_guard lock(mutex_);
    // A reading failure is numbered after the batches that did arrive: with 0 to 4 read it waits
    // at 5, while a builder's failure at 3 stays first.
    if (error && (!error_ || read_ <= errorAt_)) {
        error_ = error;
        errorAt_ = read_;
    }
    ended_ = true;
    changed_.notify_all();
}

void TableStream::build() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !batches_.empty() || ended_; });
        // Once the reader has ended, the batches still queued are built before the builders
        // return; a stop drops them.
        if (stop_ || batches_.empty()) {
            return;
        }
        auto [number, batch] = std::move(batches_.front());
        batches_.pop_front();
        lock.unlock();
        std::shared_ptr<ColumnStore> window;
        std::exception_ptr error;
        try {
            window = std::make_shared<ColumnStore>(*columns_);
            window->reserve(std::int64_t(batch.rows()));
            window->append(batch);
            window->finish();
        } catch (...) {
            error = named(std::current_exception());
        }
        // Lets go of the batch's buffer before the lock is taken again.
        batch = RowBatch();
        lock.lock();
        if (error) {
            // Builders finish out of order, so a later failure in time may belong to an earlier
            // batch, which next() reaches first.
            if (!error_ || number < errorAt_) {
                error_ = error;
                errorAt_ = number;
            }
        } else {
            built_.emplace(number, std::move(window));
        }
        changed_.notify_all();
    }
}

// For one caller at a time. The error and the end leave handed_ as it is, so a further call gives
// the same result.
std::shared_ptr<const ColumnStore> TableStream::next() {
    std::unique_lock lock(mutex_);
    const auto at = handed_;
    changed_.wait(lock, [&] {
        return built_.count(at) > 0 || (error_ && errorAt_ == at) || (ended_ && read_ == at);
    });
    const auto found = built_.find(at);
    if (found == built_.end()) {
        // Checked before the end is reported, since a reading failure also sets ended_ with read_
        // equal to `at`.
        if (error_ && errorAt_ == at) {
            std::rethrow_exception(error_);
        }
        return nullptr;
    }
    std::shared_ptr<const ColumnStore> window = std::move(found->second);
    built_.erase(found);
    ++handed_;
    bytesAhead_ -= sizes_.front();
    sizes_.pop_front();
    changed_.notify_all();
    return window;
}

}  // namespace kestrix
