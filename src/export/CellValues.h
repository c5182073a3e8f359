#pragma once

#include <optional>
#include <string_view>

#include "format/JetType.h"

namespace kestrix {

// What the text of a cell stands for, read back by its column's Jet type.
namespace CellValues {

// The moment a Date/Time cell's text names ("2003-01-31", "14:05:09" on 1899-12-30,
// "2003-01-31 14:05:09", or the plain day count Jet shows beyond its years), in seconds from
// 1899-12-30 00:00 in the Gregorian calendar; nullopt when the text names none.
std::optional<double> dateSeconds(std::string_view text);

// Whether a Date/Time text holds a date part, a time part, or both.
struct DateParts {
    bool date = false;
    bool time = false;
};
DateParts datePartsOf(std::string_view text);

}  // namespace CellValues

}  // namespace kestrix
