/*
 * Keeps one folder per filter text and one for the database in a single static record, which lasts
 * as long as the process. remember() and setDatabase() write to it, and startFolder() reads it.
 */
#include "ui/DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace kestrix::DialogFolders {

namespace {

struct Folders {
    QHash<QString, QString> byFilter;
    QString database;
};

Folders& folders() {
    static Folders kept;
    return kept;
}

QString folderOf(const QString& file) {
    return QFileInfo(file).absolutePath();
}

}  // namespace

QString startFolder(const QString& filter) {
    const Folders& kept = folders();
    const QString last = kept.byFilter.value(filter);
    // A folder deleted or unmounted since then is passed over for the next choice.
    if (!last.isEmpty() && QFileInfo(last).isDir()) {
        return last;
    }
    if (!kept.database.isEmpty() && QFileInfo(kept.database).isDir()) {
        return kept.database;
    }
    return QDir::currentPath();
}

void remember(const QString& filter, const QString& chosenFile) {
    // An empty name leaves the folder kept earlier in place.
    if (!chosenFile.isEmpty()) {
        folders().byFilter.insert(filter, folderOf(chosenFile));
    }
}

void setDatabase(const QString& path) {
    if (!path.isEmpty()) {
        folders().database = folderOf(path);
    }
}

void reset() {
    folders() = Folders();
}

}  // namespace kestrix::DialogFolders
