#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/ByteBuffer.h"

namespace kestrix {

// The <sheetData> rows of a worksheet, formatted straight into a byte buffer: one pass over each
// cell's text, no formatting library, every cell with its reference (r="B7").
class SheetXml {
public:
    explicit SheetXml(int columns);

    void beginRow(std::int64_t row);  // 1-based
    void endRow();
    // A string cell, never read as a number, date or formula.
    void text(int column, std::string_view utf8, int style = 0);
    // A number in its shortest text that reads back as the same double.
    void number(int column, double value, int style = 0);
    // A Single in the shortest text that reads back as the same float.
    void number(int column, float value, int style = 0);
    // A number given as text that is already a valid numeric value.
    void number(int column, std::string_view decimal, int style = 0);
    void boolean(int column, bool value);
    // A cell with a style and no value.
    void blank(int column, int style);
    // Markup as it stands (what goes around the rows).
    void append(std::string_view xml);

    std::size_t size() const { return used_; }
    // Hands the bytes over: `out` receives them and the buffer starts again empty, keeping what
    // `out` held for its room.
    void takeInto(ByteBuffer& out);

    // "A", "Z", "AA", ... for a 0-based column.
    static std::string columnName(int column);

private:
    char* room(std::size_t bytes);
    char* cellStart(char* at, int column, int style);

    std::vector<std::string> cellOpen_;  // `<c r="B` of each column
    char rowDigits_[20] = {};
    std::size_t rowDigitCount_ = 0;
    ByteBuffer buffer_;
    std::size_t used_ = 0;
};

}  // namespace kestrix
