#pragma once

#include <string>
#include <string_view>

#include "export/CsvWriter.h"
#include "export/Windows1252Encoder.h"

namespace kestrix {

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
    bool append(std::string& out, std::string_view utf8, bool first, Mode mode) {
        std::string_view text = utf8;
        if (mode != Mode::Utf8 && !Windows1252Encoder::isAscii(utf8)) {
            cell_.clear();
            if (!encoder_.append(utf8, cell_) && mode == Mode::Windows1252Provisional) {
                return false;
            }
            text = cell_;
        }
        // The exported lines end every cell with its comma instead.
        if (!first && style_ != CsvWriter::Style::Export) {
            out.push_back(style_ == CsvWriter::Style::Tabs ? '\t' : ',');
        }
        switch (style_) {
            case CsvWriter::Style::Export:
                out.push_back('"');
                appendDoubled(out, text);
                out.append("\",", 2);
                break;
            case CsvWriter::Style::Standard:
                out.push_back('"');
                appendDoubled(out, text);
                out.push_back('"');
                break;
            case CsvWriter::Style::Tabs:
                if (text.find_first_of("\t\r\n\"") == std::string_view::npos) {
                    out.append(text);
                } else {
                    out.push_back('"');
                    appendDoubled(out, text);
                    out.push_back('"');
                }
                break;
        }
        return true;
    }

    void endLine(std::string& out) const {
        if (style_ == CsvWriter::Style::Tabs) {
            out.push_back('\n');
        } else {
            out.append("\r\n", 2);
        }
    }

private:
    static void appendDoubled(std::string& out, std::string_view text);

    CsvWriter::Style style_;
    Windows1252Encoder encoder_;
    std::string cell_;
};

}  // namespace kestrix
