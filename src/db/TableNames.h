#pragma once

#include <QHash>
#include <QString>
#include <cstddef>
#include <string>

namespace kestrix {

// The names of the snapshot's tables. SQLite keeps names that begin with "sqlite_" for
// itself, and Access allows them, so a table is not named as the file names it: each gets a
// name of its own, and statements keep naming tables as the program writes them.
namespace TableNames {

// The snapshot's name for table `index` of the file. Jet names hold no '.', so no table of
// the file, nor anything SQLite keeps for itself, can have it.
std::string snapshotName(std::size_t index);

// `statement` (SQLite's dialect) with every table it reads named by its snapshot name: a
// name after FROM, JOIN or a comma between tables that `tables` holds (lower-cased Jet name
// -> index) becomes the snapshot's name, with the name as written for its alias unless the
// statement gives one, so that qualified columns such as [Class-Indicator].ID keep working.
// Names the file does not hold and names of the statement's own WITH tables stay as written.
QString mapTables(const QString& statement, const QHash<QString, std::size_t>& tables);

}  // namespace TableNames

}  // namespace kestrix
