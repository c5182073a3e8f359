#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kestrix {

struct JetTableInfo;
struct JetCell;
class RowBatch;

// Where the import takes a Jet file's tables and rows from: the file itself, or a reader
// working on it in another process.
class JetRowSource {
public:
    virtual ~JetRowSource() = default;

    // The file's path, UTF-8.
    virtual const std::string& path() const = 0;
    virtual const std::vector<JetTableInfo>& tables() const = 0;

    using BatchHandler = std::function<void(const RowBatch&)>;
    // Calls `handler` with every live row of table `index` in storage order, in batches of
    // consecutive rows.
    virtual void readBatches(std::size_t index, const BatchHandler& handler) = 0;

    // Makes ready, on the calling thread, whatever reading needs, so that readBatches can then
    // run on a thread that ends before the source does (a reader process started by a thread
    // is stopped when that thread ends).
    virtual void prepareReading() {}

    using RowHandler = std::function<void(const std::vector<JetCell>&)>;
    // Calls `handler` for every live row of table `index` in storage order.
    void readRows(std::size_t index, const RowHandler& handler);
};

}  // namespace kestrix
