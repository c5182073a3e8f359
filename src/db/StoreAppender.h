#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "db/RowBatch.h"

namespace kestrix {

class ColumnStore;

// Appends batches of rows to a column store on threads of its own, each keeping to some of
// the columns, while the caller goes on to take the next batch. The store holds every row
// once finish() returns; until then it is the appender's alone. Going away before that
// stops the threads, and the store is to be cleared.
class StoreAppender {
public:
    // `threads` of its own; with none, append() itself appends.
    StoreAppender(ColumnStore& store, unsigned threads);
    ~StoreAppender();
    StoreAppender(const StoreAppender&) = delete;
    StoreAppender& operator=(const StoreAppender&) = delete;

    // Queues `batch` (kept by its owner, or copied), waiting while many are queued; raises
    // what appending an earlier batch raised.
    void append(const RowBatch& batch);
    // Waits until every batch is in the store; raises what appending one raised.
    void finish();

private:
    void serve(std::size_t worker);
    void raiseError();

    ColumnStore& store_;
    std::vector<std::vector<std::size_t>> columns_;  // of each thread
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<RowBatch> queue_;
    std::size_t first_ = 0;          // the number of the batch at the queue's front
    std::vector<std::size_t> done_;  // batches each thread has appended
    std::exception_ptr error_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kestrix
