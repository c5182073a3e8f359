#pragma once

#include <QString>
#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QObject;

namespace kestrix {

// What the windows take from a drag: one database file, as the open dialog would give it.
namespace DroppedFile {

// The full path of the one local file `data` carries, or empty text when it carries anything
// else: no file, several, a folder, a file elsewhere on the network.
QString localFile(const QMimeData* data);

// Accepts a drag that carries one local file; any other drag is refused.
void acceptDrag(QDragEnterEvent* event);

// Takes a drop of one local file and calls `open` with its path once the drop is over, from
// the event loop, so the program the file came from does not wait on a splash or a message
// box; `open` is not called when `context` is gone by then. Any other drop is refused.
void openAfterDrop(QDropEvent* event, QObject* context,
                   std::function<void(const QString& fileName)> open);

}  // namespace DroppedFile

}  // namespace kestrix
