/*
 * Spreads the appending of row batches over worker threads by column, so that no two workers share
 * a column. The calling thread takes a batch's rows in the store and queues the batch; each worker
 * goes through the queue in order and appends its own columns. One mutex guards the queue, the
 * progress counts and the first error, and one condition variable signals their changes. Without
 * workers the calling thread appends the columns itself.
 */
#include "db/StoreAppender.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "db/ColumnStore.h"
#include "db/DamagedData.h"

namespace kestrix {

namespace {

// Batches queued at most: enough to keep every thread busy, few enough to hold little.
constexpr std::size_t kMostQueued = 8;

// What appending a cell of `type` costs, roughly, for sharing the columns out.
int costOf(JetType type) {
    switch (type) {
        case JetType::Text:
        case JetType::Memo:
            return 3;
        case JetType::Double:
        case JetType::DateTime:
        case JetType::Single:
            return 2;
        default:
            return 1;
    }
}

}  // namespace

StoreAppender::StoreAppender(ColumnStore& store, unsigned threads) : store_(store) {
    const auto count = std::size_t(store.columnCount());
    // No more threads than columns, so that none is left without work; a store with no columns
    // gets no threads.
    threads = unsigned(std::min<std::size_t>(threads, count));
    if (threads == 0) {
        return;
    }
    // The costliest columns first, each to the thread with the least so far.
    std::vector<std::size_t> order(count);
    for (std::size_t c = 0; c < count; ++c) {
        order[c] = c;
    }
    std::stable_sort(order.begin(), order.end(), [&store](std::size_t a, std::size_t b) {
        return costOf(store.type(int(a))) > costOf(store.type(int(b)));
    });
    columns_.resize(threads);
    std::vector<int> load(threads, 0);
    for (const std::size_t c : order) {
        // Ties go to the lower thread. Costs 3, 2, 1, 1 on two threads: 3 goes to the first, 2 and
        // 1 to the second, and at 3 each the last 1 goes to the first, giving loads 4 and 3.
        const auto least = std::size_t(std::min_element(load.begin(), load.end()) - load.begin());
        columns_[least].push_back(c);
        load[least] += costOf(store.type(int(c)));
    }
    // Sized before the first thread starts, since serve() reads its count at once, and columns_
    // without the lock.
    done_.assign(threads, 0);
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            threads_.emplace_back([this, t] { serve(t); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads_.size() < columns_.size()) {
        // Not every thread started: the columns go back to the calling thread.
        {
            // A missing thread's count would stay 0 and no batch would ever leave the queue, so
            // the threads that did start are ended.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
        threads_.clear();
        columns_.clear();
        done_.clear();
        stop_ = false;
    }
}

StoreAppender::~StoreAppender() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

// Called with mutex_ held. The error stays set, so later waits in append() and finish() raise it
// again.
void StoreAppender::raiseError() {
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void StoreAppender::append(const RowBatch& batch) {
    const std::int64_t taken = store_.takeRows(batch);
    if (threads_.empty()) {
        for (std::size_t c = 0; c < std::size_t(store_.columnCount()); ++c) {
            store_.appendColumn(batch, c, taken);
        }
    } else {
        RowBatch kept = batch;
        if (!kept.owner()) {
            kept.view(std::make_shared<const std::string>(batch.bytes()), batch.columnCount());
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return error_ || queue_.size() < kMostQueued; });
        raiseError();
        queue_.push_back(std::move(kept));
        changed_.notify_all();
    }
    if (taken < std::int64_t(batch.rows())) {
        throw DamagedData("the table has too many rows");
    }
}

void StoreAppender::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return error_ || queue_.empty(); });
    raiseError();
}

void StoreAppender::serve(std::size_t worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || done_[worker] < first_ + queue_.size(); });
        if (stop_) {
            return;
        }
        // Batch numbers run on while the queue shrinks: with first_ 5 and 7 batches done, the next
        // lies at index 2.
        const RowBatch batch = queue_[done_[worker] - first_];
        lock.unlock();
        std::exception_ptr error;
        try {
            for (const std::size_t c : columns_[worker]) {
                store_.appendColumn(batch, c, std::int64_t(batch.rows()));
            }
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !error_) {
            error_ = error;
        }
        // Counted after a failure too, so that the queue goes on draining.
        ++done_[worker];
        // A batch every thread has appended leaves the queue.
        while (!queue_.empty() && *std::min_element(done_.begin(), done_.end()) > first_) {
            queue_.pop_front();
            ++first_;
        }
        changed_.notify_all();
    }
}

}  // namespace kestrix
