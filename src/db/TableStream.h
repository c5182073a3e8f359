#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "db/RowBatch.h"

namespace kestrix {

class ColumnStore;
class JetRowSource;

// The rows of one table read from the file on a thread of its own, in storage order, batch
// after batch, each batch made a small column store of its own (a window of the table) on a
// few threads and handed out in order, a few ahead of the one that takes them. Nothing but the
// windows not yet let go of is held, whatever the table's size. Going away before the last
// window stops the reading.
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

private:
    void read(JetRowSource& file, std::size_t index);
    void build();
    std::exception_ptr named(std::exception_ptr error) const;

    // Batches read but not yet handed out, at most.
    static constexpr std::uint64_t kAhead = 4;
    static constexpr std::size_t kAheadBytes = std::size_t(4) << 20;
    std::string table_;
    std::string path_;
    const std::vector<JetColumn>* columns_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::uint64_t, RowBatch>> batches_;  // to be made windows
    std::map<std::uint64_t, std::shared_ptr<const ColumnStore>> built_;
    std::uint64_t read_ = 0;         // batches read
    std::uint64_t handed_ = 0;       // windows handed out
    std::deque<std::size_t> sizes_;  // of the batches read and not handed out, in order
    std::size_t bytesAhead_ = 0;
    bool ended_ = false;  // the reading
    bool stop_ = false;
    // The first failure, and the number of the batch before which it happened.
    std::exception_ptr error_;
    std::uint64_t errorAt_ = 0;
    std::function<void()> gone_;
    std::vector<std::thread> builders_;
    std::thread reader_;
};

}  // namespace kestrix
