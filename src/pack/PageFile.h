#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix::pack {

// The pages of a database file being written: allocation by number and writes at any page.
// Writes to consecutive pages are gathered into blocks of up to `blockPages` pages, each
// written with one system call, so a table's pages do not cost a call each. The file holds
// exactly what the writes in their order give; a write elsewhere, and close(), send the block
// out first. Owns the file descriptor.
class PageFile {
public:
    static constexpr uint32_t kPageSize = 4096;
    // Access refuses files over 2 GB.
    static constexpr uint64_t kMaxBytes = uint64_t(2) << 30;
    // 1 MiB a system call.
    static constexpr uint32_t kBlockPages = 256;

    // Creates or truncates. `blockPages` 1 writes every page as it comes.
    explicit PageFile(const std::string& path, uint32_t blockPages = kBlockPages);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Reserves `count` consecutive pages and returns the first one's number.
    uint32_t allocate(uint32_t count = 1);
    uint32_t pageCount() const { return pages_; }
    void write(uint32_t page, const uint8_t* data, uint32_t count = 1);
    // Writes the gathered block, flushes to disk and closes; errors become PackError.
    void close();

private:
    void writeOut(uint32_t page, const uint8_t* data, uint32_t count);
    void flushBlock();

    std::string path_;
    int fd_ = -1;
    uint32_t pages_ = 0;
    uint32_t blockPages_;
    // Pages blockFirst_ onwards, not yet written to the file.
    std::vector<uint8_t> block_;
    uint32_t blockFirst_ = 0;
    uint32_t blockCount_ = 0;
};

}  // namespace kestrix::pack
