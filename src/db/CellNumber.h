#pragma once

#include <QtGlobal>
#include <cmath>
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

// Byte, Integer, Long Integer, Single, Double, Currency and Decimal.
constexpr bool holdsNumbers(JetType type) {
    return jetOrderOf(type) == JetOrder::Number || jetOrderOf(type) == JetOrder::ExactDecimal;
}

// The number a value text holds, as the db layer writes numbers ("-2.5", "1E-05", "18.5"):
// nothing before or after it; nullopt for empty text, other text and infinity.
std::optional<double> fromText(std::string_view text);

// The number of a stored cell of a column of `type`: the whole number, the double (a Single's
// float widened), or the exact decimal text of a Currency or Decimal read as the nearest
// double. nullopt for Null, a type that holds no numbers (Yes/No included), and infinity.
// Inline: the grid sort reads it twice a row.
inline std::optional<double> fromStored(JetType type, const JetCell& cell) {
    if (!holdsNumbers(type)) {
        return std::nullopt;
    }
    switch (cell.kind) {
        case JetCell::Kind::Integer:
            return double(cell.integer);
        case JetCell::Kind::Real:
            return std::isfinite(cell.real) ? std::optional<double>(cell.real) : std::nullopt;
        case JetCell::Kind::Text:
            return fromText(cell.bytes);
        case JetCell::Kind::Null:
        case JetCell::Kind::Blob:
            break;
    }
    return std::nullopt;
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
