#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "export/CsvWriter.h"
#include "export/Windows1252Encoder.h"

namespace kestrix {

// Bytes of lines being made: written up to `used`, the string's size running ahead of it as
// room, so that a cell goes in with one check for room rather than one a piece.
class LineBytes {
public:
    // Room for `bytes` more at the end; where they go.
    char* room(std::size_t bytes) {
        if (bytes_.size() - used_ < bytes) {
            bytes_.resize(std::max(bytes_.size() * 2, used_ + bytes + 4096));
        }
        return bytes_.data() + used_;
    }
    // The end after bytes were written into room().
    void wroteUpTo(const char* end) { used_ = std::size_t(end - bytes_.data()); }
    void append(std::string_view bytes) {
        char* at = room(bytes.size());
        if (!bytes.empty()) {
            std::memcpy(at, bytes.data(), bytes.size());
        }
        used_ += bytes.size();
    }
    std::string_view view() const { return {bytes_.data(), used_}; }
    std::size_t size() const { return used_; }
    void clear() { used_ = 0; }

private:
    std::string bytes_;
    std::size_t used_ = 0;
};

// Puts cells and line ends of one style into lines of bytes: the one way CsvWriter makes its
// lines, whether on one thread or on several (one CsvCells a thread: it owns a converter).
class CsvCells {
public:
    // UTF-8 as it is; Windows-1252 where a cell without a Windows-1252 form is left empty (every
    // cell was seen to fit first, unless a cancel cut that look short: the write then fails
    // anyway); Windows-1252 where such a cell is refused (provisional).
    enum class Mode { Utf8, Windows1252, Windows1252Provisional };

    explicit CsvCells(CsvWriter::Style style) : style_(style) {}

    // Appends the cell, after its separator unless `first`; false, with nothing appended, for a
    // cell that Windows1252Provisional refuses.
    bool append(LineBytes& out, std::string_view utf8, bool first, Mode mode) {
        std::string_view text = utf8;
        if (mode != Mode::Utf8 && !Windows1252Encoder::isAscii(utf8)) {
            cell_.clear();
            if (!encoder_.append(utf8, cell_) && mode == Mode::Windows1252Provisional) {
                return false;
            }
            text = cell_;
        }
        // Every byte a doubled quote at most, two quotes and two separators.
        char* p = out.room(2 * text.size() + 4);
        // The exported lines end every cell with its comma instead.
        if (!first && style_ != CsvWriter::Style::Export) {
            *p++ = style_ == CsvWriter::Style::Tabs ? '\t' : ',';
        }
        if (style_ == CsvWriter::Style::Tabs && !needsQuotes(text)) {
            // A Null's text points nowhere.
            if (!text.empty()) {
                std::memcpy(p, text.data(), text.size());
            }
            p += text.size();
        } else {
            *p++ = '"';
            p = doubled(p, text);
            *p++ = '"';
            if (style_ == CsvWriter::Style::Export) {
                *p++ = ',';
            }
        }
        out.wroteUpTo(p);
        return true;
    }

    void endLine(LineBytes& out) const {
        char* p = out.room(2);
        if (style_ != CsvWriter::Style::Tabs) {
            *p++ = '\r';
        }
        *p++ = '\n';
        out.wroteUpTo(p);
    }

private:
    // A tab-separated cell is quoted when it holds a tab, a line break or a double quote.
    static bool needsQuotes(std::string_view text) {
        for (const char c : text) {
            if (c == '\t' || c == '\r' || c == '\n' || c == '"') {
                return true;
            }
        }
        return false;
    }
    // Copies `text` to `p` with its double quotes doubled; the end.
    static char* doubled(char* p, std::string_view text);

    CsvWriter::Style style_;
    Windows1252Encoder encoder_;
    std::string cell_;
};

}  // namespace kestrix
