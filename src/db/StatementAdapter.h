#pragma once

#include <QString>

namespace kestrix {

// Turns a statement in Jet's dialect into SQLite's: double-quoted text literals become
// single-quoted ones ("" inside becomes ", ' becomes ''). Square-bracketed names and
// single-quoted literals pass unchanged. A chain of two or more equalities of one column with
// text literals joined by "or" (`C = 'a' or C = 'b'`) becomes `C IN ('a','b')`, which selects
// the same rows: SQLite's parser refuses an "or" chain deeper than 1000 terms, and an IN list
// of any length runs in one pass. A where clause of more than 32 terms joined by "and" (as a
// search with many criteria builds) is split into parenthesised groups (see joinBalanced),
// which selects the same rows within the engine's expression depth.
QString adaptStatement(const QString& jet);

// The grouping of adaptStatement alone: the outer where clause's "and" chain, when it has no
// "or", BETWEEN or CASE at its own level.
QString groupAndChains(const QString& sql);

// The chain rewrite of adaptStatement alone, over a statement already in SQLite's dialect.
QString collapseEqualityChains(const QString& sql);

}  // namespace kestrix
