#include "export/SheetXml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace kestrix {

namespace {

// A cell's markup, its reference, its style and a number's text fit in this.
constexpr std::size_t kCellRoom = 160;
// One byte of text becomes at most this many (a control character is _x001F_).
constexpr std::size_t kMostPerByte = 7;
constexpr std::size_t kLeastRoom = std::size_t(64) << 10;

template <std::size_t N>
char* put(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Bytes written as they are: printable ASCII but the markup characters and the underscore
// that may start an _xHHHH_ escape, and tab and line feed.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c <= 0x7F; ++c) {
        plain[std::size_t(c)] = c != '&' && c != '<' && c != '>' && c != '_';
    }
    plain['\t'] = plain['\n'] = true;
    return plain;
}();

bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the text at `s` reads as Excel's escape _xHHHH_.
bool looksEscaped(const unsigned char* s, const unsigned char* end) {
    return end - s >= 7 && s[1] == 'x' && isHexDigit(s[2]) && isHexDigit(s[3]) &&
           isHexDigit(s[4]) && isHexDigit(s[5]) && s[6] == '_';
}

// Length of the valid UTF-8 sequence of two to four bytes at `s`; 0 when there is none
// (overlong forms and surrogates included).
std::size_t sequenceLength(const unsigned char* s, const unsigned char* end) {
    const unsigned char lead = s[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (std::size_t(end - s) < length || s[1] < low || s[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Excel's escape of one UTF-16 unit.
char* unitEscape(char* at, unsigned unit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    at = put(at, "_x");
    for (int shift = 12; shift >= 0; shift -= 4) {
        *at++ = kHex[(unit >> shift) & 0xF];
    }
    *at++ = '_';
    return at;
}

// One pass over the text: runs of plain bytes are copied whole.
char* escape(char* at, std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = s + text.size();
    while (s < end) {
        const unsigned char* run = s;
        while (s < end && kPlain[*s]) {
            ++s;
        }
        std::memcpy(at, run, std::size_t(s - run));
        at += s - run;
        if (s == end) {
            break;
        }
        const unsigned char c = *s;
        if (c == '&') {
            at = put(at, "&amp;");
        } else if (c == '<') {
            at = put(at, "&lt;");
        } else if (c == '>') {
            at = put(at, "&gt;");
        } else if (c == '_') {
            at = looksEscaped(s, end) ? put(at, "_x005F_") : put(at, "_");
        } else if (c < 0x80) {
            // Control characters XML forbids, and CR, which XML would read as a line feed.
            at = unitEscape(at, c);
        } else if (const std::size_t length = sequenceLength(s, end); length == 0) {
            at = put(at, "\xEF\xBF\xBD");
        } else {
            // U+FFFE and U+FFFF are not XML characters either.
            if (length == 3 && c == 0xEF && s[1] == 0xBF && s[2] >= 0xBE) {
                at = unitEscape(at, 0xFFFEu + (s[2] - 0xBEu));
            } else {
                at = put(at, std::string_view(reinterpret_cast<const char*>(s), length));
            }
            s += length;
            continue;
        }
        ++s;
    }
    return at;
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

SheetXml::SheetXml(int columns) {
    cellOpen_.reserve(std::size_t(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c) {
        cellOpen_.push_back("<c r=\"" + columnName(c));
    }
}

std::string SheetXml::columnName(int column) {
    std::string name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26) {
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    }
    return name;
}

char* SheetXml::room(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) {
        buffer_.resize(
            std::max({used_ + bytes, buffer_.capacity(), buffer_.size() * 2, kLeastRoom}));
    }
    return buffer_.data() + used_;
}

void SheetXml::takeInto(ByteBuffer& out) {
    buffer_.resize(used_);
    out.swap(buffer_);
    buffer_.clear();
    used_ = 0;
}

void SheetXml::beginRow(std::int64_t row) {
    rowDigitCount_ = std::size_t(
        std::to_chars(rowDigits_, rowDigits_ + sizeof rowDigits_, row).ptr - rowDigits_);
    char* at = put(room(32), "<row r=\"");
    at = put(at, std::string_view(rowDigits_, rowDigitCount_));
    at = put(at, "\">");
    used_ = std::size_t(at - buffer_.data());
}

void SheetXml::append(std::string_view xml) {
    used_ = std::size_t(put(room(xml.size()), xml) - buffer_.data());
}

void SheetXml::endRow() {
    used_ = std::size_t(put(room(8), "</row>") - buffer_.data());
}

char* SheetXml::cellStart(char* at, int column, int style) {
    at = put(at, cellOpen_[std::size_t(column)]);
    at = put(at, std::string_view(rowDigits_, rowDigitCount_));
    *at++ = '"';
    if (style != 0) {
        at = put(at, " s=\"");
        at = std::to_chars(at, at + 12, style).ptr;
        *at++ = '"';
    }
    return at;
}

void SheetXml::text(int column, std::string_view utf8, int style) {
    char* at = cellStart(room(kCellRoom + kMostPerByte * utf8.size()), column, style);
    at = put(at, " t=\"inlineStr\"><is><t");
    if (!utf8.empty() && (isXmlSpace(utf8.front()) || isXmlSpace(utf8.back()))) {
        at = put(at, " xml:space=\"preserve\"");
    }
    *at++ = '>';
    at = escape(at, utf8);
    at = put(at, "</t></is></c>");
    used_ = std::size_t(at - buffer_.data());
}

namespace {

// The shortest text of `value` that reads back to it, with the exponent's letter as Excel
// writes it.
template <typename Real>
char* shortestText(char* at, Real value) {
    char* const digits = at;
    at = std::to_chars(at, at + 32, value).ptr;
    std::replace(digits, at, 'e', 'E');
    return at;
}

}  // namespace

void SheetXml::number(int column, double value, int style) {
    char* at = put(cellStart(room(kCellRoom), column, style), "><v>");
    at = put(shortestText(at, value), "</v></c>");
    used_ = std::size_t(at - buffer_.data());
}

void SheetXml::number(int column, float value, int style) {
    char* at = put(cellStart(room(kCellRoom), column, style), "><v>");
    at = put(shortestText(at, value), "</v></c>");
    used_ = std::size_t(at - buffer_.data());
}

void SheetXml::number(int column, std::string_view decimal, int style) {
    char* at = put(cellStart(room(kCellRoom + decimal.size()), column, style), "><v>");
    at = put(at, decimal);
    at = put(at, "</v></c>");
    used_ = std::size_t(at - buffer_.data());
}

void SheetXml::boolean(int column, bool value) {
    char* at = put(cellStart(room(kCellRoom), column, 0), " t=\"b\"><v>");
    *at++ = value ? '1' : '0';
    at = put(at, "</v></c>");
    used_ = std::size_t(at - buffer_.data());
}

void SheetXml::blank(int column, int style) {
    used_ = std::size_t(put(cellStart(room(kCellRoom), column, style), "/>") - buffer_.data());
}

}  // namespace kestrix
