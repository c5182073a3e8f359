#pragma once

#include <QString>
#include <QStringList>

namespace kestrix {

// The project files that a list of files and folders names, in the order given: a file as it
// is named, a folder by the .mdb and .accdb files under it (subfolders included, symbolic links
// followed, no folder entered twice), sorted by path. A file reached twice (through another
// name or a link) is kept the first time only; a name that is no readable file is kept, so that
// reading it says why.
QStringList collectProjectFiles(const QStringList& inputs);

// Whether `fileName` ends in .mdb or .accdb, in any letter case.
bool isProjectFileName(const QString& fileName);

}  // namespace kestrix
