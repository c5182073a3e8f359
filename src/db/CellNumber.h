#pragma once

#include <QtGlobal>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "db/JetTable.h"
#include "db/TextTable.h"
#include "format/JetOrder.h"
#include "format/JetType.h"

namespace kestrix {

// The number a cell holds, read from its stored value by its column's Jet type rather than
// from the text made of it, so a Double whose 15-digit text rounds gives its very value. One
// reading for the grid sort (results), the plot and the workbook (export); it lives in db, the
// lowest folder that knows the column store, and every one of them is above it.
namespace CellNumber {

// The types jetOrderOf orders as numbers, one bit a type: a test of a type in a loop over
// cells is then one shift, where the switch costs the grid sort a tenth of its time.
constexpr unsigned numericTypes() {
    unsigned mask = 0;
    for (int t = 0; t <= int(JetType::Unknown); ++t) {
        const JetOrder order = jetOrderOf(JetType(t));
        if (order == JetOrder::Number || order == JetOrder::ExactDecimal) {
            mask |= 1u << t;
        }
    }
    return mask;
}

// Byte, Integer, Long Integer, Large Number, Single, Double, Currency and Decimal.
constexpr bool holdsNumbers(JetType type) {
    constexpr unsigned kNumeric = numericTypes();
    return (kNumeric >> unsigned(type) & 1u) != 0;
}

// The number a value text holds, as the db layer writes numbers ("-2.5", "1E-05", "18.5"):
// nothing before or after it; nullopt for empty text, other text and infinity.
std::optional<double> fromText(std::string_view text);

// The double that is exactly the whole number `value`; nullopt when no double is (beyond 2^53
// a double holds only some whole numbers).
inline std::optional<double> exactDouble(std::int64_t value) {
    const double d = double(value);
    // 2^63 is no int64: the cast back would be undefined.
    return d < 9223372036854775808.0 && std::int64_t(d) == value ? std::optional<double>(d)
                                                                 : std::nullopt;
}

// The whole number a Large Number's text holds ("-12", "9007199254740993"); nullopt for other
// text.
std::optional<std::int64_t> wholeFromText(std::string_view text);

// The number of a stored cell of a column of `type`: the whole number, the double (a Single's
// float widened), or the exact decimal text of a Currency or Decimal read as the nearest
// double. nullopt for Null, a type that holds no numbers (Yes/No included), infinity, and a
// Large Number that no double holds exactly.
// Inline: the grid sort reads it twice a row, the workbook once a numeric cell.
inline std::optional<double> fromStored(JetType type, const JetCell& cell) {
    if (cell.kind == JetCell::Kind::Text) {
        return holdsNumbers(type) ? fromText(cell.bytes) : std::nullopt;
    }
    if (type == JetType::LargeNumber && cell.kind == JetCell::Kind::Integer) {
        return exactDouble(cell.integer);
    }
    const double v = cell.kind == JetCell::Kind::Integer ? double(cell.integer)
                     : cell.kind == JetCell::Kind::Real  ? cell.real
                                                         : NAN;
    return holdsNumbers(type) && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A table's cell: from its stored value when the table refers to a column store (by the
// store's type of the column), else from its text (fromText); nullopt for Null.
// Inline: the workbook reads it for every numeric cell.
inline std::optional<double> of(const TextTable& table, qsizetype row, int column) {
    if (const std::optional<JetCell> stored = table.storedCell(row, column)) {
        return fromStored(table.storedType(column), *stored);
    }
    if (table.isNull(row, column)) {
        return std::nullopt;
    }
    return fromText(table.cell(row, column));
}

}  // namespace CellNumber

}  // namespace kestrix
