/*
 * Turns a drag or drop into one local file path. localFile() does the checking for both events, so
 * a drop is judged by the same rule as the drag that led to it, and an accepted drop hands its
 * path to the caller's function through the event loop.
 */
#include "ui/DroppedFile.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace kestrix::DroppedFile {

QString localFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return QString();
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile()) {
        return QString();
    }
    // As the open dialog gives a file: it exists, is no folder, and its path is absolute.
    const QFileInfo file(urls.constFirst().toLocalFile());
    if (!file.isFile()) {
        return QString();
    }
    return QDir::toNativeSeparators(file.absoluteFilePath());
}

void acceptDrag(QDragEnterEvent* event) {
    if (!localFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void openAfterDrop(QDropEvent* event, QObject* context,
                   std::function<void(const QString& fileName)> open) {
    const QString fileName = localFile(event->mimeData());
    if (fileName.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The lambda holds the path and the function itself, since the event and the arguments are
    // gone when it runs.
    QMetaObject::invokeMethod(
        context, [open = std::move(open), fileName] { open(fileName); }, Qt::QueuedConnection);
}

}  // namespace kestrix::DroppedFile
