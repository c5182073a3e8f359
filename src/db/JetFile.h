#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/JetRowSource.h"
#include "db/JetTable.h"

namespace kestrix {

// A Jet 3 or Jet 4 file opened read-only through libmdb. Fields are taken from the stored
// row bytes and decoded by type here, so no value passes through libmdb's text forms.
// Every failure raises DbError naming the file; libmdb's own messages are kept off stderr.
class JetFile : public JetRowSource {
public:
    // `path` is UTF-8.
    explicit JetFile(const std::string& path);
    ~JetFile() override;
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    const std::string& path() const override;
    const std::vector<JetTableInfo>& tables() const override;

    // Calls `handler` with every live row of table `index` in storage order, in batches; a
    // row moved to another page is delivered at its original place. The pages are decoded on
    // several threads, a batch of consecutive pages each. A table whose definition cannot be
    // read is listed without columns, and its rows are refused here with DbError.
    void readBatches(std::size_t index, const BatchHandler& handler) override;

    // Decodes on `threads` threads (at least 1) in batches of `pagesPerBatch` data pages (0:
    // chosen by the table's size) from now on.
    void setDecoding(unsigned threads, std::size_t pagesPerBatch);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace kestrix
