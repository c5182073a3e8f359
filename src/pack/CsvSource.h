#pragma once

#include <memory>
#include <string>

#include "pack/CsvReader.h"

namespace kestrix::pack {

// A CSV input that kestrix-pack reads twice: once to settle the column types, once to write
// the rows. A pipe, FIFO or terminal gives its bytes only once, so on the first read they are
// copied into a scratch file in `scratchFolder`, unlinked at once so that nothing is left
// behind, and read from there.
class CsvSource {
public:
    CsvSource(std::string path, std::string scratchFolder);
    ~CsvSource();
    CsvSource(CsvSource&& other) noexcept;
    CsvSource& operator=(CsvSource&&) = delete;
    CsvSource(const CsvSource&) = delete;
    CsvSource& operator=(const CsvSource&) = delete;

    // A reader from the first byte. Throws PackError when the input is a folder or cannot be
    // opened, read or copied.
    std::unique_ptr<CsvReader> open();
    const std::string& path() const { return path_; }

private:
    void spool();

    std::string path_;
    std::string scratchFolder_;
    int scratch_ = -1;  // descriptor of the copy, once made
};

}  // namespace kestrix::pack
