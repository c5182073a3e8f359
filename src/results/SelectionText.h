#pragma once

#include <QString>
#include <vector>

namespace kestrix {

class GridModel;

// A rectangle of selected cells, in model rows and columns, both ends included.
struct CellRange {
    int top;
    int left;
    int bottom;
    int right;
};

// The text that copying a selection gives, tab-separated: one line per row holding a selected
// cell, one field per column holding one, each in the order shown; a cell of that block outside
// the selection is an empty field. A field holding a tab, a double quote or a line break is
// quoted with its quotes doubled; no other field is. With `withHeader` the column names come
// first. Lines end with a line feed, the last one too.
QString selectionText(const GridModel& grid, const std::vector<CellRange>& ranges, bool withHeader);

// The model rows holding a selected cell, in the order shown.
std::vector<qsizetype> selectedRows(const std::vector<CellRange>& ranges);

}  // namespace kestrix
