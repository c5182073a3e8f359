#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::pack {

// A run of whole records cut from a CSV file (CsvReader::nextBlock), so that several threads
// can each read one: its bytes and the line on which it starts (1-based). `bytes` may hold more
// than `size`: a block is filled again without clearing.
struct CsvBlock {
    std::vector<char> bytes;
    size_t size = 0;
    long firstLine = 1;
};

// One record of a block: its fields point into the block's bytes, or, for a field with doubled
// quotes, into the parser's copy of it (valid until the next record).
struct CsvFields {
    std::vector<std::string_view> fields;
    std::vector<char> quoted;  // per field: was it written in double quotes
    long line = 0;
    size_t count = 0;  // fields in use; the vectors keep their capacity between records
    size_t size() const { return count; }
};

// Where the whole records in `data` end, read by CsvReader's rules: `end` is the end of the last
// one that `data` holds to its end (at the end of the file, `atEnd`, the last one ends there
// without a line break) and `lines` the lines they take. `unsure` from a record on that the scan
// cannot cut as CsvReader would (a quote within an unquoted field, text after a closing quote,
// an unterminated quote, too many fields): the records up to `end` are whole, and what follows
// is for CsvReader itself to read. The separator is no quote or line end.
struct CsvScan {
    size_t end = 0;
    long lines = 0;
    bool unsure = false;
};
CsvScan scanRecords(const char* data, size_t size, bool atEnd, char separator);

// Reads the records of a block by CsvReader's rules. next() gives false at the end and at
// anything CsvReader would refuse, which failed() then tells: CsvReader reads such a block again
// for its message.
class CsvBlockParser {
public:
    CsvBlockParser(const CsvBlock& block, char separator);
    bool next(CsvFields& record);
    bool failed() const { return failed_; }

private:
    bool fail();

    const char* data_;
    size_t size_;
    size_t pos_ = 0;
    long line_;
    int separator_;               // compared with bytes as CsvReader compares them
    std::array<bool, 256> ends_;  // the bytes that can end an unquoted field
    bool failed_ = false;
    // The fields of this record with doubled quotes, undone: which field, where in undone_.
    struct Undone {
        size_t field;
        size_t offset;
        size_t size;
    };
    std::string undone_;
    std::vector<Undone> undoneFields_;
};

// What is wrong with UTF-8 text, as CsvReader says it, or nothing for valid text (no overlong
// forms, surrogates or code points past U+10FFFF).
std::optional<std::string> utf8Problem(const char* data, size_t size);

}  // namespace kestrix::pack
