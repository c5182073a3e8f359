#include "pack/CsvReader.h"

#include <stdio.h>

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
        stops[static_cast<unsigned char>(b)] = true;
    }
    return stops;
}
constexpr auto kQuotedStops = stopsAt("\"\n");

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
    : path_(name),
      file_(file),
      buffer_(new char[kBufferSize]),
      unquotedStops_(unquotedStopsFor(',')) {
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
      buffer_(new char[size ? size : 1]),
      end_(size),
      eof_(true),
      bytesRead_(size),
      unquotedStops_(unquotedStopsFor(',')) {
    if (size) {
        std::memcpy(buffer_.get(), data, size);
    }
    skipByteOrderMark();
}

std::unique_ptr<CsvReader> CsvReader::fromMemory(const char* data, size_t size,
                                                 const std::string& name) {
    return std::unique_ptr<CsvReader>(new CsvReader(name, data, size));
}

void CsvReader::skipByteOrderMark() {
    if (end_ - pos_ >= 3 && std::memcmp(buffer_.get() + pos_, "\xEF\xBB\xBF", 3) == 0) {
        pos_ += 3;
    }
}

void CsvReader::setSeparator(char separator) {
    separator_ = separator;
    unquotedStops_ = unquotedStopsFor(separator);
}

bool CsvReader::firstLineLooksTabSeparated() const {
    const std::string_view buffered(buffer_.get() + pos_, end_ - pos_);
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

bool CsvReader::fill() {
    if (eof_ || !file_) {
        return false;
    }
    end_ = std::fread(buffer_.get(), 1, kBufferSize, file_);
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
    const auto* s = reinterpret_cast<const unsigned char*>(field.data());
    const size_t n = field.size();
    size_t i = 0;
    // ASCII, the common case, eight bytes at a time.
    for (uint64_t word = 0; i + 8 <= n; i += 8) {
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080u) {
            break;
        }
    }
    while (i < n && s[i] < 0x80) {
        ++i;
    }
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07;
        } else {
            fail(line, "invalid UTF-8 byte 0x" + std::string(1, "0123456789ABCDEF"[c >> 4]) +
                           "0123456789ABCDEF"[c & 15]);
        }
        if (i + len > n) {
            fail(line, "invalid UTF-8: truncated character");
        }
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                fail(line, "invalid UTF-8: bad continuation byte");
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            fail(line, "invalid UTF-8: overlong form or surrogate");
        }
        i += len;
    }
}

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
            const long startLine = line_;
            for (;;) {
                c = get();
                if (c < 0) {
                    fail(startLine, "unterminated quoted field");
                }
                if (c == '"') {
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
                pos_ += appendRun(field, c, buffer_.get() + pos_, buffer_.get() + end_,
                                  kQuotedStops, seen);
            }
            if (c != separator_ && c != '\n' && c != '\r' && c >= 0) {
                fail(line_, "unexpected text after a closing quote");
            }
        } else {
            // Unquoted: up to the next separator or line end; a run of plain bytes is copied at
            // once.
            while (c >= 0 && c != separator_ && c != '\n' && c != '\r') {
                pos_ += appendRun(field, c, buffer_.get() + pos_, buffer_.get() + end_,
                                  unquotedStops_, seen);
                c = get();
            }
        }
        if (seen >= 0x80) {
            checkUtf8(field, line_);
        }
        record.quoted[record.count] = quoted;
        ++record.count;
        if (c == separator_) {
            continue;
        }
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
