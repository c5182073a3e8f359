/*
 * Turns a path into the numbers that identify one state of a file, or throws a DbError worded for
 * the user. The checks run in order: stat, the kind of file, a trial open, then the size. The
 * numbers come from the one stat call, which follows symbolic links, so a link yields its target's
 * identity.
 */
#include "db/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "db/DbError.h"

namespace kestrix {

namespace {

[[noreturn]] void fail(const QString& path, int error) {
    switch (error) {
        case ENOENT:
        // A folder part of the path is a file, as in a.mdb/b.mdb, so nothing exists there either.
        case ENOTDIR:
            throw DbError(QStringLiteral("The database file \"%1\" does not exist.").arg(path));
        case EACCES:
        case EPERM:
            throw DbError(
                QStringLiteral("The database file \"%1\" cannot be read: permission denied.")
                    .arg(path));
        default:
            throw DbError(QStringLiteral("The database file \"%1\" cannot be opened: %2.")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
}

}  // namespace

FileIdentity FileIdentity::of(const QString& path) {
    if (path.isEmpty()) {
        throw DbError(QStringLiteral("No database file was given."));
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        fail(path, errno);
    }
    if (S_ISDIR(st.st_mode)) {
        throw DbError(QStringLiteral("\"%1\" is a folder, not a database file.").arg(path));
    }
    // Must come before the open: opening a FIFO for reading would block until a writer appears.
    if (!S_ISREG(st.st_mode)) {
        throw DbError(
            QStringLiteral("\"%1\" is not a regular file, so it cannot be a database.").arg(path));
    }
    // Permission is checked by opening, which also covers ACLs and read-only mounts.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(path, errno);
    }
    ::close(fd);
    if (st.st_size == 0) {
        throw DbError(QStringLiteral("The database file \"%1\" is empty (0 bytes).").arg(path));
    }
    FileIdentity id;
    id.device = std::uint64_t(st.st_dev);
    id.inode = std::uint64_t(st.st_ino);
    id.size = std::int64_t(st.st_size);
    // Seconds are widened before the multiplication, so it runs in 64 bits: 5 s and 20 ns give
    // 5000000020.
    id.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

}  // namespace kestrix
