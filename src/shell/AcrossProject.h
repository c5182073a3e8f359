#pragma once

#include <QString>

namespace kestrix {

// Opens `database` in the search window as a choice in the selection window does (the search
// window open before goes, as with New Database), with the sequence-specific search on its
// identifier column `column` and, once its values are read, `identifier` checked. A database
// that cannot be read is said in a message box.
void openProjectAt(const QString& database, const QString& column, const QString& identifier);

}  // namespace kestrix
