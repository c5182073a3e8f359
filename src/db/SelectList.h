#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

// Rewriting a statement so that it gives the row numbers of its rows instead of their values.
namespace SelectList {

// `sql` with its select list replaced by `table`'s rowid, when it is one plain SELECT (no
// WITH, DISTINCT, GROUP BY, HAVING, WINDOW, compound or comment); nullopt otherwise. The rows
// come in the same order and number, since nothing but the list changes.
// With `function`, the list is that function of the rowid.
std::optional<std::string> rowidStatement(std::string_view sql, const std::string& table,
                                          std::string_view function = {});

}  // namespace SelectList

}  // namespace kestrix
