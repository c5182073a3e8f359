#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrix {

class ColumnStore;
class JetRowSource;

// The rows of one table read from the file on a thread of its own, in storage order, batch
// after batch, each batch a small column store of its own (a window of the table) handed out
// a few ahead of the one that takes them. Nothing but the windows not yet let go of is held,
// whatever the table's size. Going away before the last window stops the reading.
class TableStream {
public:
    // Starts reading table `index` of `file`, which nothing else reads until the stream is gone;
    // `gone` runs when it is.
    TableStream(JetRowSource& file, std::size_t index, std::function<void()> gone = {});
    ~TableStream();
    TableStream(const TableStream&) = delete;
    TableStream& operator=(const TableStream&) = delete;

    // The next window (its first row follows the last of the one before), waiting for it; null
    // after the last. Raises what reading raised: DbError naming the table when its rows are
    // damaged, the file's own refusal, or running out of memory.
    std::shared_ptr<const ColumnStore> next();
    // Rows handed out so far, the last window's included.
    std::int64_t rowsHanded() const { return handed_; }

private:
    void read(JetRowSource& file, std::size_t index);

    static constexpr std::size_t kAhead = 3;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<const ColumnStore>> ready_;
    bool ended_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::int64_t handed_ = 0;
    std::function<void()> gone_;
    std::thread thread_;
};

}  // namespace kestrix
