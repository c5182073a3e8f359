#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/CsvBlock.h"
#include "pack/InputPass.h"

namespace kestrix::pack {

// One record of a CSV file: its fields and the line on which it starts (1-based).
struct CsvRecord {
    std::vector<std::string> fields;
    std::vector<char> quoted;  // per field: was it written in double quotes
    long line = 0;
    size_t size() const { return count; }
    size_t count = 0;  // fields in use; the vectors keep their capacity between records
};

// Streams the records of an RFC 4180 file: UTF-8 (a leading byte-order mark is skipped), commas
// (or another separator, such as a tab), CRLF or LF, quoted fields holding commas, doubled quotes
// and line breaks. Throws PackError naming the file and line on an unterminated quote, text after a
// closing quote, invalid UTF-8 or a record of more than kMaxFields fields.
class CsvReader {
public:
    // As many columns as a table can have.
    static constexpr size_t kMaxFields = 255;

    explicit CsvReader(const std::string& path);
    // Reads an open file from its current position and closes it; `name` stands for the file
    // in messages.
    CsvReader(std::FILE* file, const std::string& name);
    // Reads bytes held in memory; `name` stands for the file in messages.
    static std::unique_ptr<CsvReader> fromMemory(const char* data, size_t size,
                                                 const std::string& name);
    // Reads the records of a block as they were read in the file: from its first line, with
    // `separator`, no byte-order mark taken off.
    static std::unique_ptr<CsvReader> ofBlock(const CsvBlock& block, const std::string& name,
                                              char separator);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The byte between fields from here on: a comma unless set otherwise.
    void setSeparator(char separator);
    // The first line, as far as it was read in, holds a tab and no comma: a tab-separated file.
    bool firstLineLooksTabSeparated() const;

    // Reads the next record; false at the end of the file.
    bool next(CsvRecord& record);
    // What nextBlock did.
    enum class BlockStep {
        Block,   // took whole records into the block
        Record,  // took nothing: the next record is one for next() to read (or to refuse)
        End,     // the file is read to its end
    };
    // Takes the next whole records, about `target` bytes of them (more for one longer record),
    // into `block`, for CsvBlockParser.
    BlockStep nextBlock(CsvBlock& block, size_t target);
    // The bytes of the file read as records so far.
    uint64_t offset() const { return bytesRead_ - (end_ - pos_); }
    const std::string& path() const { return path_; }
    // The bytes taken from the file so far (all of them once next() returned false).
    uint64_t bytesRead() const { return bytesRead_; }
    // The identity of the file read now; nothing for bytes held in memory.
    std::optional<FileIdentity> identity() const;

private:
    CsvReader(const std::string& name, const char* data, size_t size);
    void skipByteOrderMark();
    int get();  // next byte or -1
    int peek();
    bool fill();
    [[noreturn]] void fail(long line, const std::string& what) const;
    void checkUtf8(const std::string& field, long line) const;

    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    long line_ = 1;
    uint64_t bytesRead_ = 0;
    char separator_ = ',';
    std::array<bool, 256> unquotedStops_{};
};

}  // namespace kestrix::pack
