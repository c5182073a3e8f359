#include "pack/CsvBlock.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pack/CsvReader.h"

namespace kestrix::pack {

namespace {

// The bytes that can end an unquoted field: the separator and the line ends.
std::array<bool, 256> endsOfField(char separator) {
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

namespace {

// Which of 64 bytes are quotes, separators, line feeds and carriage returns, one bit a byte.
struct ByteClasses {
    uint64_t quotes = 0;
    uint64_t separators = 0;
    uint64_t feeds = 0;
    uint64_t returns = 0;
};

#if defined(__SSE2__)
uint64_t equalBits(const __m128i (&v)[4], char c) {
    const __m128i k = _mm_set1_epi8(c);
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], k)))) << (16 * i);
    }
    return bits;
}

ByteClasses classify(const char* p, char separator) {
    const __m128i v[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))};
    return {equalBits(v, '"'), equalBits(v, separator), equalBits(v, '\n'), equalBits(v, '\r')};
}
#else
ByteClasses classify(const char* p, char separator) {
    ByteClasses c;
    for (int i = 0; i < 64; ++i) {
        const uint64_t bit = uint64_t(1) << i;
        c.quotes |= p[i] == '"' ? bit : 0;
        c.separators |= p[i] == separator ? bit : 0;
        c.feeds |= p[i] == '\n' ? bit : 0;
        c.returns |= p[i] == '\r' ? bit : 0;
    }
    return c;
}
#endif

// Bit i: an odd number of the bits 0 to i are set.
uint64_t prefixParity(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// The bits below bit `n` (n from 0 to 64).
uint64_t below(int n) {
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

}  // namespace

CsvScan scanRecords(const char* d, size_t n, bool atEnd, char separator) {
    // 64 bytes at a time, each quote taken as going into or out of a quoted field. That is
    // CsvReader's reading as long as every quote that opens comes at a field's start (or
    // right after a closing quote: a doubled one), and every one that closes is followed by a
    // quote, a separator or a line end. The first quote that is not is where CsvReader
    // refuses the record (text after a closing quote) or takes the quote as text (in an
    // unquoted field): it and what follows is left to CsvReader.
    CsvScan scan;
    const auto structural = [separator](char c) {
        return c == '"' || c == separator || c == '\n' || c == '\r';
    };
    bool inside = false;  // within quotes after the bytes before this window
    long lines = 0;       // line breaks before this window
    long separators = 0;  // separators outside quotes since the last record's end
    char padded[64];
    for (size_t o = 0; o < n; o += 64) {
        const int valid = int(std::min<size_t>(64, n - o));
        const bool last = o + 64 >= n;
        const char* p = d + o;
        if (valid < 64) {
            std::memset(padded, 0, sizeof padded);
            std::memcpy(padded, p, size_t(valid));
            p = padded;
        }
        const uint64_t mask = below(valid);
        ByteClasses c = classify(p, separator);
        c.quotes &= mask, c.separators &= mask, c.feeds &= mask, c.returns &= mask;
        const uint64_t any = c.quotes | c.separators | c.feeds | c.returns;
        // Bit i: within quotes after byte i.
        const uint64_t in = prefixParity(c.quotes) ^ (inside ? ~uint64_t(0) : 0);
        const uint64_t opening = c.quotes & in;
        const uint64_t closing = c.quotes & ~in;
        const uint64_t top = uint64_t(1) << (valid - 1);
        // What the last byte is followed by: the next window's first byte, the end of the
        // file, or not known yet (then no record ending there is taken).
        const bool nextKnown = !last || atEnd;
        const char next = last ? '\0' : d[o + 64];
        const uint64_t mayOpen = (any << 1) | (o == 0 || structural(d[o - 1]) ? 1 : 0);
        const uint64_t mayClose = (any >> 1) | (last || structural(next) ? top : 0);
        const uint64_t feedNext = (c.feeds >> 1) | (!last && next == '\n' ? top : 0);
        const uint64_t loneReturns =
            c.returns & ~in & ~feedNext & (nextKnown ? ~uint64_t(0) : ~top);
        const uint64_t ends = (c.feeds & ~in) | loneReturns;
        const uint64_t breaks = c.feeds | loneReturns;
        const uint64_t refused = ((opening & ~mayOpen) | (closing & ~mayClose)) & mask;
        const uint64_t upTo = refused ? below(__builtin_ctzll(refused)) : ~uint64_t(0);
        // Separators outside quotes: a record of more fields than a table takes is left to
        // CsvReader as soon as it is seen, without reading the rest of its line.
        const uint64_t fieldEnds = c.separators & ~in & upTo;
        const uint64_t taken = ends & upTo;
        if (taken) {
            const int firstEnd = __builtin_ctzll(taken);
            if (separators + __builtin_popcountll(fieldEnds & below(firstEnd)) >=
                long(CsvReader::kMaxFields)) {
                scan.unsure = true;
                return scan;
            }
            const int lastEnd = 63 - __builtin_clzll(taken);
            scan.end = o + size_t(lastEnd) + 1;
            scan.lines = lines + __builtin_popcountll(breaks & below(lastEnd + 1));
            separators = __builtin_popcountll(fieldEnds & ~below(lastEnd + 1));
        } else {
            separators += __builtin_popcountll(fieldEnds);
        }
        if (refused || separators >= long(CsvReader::kMaxFields)) {
            scan.unsure = true;
            return scan;
        }
        lines += __builtin_popcountll(breaks);
        inside = (in >> (valid - 1)) & 1;
    }
    if (atEnd && scan.end < n) {
        // The last record ends with the file, or its quote is never closed.
        if (inside) {
            scan.unsure = true;
        } else {
            scan.end = n;
            scan.lines = lines;
        }
    }
    return scan;
}

CsvBlockParser::CsvBlockParser(const CsvBlock& block, char separator)
    : data_(block.bytes.data()),
      size_(block.size),
      line_(block.firstLine),
      separator_(separator),
      ends_(endsOfField(separator)) {}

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
