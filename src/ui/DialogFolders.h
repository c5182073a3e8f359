#pragma once

#include <QString>

namespace kestrix {

// Where the file dialogs start: each kind of dialog (known by its filter) in the folder last
// used with it in this run, else in the folder of the database opened last, else in the
// working folder. Nothing is kept between runs.
namespace DialogFolders {

// The folder a dialog with `filter` starts in.
QString startFolder(const QString& filter);
// `chosenFile` was chosen in a dialog with `filter`: its folder is where that kind starts next.
void remember(const QString& filter, const QString& chosenFile);
// The database at `path` is open: dialogs not used yet start in its folder.
void setDatabase(const QString& path);
// Forgets every folder, as at start-up.
void reset();

}  // namespace DialogFolders

}  // namespace kestrix
