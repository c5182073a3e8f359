#include "db/TableStream.h"

#include <new>

#include "db/ColumnStore.h"
#include "db/DamagedData.h"
#include "db/DbError.h"
#include "db/JetFile.h"
#include "db/RowBatch.h"

namespace kestrix {

namespace {

// Thrown from the batch handler to stop the reader when the stream goes away early.
struct Stopped {};

}  // namespace

TableStream::TableStream(JetRowSource& file, std::size_t index, std::function<void()> gone)
    : gone_(std::move(gone)) {
    thread_ = std::thread([this, &file, index] { read(file, index); });
}

TableStream::~TableStream() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (gone_) {
        gone_();
    }
}

void TableStream::read(JetRowSource& file, std::size_t index) {
    const JetTableInfo& table = file.tables().at(index);
    try {
        if (table.columns.empty()) {
            // A table whose definition cannot be read: the file says why.
            file.readRows(index, [](const std::vector<JetCell>&) {});
        }
        file.readBatches(index, [&](const RowBatch& batch) {
            auto window = std::make_shared<ColumnStore>(table.columns);
            window->reserve(std::int64_t(batch.rows()));
            window->append(batch);
            window->finish();
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || ready_.size() < kAhead; });
            if (stop_) {
                throw Stopped();
            }
            ready_.push_back(std::move(window));
            changed_.notify_all();
        });
    } catch (const Stopped&) {
    } catch (const DamagedData& e) {
        error_ =
            std::make_exception_ptr(DbError("The table \"" + table.name + "\" of \"" + file.path() +
                                            "\" cannot be loaded: " + e.what() + "."));
    } catch (const std::bad_alloc&) {
        error_ =
            std::make_exception_ptr(DbError("The table \"" + table.name + "\" of \"" + file.path() +
                                            "\" cannot be loaded: there is not enough "
                                            "memory."));
    } catch (...) {
        error_ = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

std::shared_ptr<const ColumnStore> TableStream::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
    if (ready_.empty()) {
        if (error_) {
            std::rethrow_exception(error_);
        }
        return nullptr;
    }
    std::shared_ptr<const ColumnStore> window = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    handed_ += window->rowCount();
    return window;
}

}  // namespace kestrix
