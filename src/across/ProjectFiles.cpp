/*
 * Gathers the database files that a list of inputs names, searching folders through all their
 * levels. Files and folders are told apart by device and inode, not by path, so one reached by
 * several links is taken once. A single Walk serves the whole list, so what an earlier input gave
 * is not listed again under a later one.
 */
#include "across/ProjectFiles.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <utility>

#include "db/DbError.h"
#include "db/FileIdentity.h"

namespace kestrix {

namespace {

using NodeKey = std::pair<std::uint64_t, std::uint64_t>;

struct Walk {
    QSet<NodeKey> folders;
    QSet<NodeKey> files;
    QStringList found;

    // Adds the files of `folder` (its path as it will be shown) and of its subfolders.
    void folder(const QString& path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            return;
        }
        // stat follows links, so a link back to a parent folder carries the parent's key and ends
        // the recursion here.
        if (folders.contains({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)})) {
            return;
        }
        folders.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)});
        const QDir dir(path);
        const QStringList names = dir.entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            const QString child = path.endsWith(u'/') ? path + name : path + u'/' + name;
            const QFileInfo info(child);
            if (info.isDir()) {
                folder(child);
            } else if (isProjectFileName(name)) {
                found << child;
            }
        }
    }

    // Whether `path` is a file not met before; a path that cannot be read counts as new.
    bool firstTime(const QString& path) {
        try {
            const FileIdentity identity = FileIdentity::of(path);
            const NodeKey key{identity.device, identity.inode};
            if (files.contains(key)) {
                return false;
            }
            files.insert(key);
        } catch (const DbError&) {
        }
        return true;
    }
};

}  // namespace

bool isProjectFileName(const QString& fileName) {
    return fileName.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".accdb"), Qt::CaseInsensitive);
}

QStringList collectProjectFiles(const QStringList& inputs) {
    Walk walk;
    QStringList files;
    for (const QString& input : inputs) {
        QStringList candidates;
        if (QFileInfo(input).isDir()) {
            // Only the list of finds starts afresh; the sets of folders and files already met
            // stay.
            walk.found.clear();
            walk.folder(input);
            candidates = walk.found;
            // Orders the finds by full path within this input, while the inputs keep their own
            // order.
            std::sort(candidates.begin(), candidates.end());
        } else {
            // A path given directly is taken whatever its ending, as isProjectFileName filters
            // only what a folder walk finds.
            candidates << input;
        }
        for (const QString& path : std::as_const(candidates)) {
            if (walk.firstTime(path)) {
                files << path;
            }
        }
    }
    return files;
}

}  // namespace kestrix
