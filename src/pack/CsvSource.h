#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pack/CsvReader.h"

namespace kestrix::pack {

// A CSV input that kestrix-pack reads twice: once to settle the column types, once to write
// the rows. A pipe, FIFO or terminal gives its bytes only once, so on the first read they are
// copied into a scratch file in `scratchFolder`, unlinked at once so that nothing is left
// behind, and read from there.
//
// Fields are separated by `separator` when it is given; otherwise by tabs in a file named .tsv or
// .txt or whose first line holds a tab and no comma, and by commas in any other.
class CsvSource {
public:
    CsvSource(std::string path, std::string scratchFolder,
              std::optional<char> separator = std::nullopt);
    ~CsvSource();
    CsvSource(CsvSource&& other) noexcept;
    CsvSource& operator=(CsvSource&&) = delete;
    CsvSource(const CsvSource&) = delete;
    CsvSource& operator=(const CsvSource&) = delete;

    // A reader from the first byte. Throws PackError when the input is a folder or cannot be
    // opened, read or copied.
    std::unique_ptr<CsvReader> open();
    const std::string& path() const { return path_; }
    // The separator the readers use, settled by the first open().
    std::optional<char> separator() const { return separator_; }
    // Whether the name alone makes a file tab-separated: it ends in .tsv or .txt.
    static bool namedTabSeparated(const std::string& path);

private:
    std::unique_ptr<CsvReader> openReader();
    void spool();

    std::string path_;
    std::string scratchFolder_;
    std::optional<char> separator_;
    int scratch_ = -1;  // descriptor of the copy, once made
};

}  // namespace kestrix::pack
