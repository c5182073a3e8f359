#pragma once

#include <QtGlobal>
#include <vector>

#include "format/JetType.h"

namespace kestrix {

class TextTable;

// Sorts `rows` (row numbers of `table`) stably on `column`, compared as its Jet type holds
// values: numbers as numbers (Currency and Decimal exactly), dates as dates, Yes/No as Jet
// holds them (True before False), text without regard to case as the database compares it.
// Null cells go last in either direction; so do cells whose text is no value of the type.
// Numbers are read by CellNumber::of (from the stored value where the table refers to a
// column store) and ordered as their text orders them, so both kinds of table sort alike.
void sortRows(const TextTable& table, int column, JetType type, bool descending,
              std::vector<qsizetype>& rows);

}  // namespace kestrix
