/*
 * Turns the bytes of a file or of memory into CSV records, either one by one with quoting undone,
 * or as raw runs of whole records to be parsed elsewhere. Both ways consume the same window of the
 * buffer, from pos_ up to end_, and advance the same line count, so a caller can switch between
 * them at any record. Reading byte by byte refills the window once it is used up; taking a block
 * reads past it straight from the file and puts the unused tail back. The separator has to be set
 * before the first record is read.
 */
#include "pack/CsvReader.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "pack/PackError.h"

namespace kestrix::pack {

namespace {

constexpr size_t kBufferSize = 1 << 20;

// The bytes that end a run of plain bytes, as a table indexed by byte.
constexpr std::array<bool, 256> stopsAt(std::string_view bytes) {
    std::array<bool, 256> stops{};
    for (const char b : bytes) {
        // The cast matters where char is signed: a byte such as 0xC3 would otherwise be a negative
        // index.
        stops[static_cast<unsigned char>(b)] = true;
    }
    return stops;
}
// Inside quotes a separator or a carriage return is plain text; a line feed stops the run only so
// that next() can count the line.
constexpr auto kQuotedStops = stopsAt("\"\n");

// A quote stops a run but not the field: next() takes it as the first byte of the following run,
// so a"b stays as written.
std::array<bool, 256> unquotedStopsFor(char separator) {
    std::array<bool, 256> stops = stopsAt("\n\r\"");
    stops[static_cast<unsigned char>(separator)] = true;
    return stops;
}

// Appends the byte `c`, then the run from `b` up to the first stop byte or `e`, at once;
// returns the run's length. Every byte is or-ed into `seen`: a clear high bit tells ASCII.
size_t appendRun(std::string& field, int c, const char* b, const char* e,
                 const std::array<bool, 256>& stops, unsigned& seen) {
    field.push_back(static_cast<char>(c));
    unsigned bits = unsigned(c);
    const char* p = b;
    // The run also stops at the end of the buffer. The caller's next get() refills it and the
    // field goes on with another run, so a field may span several fills.
    for (; p < e && !stops[static_cast<unsigned char>(*p)]; ++p) {
        bits |= static_cast<unsigned char>(*p);
    }
    seen |= bits;
    const size_t run = size_t(p - b);
    field.append(b, run);
    return run;
}

}  // namespace

namespace {

std::FILE* openForReading(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        throw PackError::io(path + ": cannot open for reading: " + std::strerror(errno));
    }
    return file;
}

}  // namespace

CsvReader::CsvReader(const std::string& path) : CsvReader(openForReading(path), path) {}

CsvReader::CsvReader(std::FILE* file, const std::string& name)
    : path_(name), file_(file), buffer_(kBufferSize), unquotedStops_(unquotedStopsFor(',')) {
    // The destructor does not run for an object whose constructor throws, so the file is closed
    // here. The first fill has to come before the byte-order mark is looked for, as that check
    // sees only buffered bytes.
    try {
        fill();
    } catch (...) {
        std::fclose(file_);
        throw;
    }
    skipByteOrderMark();
}

CsvReader::CsvReader(const std::string& name, const char* data, size_t size)
    : path_(name),
      buffer_(size ? size : 1),
      end_(size),
      eof_(true),
      bytesRead_(size),
      unquotedStops_(unquotedStopsFor(',')) {
    if (size) {
        std::memcpy(buffer_.data(), data, size);
    }
    skipByteOrderMark();
}

std::unique_ptr<CsvReader> CsvReader::ofBlock(const CsvBlock& block, const std::string& name,
                                              char separator) {
    // Built with size 0 so that the constructor finds no bytes to take for a byte-order mark; the
    // block's bytes are put in afterwards. offset() then counts from the start of the block, while
    // line numbers are those of the file.
    std::unique_ptr<CsvReader> reader(new CsvReader(name, block.bytes.data(), 0));
    reader->buffer_.assign(block.bytes.data(), block.bytes.data() + block.size);
    reader->end_ = block.size;
    reader->bytesRead_ = block.size;
    reader->line_ = block.firstLine;
    reader->setSeparator(separator);
    return reader;
}

std::unique_ptr<CsvReader> CsvReader::fromMemory(const char* data, size_t size,
                                                 const std::string& name) {
    return std::unique_ptr<CsvReader>(new CsvReader(name, data, size));
}

void CsvReader::skipByteOrderMark() {
    if (end_ - pos_ >= 3 && std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0) {
        pos_ += 3;
    }
}

void CsvReader::setSeparator(char separator) {
    separator_ = separator;
    // Has to change together with separator_: with the comma's table still in place, a run would
    // carry on over a tab and join two fields.
    unquotedStops_ = unquotedStopsFor(separator);
}

bool CsvReader::firstLineLooksTabSeparated() const {
    // Consumes nothing, but starts at pos_, so it sees the first line only before any record is
    // read. Quotes are not interpreted: a comma inside a quoted name counts too.
    const std::string_view buffered(buffer_.data() + pos_, end_ - pos_);
    const std::string_view line = buffered.substr(0, buffered.find('\n'));
    return line.find('\t') != std::string_view::npos && line.find(',') == std::string_view::npos;
}

CsvReader::~CsvReader() {
    if (file_) {
        std::fclose(file_);
    }
}

std::optional<FileIdentity> CsvReader::identity() const {
    return file_ ? FileIdentity::of(::fileno(file_)) : std::nullopt;
}

// Overwrites the buffer from its start, so it may be called only when pos_ has reached end_. An
// error is looked for only when no byte came; bytes delivered before it are parsed first.
bool CsvReader::fill() {
    if (eof_ || !file_) {
        return false;
    }
    end_ = std::fread(buffer_.data(), 1, kBufferSize, file_);
    pos_ = 0;
    bytesRead_ += end_;
    if (end_ == 0) {
        if (std::ferror(file_)) {
            throw PackError::io(path_ + ": read failed: " + std::strerror(errno));
        }
        eof_ = true;
        return false;
    }
    return true;
}

int CsvReader::get() {
    if (pos_ == end_ && !fill()) {
        return -1;
    }
    // Unsigned, so that the byte 0xFF comes out as 255 and not as the -1 that marks the end.
    return static_cast<unsigned char>(buffer_[pos_++]);
}

int CsvReader::peek() {
    if (pos_ == end_ && !fill()) {
        return -1;
    }
    return static_cast<unsigned char>(buffer_[pos_]);
}

void CsvReader::fail(long line, const std::string& what) const {
    throw PackError::input(path_ + ": line " + std::to_string(line) + ": " + what);
}

void CsvReader::checkUtf8(const std::string& field, long line) const {
    if (const auto problem = utf8Problem(field.data(), field.size())) {
        fail(line, *problem);
    }
}

CsvReader::BlockStep CsvReader::nextBlock(CsvBlock& block, size_t target) {
    // A quote or a line end between fields is read only record by record.
    if (separator_ == '"' || separator_ == '\n' || separator_ == '\r') {
        return BlockStep::Record;
    }
    // At least 1, since doubling 0 for a long record would never get further.
    size_t want = std::max<size_t>(target, 1);
    block.size = 0;
    block.firstLine = line_;
    bool fromFile = false;  // whether bytes came from the file, past the buffer
    CsvScan scan;
    for (;;) {
        if (block.bytes.size() < want) {
            block.bytes.resize(want);
        }
        // What is buffered first, then straight from the file.
        const size_t buffered = std::min(end_ - pos_, want - block.size);
        std::memcpy(block.bytes.data() + block.size, buffer_.data() + pos_, buffered);
        pos_ += buffered;
        block.size += buffered;
        // Reads directly into the block once the buffer is empty. It goes on until the block is
        // full or a read gives nothing, which is what sets eof_.
        while (pos_ == end_ && file_ && !eof_ && block.size < want) {
            const size_t n =
                std::fread(block.bytes.data() + block.size, 1, want - block.size, file_);
            bytesRead_ += n;
            block.size += n;
            fromFile = fromFile || n > 0;
            if (n == 0) {
                if (std::ferror(file_)) {
                    throw PackError::io(path_ + ": read failed: " + std::strerror(errno));
                }
                eof_ = true;
            }
        }
        // A file that ends exactly where the block is full is not known to be at its end yet. If
        // its only record lacks a line break, the next, doubled round finds that out.
        const bool atEnd = pos_ == end_ && (eof_ || !file_);
        scan = scanRecords(block.bytes.data(), block.size, atEnd, separator_);
        if (scan.end > 0 || scan.unsure || atEnd) {
            break;
        }
        // One record longer than the block: read on.
        want *= 2;
    }
    // What follows the whole records stays for the next block or next(): still in the buffer,
    // or put back there once the buffer is used up.
    const size_t rest = block.size - scan.end;
    // With bytes from the buffer alone, stepping back is enough: 1000 taken and 950 whole moves
    // pos_ back by 50. Otherwise the buffer was used up and the 50 bytes become its new content.
    // Either way offset() ends up just after the last whole record.
    if (!fromFile) {
        pos_ -= rest;
    } else {
        // Grows for a long unfinished record and does not shrink, as fill() counts on room for
        // kBufferSize bytes.
        if (buffer_.size() < rest) {
            buffer_.resize(rest);
        }
        std::memcpy(buffer_.data(), block.bytes.data() + scan.end, rest);
        pos_ = 0;
        end_ = rest;
    }
    block.size = scan.end;
    line_ += scan.lines;
    if (scan.end > 0) {
        return BlockStep::Block;
    }
    // The end is reported only when nothing is left over; remaining bytes go to next(), which
    // reads or refuses them.
    return scan.unsure || rest > 0 ? BlockStep::Record : BlockStep::End;
}

// Reads field by field; c ends up as the byte that closed the field and decides whether another
// follows. Thus "a," at the end of the file gives two fields, the second empty, and an empty line
// gives one empty field.
bool CsvReader::next(CsvRecord& record) {
    record.count = 0;
    record.line = line_;
    int c = peek();
    if (c < 0) {
        return false;
    }
    for (;;) {
        if (record.count == kMaxFields) {
            // Stop here: a line of millions of fields would otherwise hold them all in memory.
            fail(record.line, "more than " + std::to_string(kMaxFields) +
                                  " fields; a table can have at most " +
                                  std::to_string(kMaxFields) + " columns");
        }
        if (record.fields.size() == record.count) {
            record.fields.emplace_back();
            record.quoted.push_back(0);
        }
        std::string& field = record.fields[record.count];
        field.clear();
        bool quoted = false;
        unsigned seen = 0;  // every byte of the field or-ed: ASCII when below 0x80
        c = get();
        if (c == '"') {
            quoted = true;
            // Kept because line_ has moved on to the end of the file by the time a missing closing
            // quote is noticed.
            const long startLine = line_;
            for (;;) {
                c = get();
                if (c < 0) {
                    fail(startLine, "unterminated quoted field");
                }
                if (c == '"') {
                    // Two quotes in a row stand for one, so "a""b" gives a"b. After a single one
                    // the field is closed and c becomes the byte behind it, which must be a
                    // separator, a line end or the end of the input.
                    if (peek() == '"') {
                        get();
                        field.push_back('"');
                        continue;
                    }
                    c = get();
                    break;
                }
                if (c == '\n') {
                    ++line_;
                }
                // The run up to the next quote or line break.
                pos_ += appendRun(field, c, buffer_.data() + pos_, buffer_.data() + end_,
                                  kQuotedStops, seen);
            }
            if (c != separator_ && c != '\n' && c != '\r' && c >= 0) {
                fail(line_, "unexpected text after a closing quote");
            }
        } else {
            // Unquoted: up to the next separator or line end; a run of plain bytes is copied at
            // once.
            while (c >= 0 && c != separator_ && c != '\n' && c != '\r') {
                pos_ += appendRun(field, c, buffer_.data() + pos_, buffer_.data() + end_,
                                  unquotedStops_, seen);
                c = get();
            }
        }
        // Pure ASCII needs no check. line_ has not yet passed the record's line end, so a message
        // names the line on which the field ends.
        if (seen >= 0x80) {
            checkUtf8(field, line_);
        }
        record.quoted[record.count] = quoted;
        ++record.count;
        if (c == separator_) {
            continue;
        }
        // CRLF counts as one line end, and a carriage return alone ends the record as well.
        if (c == '\r') {
            if (peek() == '\n') {
                get();
            }
            ++line_;
        } else if (c == '\n') {
            ++line_;
        }
        return true;
    }
}

}  // namespace kestrix::pack
