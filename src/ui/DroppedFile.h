#pragma once

#include <QString>

class QMimeData;

namespace kestrix {

// What the windows take from a drag: one database file, as the open dialog would give it.
namespace DroppedFile {

// The full path of the one local file `data` carries, or empty text when it carries anything
// else: no file, several, a folder, a file elsewhere on the network.
QString localFile(const QMimeData* data);

}  // namespace DroppedFile

}  // namespace kestrix
