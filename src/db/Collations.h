#pragma once

#include <string_view>

struct sqlite3;

namespace kestrix {

// The orderings a snapshot uses for Jet's comparisons.
namespace Collations {

// Name of the collation on text columns: case-insensitive over Unicode (simple case folding),
// with a fast path for ASCII.
inline constexpr const char* kText = "JETTEXT";
// Name of the collation on exact decimal columns (Currency, Decimal) held as text: numeric order.
inline constexpr const char* kDecimal = "JETDECIMAL";

int compareText(std::string_view a, std::string_view b);
// Compares decimal numbers written as text ("-12.5", "1.0e-05"); text that is no number sorts
// after every number, byte by byte.
int compareDecimal(std::string_view a, std::string_view b);

// Registers both collations on a connection; false when SQLite refuses.
bool install(sqlite3* db);

}  // namespace Collations

}  // namespace kestrix
