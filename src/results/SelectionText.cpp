/*
 * Turns selected rectangles into tab-separated text. The ranges are flattened into one list of
 * distinct rows and one of distinct columns, and the text walks the product of the two, asking the
 * grid for a cell's text when a range holds that cell.
 */
#include "results/SelectionText.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "results/GridModel.h"

namespace kestrix {

namespace {

void appendField(std::string& out, std::string_view text) {
    if (text.find_first_of("\t\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        out.push_back(c);
        if (c == '"') {
            out.push_back('"');
        }
    }
    out.push_back('"');
}

// Sorted, without repeats, the values from..to of every range.
template <typename Ends>
std::vector<int> spanned(const std::vector<CellRange>& ranges, Ends ends) {
    // Ranges may overlap: 2..4 and 3..5 collect 2, 3, 4, 3, 4, 5 and end as 2, 3, 4, 5. A range
    // whose end lies before its start adds nothing.
    std::vector<int> values;
    for (const CellRange& range : ranges) {
        const auto [from, to] = ends(range);
        for (int v = from; v <= to; ++v) {
            values.push_back(v);
        }
    }
    std::sort(values.begin(), values.end());
    // std::unique drops adjacent repeats alone, so the sort has to come first.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

}  // namespace

std::vector<qsizetype> selectedRows(const std::vector<CellRange>& ranges) {
    const std::vector<int> rows =
        spanned(ranges, [](const CellRange& r) { return std::pair(r.top, r.bottom); });
    return std::vector<qsizetype>(rows.begin(), rows.end());
}

QString selectionText(const GridModel& grid, const std::vector<CellRange>& ranges,
                      bool withHeader) {
    const std::vector<qsizetype> rows = selectedRows(ranges);
    const std::vector<int> columns =
        spanned(ranges, [](const CellRange& r) { return std::pair(r.left, r.right); });
    std::string out;
    if (withHeader && !columns.empty()) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            out.append(i ? "\t" : "");
            appendField(out, grid.headerCells().value(columns[i]).toStdString());
        }
        out.push_back('\n');
    }
    // With one range each row and column pair lies inside it, so the search through the ranges is
    // skipped.
    const bool block = ranges.size() == 1;
    for (const qsizetype row : rows) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            out.append(i ? "\t" : "");
            const int col = columns[i];
            const bool selected =
                block || std::any_of(ranges.begin(), ranges.end(), [&](const CellRange& r) {
                    return row >= r.top && row <= r.bottom && col >= r.left && col <= r.right;
                });
            // The tab is already written, so a skipped cell still holds its column: cells (0,0)
            // and (1,2) alone give "a", tab and tab, "b".
            if (selected) {
                appendField(out, grid.shownCell(row, col));
            }
        }
        out.push_back('\n');
    }
    return QString::fromStdString(out);
}

}  // namespace kestrix
