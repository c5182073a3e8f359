#pragma once

#include <QtGlobal>
#include <optional>
#include <string_view>

#include "db/JetTable.h"
#include "format/JetType.h"

namespace kestrix {

class TextTable;

// The number a cell holds, read from its stored value by its column's Jet type rather than
// from the text made of it, so a Double whose 15-digit text rounds gives its very value. One
// reading for the grid sort (results), the plot and the workbook (export); it lives in db, the
// lowest folder that knows the column store, and every one of them is above it.
namespace CellNumber {

// Byte, Integer, Long Integer, Single, Double, Currency and Decimal.
bool holdsNumbers(JetType type);

// The number a value text holds, as the db layer writes numbers ("-2.5", "1E-05", "18.5"):
// nothing before or after it; nullopt for empty text, other text and infinity.
std::optional<double> fromText(std::string_view text);

// The number of a stored cell of a column of `type`: the whole number, the double (a Single's
// float widened), or the exact decimal text of a Currency or Decimal read as the nearest
// double. nullopt for Null, a type that holds no numbers (Yes/No included), and infinity.
std::optional<double> fromStored(JetType type, const JetCell& cell);

// A table's cell: from its stored value when the table refers to a column store (by the
// store's type of the column), else from its text (fromText); nullopt for Null.
std::optional<double> of(const TextTable& table, qsizetype row, int column);

}  // namespace CellNumber

}  // namespace kestrix
