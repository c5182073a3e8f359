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
void sortRows(const TextTable& table, int column, JetType type, bool descending,
              std::vector<qsizetype>& rows);

}  // namespace kestrix
