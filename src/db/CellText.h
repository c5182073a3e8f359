#pragma once

#include <string>
#include <string_view>

#include "db/JetTable.h"
#include "format/JetType.h"

namespace kestrix {

class ColumnStore;

// The text of one stored value by its column's Jet type (see ValueText): what a statement's
// result shows of it. Text and binary sizes come from the value itself; numbers are written
// into `scratch`, which the result points into. Empty for Null.
std::string_view cellText(JetType type, const JetCell& cell, std::string& scratch);

// The text of a stored cell, never a null pointer (empty for Null), as a result shows it.
std::string_view storedCellText(const ColumnStore& store, std::int64_t row, int column,
                                std::string& scratch);

}  // namespace kestrix
