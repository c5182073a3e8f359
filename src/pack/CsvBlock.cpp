#include "pack/CsvBlock.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "pack/CsvReader.h"

namespace kestrix::pack {

namespace {

// The bytes that can end an unquoted field: the separator and the line ends.
std::array<bool, 256> fieldEnds(char separator) {
    std::array<bool, 256> ends{};
    ends[static_cast<unsigned char>(separator)] = true;
    ends['\n'] = true;
    ends['\r'] = true;
    return ends;
}

// The line breaks in [from, to).
long lineBreaks(const char* from, const char* to) {
    long n = 0;
    while (from < to) {
        const void* at = std::memchr(from, '\n', size_t(to - from));
        if (!at) {
            break;
        }
        ++n;
        from = static_cast<const char*>(at) + 1;
    }
    return n;
}

bool ascii(const char* data, size_t size) {
    size_t i = 0;
    for (uint64_t word = 0; i + 8 <= size; i += 8) {
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080u) {
            return false;
        }
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

CsvScan scanRecords(const char* d, size_t n, bool atEnd, char separator) {
    // The same steps as CsvReader::next, without keeping the fields.
    const std::array<bool, 256> ends = fieldEnds(separator);
    const int sep = separator;
    CsvScan scan;
    size_t p = 0;
    while (p < n) {
        long lines = 0;
        for (size_t fields = 0;; ++fields) {
            if (fields == CsvReader::kMaxFields) {
                scan.unsure = true;
                return scan;
            }
            int c = -1;
            if (p < n && d[p] == '"') {
                ++p;
                for (;;) {
                    const void* q = std::memchr(d + p, '"', n - p);
                    if (!q) {
                        scan.unsure = atEnd;
                        return scan;
                    }
                    const char* close = static_cast<const char*>(q);
                    lines += lineBreaks(d + p, close);
                    p = size_t(close - d) + 1;
                    if (p == n) {
                        if (!atEnd) {
                            return scan;
                        }
                        c = -1;
                        break;
                    }
                    if (d[p] == '"') {
                        ++p;
                        continue;
                    }
                    c = static_cast<unsigned char>(d[p++]);
                    break;
                }
                if (c >= 0 && c != sep && c != '\n' && c != '\r') {
                    scan.unsure = true;
                    return scan;
                }
            } else {
                for (;;) {
                    while (p < n && !ends[static_cast<unsigned char>(d[p])]) {
                        ++p;
                    }
                    if (p == n) {
                        if (!atEnd) {
                            return scan;
                        }
                        c = -1;
                        break;
                    }
                    c = static_cast<unsigned char>(d[p++]);
                    if (c == sep || c == '\n' || c == '\r') {
                        break;
                    }
                }
            }
            if (c == sep) {
                continue;
            }
            if (c == '\r') {
                if (p == n && !atEnd) {
                    return scan;  // a line feed may follow
                }
                if (p < n && d[p] == '\n') {
                    ++p;
                }
                ++lines;
            } else if (c == '\n') {
                ++lines;
            }
            break;
        }
        scan.end = p;
        scan.lines += lines;
    }
    return scan;
}

CsvBlockParser::CsvBlockParser(const CsvBlock& block, char separator)
    : data_(block.bytes.data()),
      size_(block.size),
      line_(block.firstLine),
      separator_(separator),
      ends_(fieldEnds(separator)) {}

bool CsvBlockParser::fail() {
    failed_ = true;
    return false;
}

bool CsvBlockParser::next(CsvFields& record) {
    if (failed_ || pos_ >= size_) {
        return false;
    }
    record.count = 0;
    record.line = line_;
    undone_.clear();
    undoneFields_.clear();
    const char* d = data_;
    const size_t n = size_;
    for (;;) {
        if (record.count == CsvReader::kMaxFields) {
            return fail();
        }
        if (record.fields.size() == record.count) {
            record.fields.emplace_back();
            record.quoted.push_back(0);
        }
        int c = -1;
        bool quoted = false;
        std::string_view field;
        if (pos_ < n && d[pos_] == '"') {
            quoted = true;
            const size_t start = ++pos_;
            bool doubled = false;
            size_t undoneAt = 0;
            for (;;) {
                const void* q = std::memchr(d + pos_, '"', n - pos_);
                if (!q) {
                    return fail();
                }
                const char* close = static_cast<const char*>(q);
                line_ += lineBreaks(d + pos_, close);
                const size_t at = size_t(close - d);
                if (at + 1 < n && d[at + 1] == '"') {
                    // A doubled quote: the field is put together in undone_.
                    if (!doubled) {
                        doubled = true;
                        undoneAt = undone_.size();
                    }
                    undone_.append(d + pos_, at + 1 - pos_);
                    pos_ = at + 2;
                    continue;
                }
                if (doubled) {
                    undone_.append(d + pos_, at - pos_);
                } else {
                    field = std::string_view(d + start, at - start);
                }
                pos_ = at + 1;
                break;
            }
            if (doubled) {
                undoneFields_.push_back({record.count, undoneAt, undone_.size() - undoneAt});
            }
            c = pos_ < n ? static_cast<unsigned char>(d[pos_++]) : -1;
            if (c >= 0 && c != separator_ && c != '\n' && c != '\r') {
                return fail();
            }
        } else {
            const size_t start = pos_;
            size_t stop = n;
            for (;;) {
                while (pos_ < n && !ends_[static_cast<unsigned char>(d[pos_])]) {
                    ++pos_;
                }
                if (pos_ == n) {
                    break;
                }
                c = static_cast<unsigned char>(d[pos_]);
                if (c == separator_ || c == '\n' || c == '\r') {
                    stop = pos_++;
                    break;
                }
                c = -1;
                ++pos_;
            }
            field = std::string_view(d + start, stop - start);
        }
        record.fields[record.count] = field;
        record.quoted[record.count] = quoted;
        ++record.count;
        if (c == separator_) {
            continue;
        }
        if (c == '\r') {
            if (pos_ < n && d[pos_] == '\n') {
                ++pos_;
            }
            ++line_;
        } else if (c == '\n') {
            ++line_;
        }
        break;
    }
    for (const Undone& u : undoneFields_) {
        record.fields[u.field] = std::string_view(undone_.data() + u.offset, u.size);
    }
    for (size_t i = 0; i < record.count; ++i) {
        const std::string_view f = record.fields[i];
        if (!ascii(f.data(), f.size()) && utf8Problem(f.data(), f.size())) {
            return fail();
        }
    }
    return true;
}

std::optional<std::string> utf8Problem(const char* data, size_t n) {
    const auto* s = reinterpret_cast<const unsigned char*>(data);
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
            return "invalid UTF-8 byte 0x" + std::string(1, "0123456789ABCDEF"[c >> 4]) +
                   "0123456789ABCDEF"[c & 15];
        }
        if (i + len > n) {
            return "invalid UTF-8: truncated character";
        }
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return "invalid UTF-8: bad continuation byte";
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return "invalid UTF-8: overlong form or surrogate";
        }
        i += len;
    }
    return std::nullopt;
}

}  // namespace kestrix::pack
