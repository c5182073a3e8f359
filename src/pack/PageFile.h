#pragma once

#include <cstdint>
#include <string>

namespace kestrix::pack {

// The pages of a database file being written: allocation by number and writes at any page.
// Owns the file descriptor.
class PageFile {
public:
    static constexpr uint32_t kPageSize = 4096;
    // Access refuses files over 2 GB.
    static constexpr uint64_t kMaxBytes = uint64_t(2) << 30;

    explicit PageFile(const std::string& path);  // creates or truncates
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Reserves `count` consecutive pages and returns the first one's number.
    uint32_t allocate(uint32_t count = 1);
    uint32_t pageCount() const { return pages_; }
    void write(uint32_t page, const uint8_t* data, uint32_t count = 1);
    // Flushes to disk and closes; errors become PackError.
    void close();

private:
    std::string path_;
    int fd_ = -1;
    uint32_t pages_ = 0;
};

}  // namespace kestrix::pack
