#include "db/WriteTarget.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kestrix {

namespace {

// How often a FIFO's open looks again for a reader, and for the cancel flag.
constexpr std::chrono::milliseconds kReaderPoll{20};
// Links followed before the path counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The file `path` ends at once its links are followed; the path itself when it is no link.
QString followLinks(const QString& path) {
    QString at = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        const QByteArray name = native(at);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return at;
        }
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size()) {
            return at;
        }
        target.truncate(qsizetype(n));
        const QString next = QFile::decodeName(target);
        at = next.startsWith(u'/') ? next : QFileInfo(at).path() + u'/' + next;
    }
    return at;
}

bool writeAll(int fd, const char* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n, size -= size_t(n), at += n;
    }
    return true;
}

}  // namespace

WriteTarget::WriteTarget(QString path) : path_(std::move(path)), final_(followLinks(path_)) {
    if (::stat(native(final_).constData(), &st_) != 0) {
        kind_ = Kind::Missing;
    } else if (S_ISDIR(st_.st_mode)) {
        kind_ = Kind::Folder;
    } else if (S_ISREG(st_.st_mode)) {
        kind_ = Kind::Regular;
    } else {
        kind_ = Kind::Special;
    }
}

WriteTarget::~WriteTarget() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!content_.isEmpty()) {
        ::unlink(native(content_).constData());
    }
}

QString WriteTarget::protectedAmong(const QStringList& files) const {
    if (kind_ == Kind::Missing) {
        return {};
    }
    for (const QString& file : files) {
        struct stat st {};
        if (!file.isEmpty() && ::stat(native(file).constData(), &st) == 0 &&
            st.st_dev == st_.st_dev && st.st_ino == st_.st_ino) {
            return file;
        }
    }
    return {};
}

QString WriteTarget::folder() const {
    return QFileInfo(final_).path();
}

QString WriteTarget::errorText() const {
    return QString::fromLocal8Bit(std::strerror(error_));
}

WriteTarget::Step WriteTarget::fail(Step step, int error) {
    error_ = error;
    return step;
}

WriteTarget::Step WriteTarget::begin(const QStringList& protectedFiles, Allow allow,
                                     const std::atomic<bool>* cancel) {
    if (!protectedAmong(protectedFiles).isEmpty()) {
        return fail(Step::Protected, EEXIST);
    }
    if (kind_ == Kind::Folder) {
        return fail(Step::Folder, EISDIR);
    }
    if (kind_ == Kind::Special) {
        return allow.intoSpecial ? openSpecial(cancel) : fail(Step::Special, EEXIST);
    }
    if (kind_ == Kind::Regular && !allow.replaceReadOnly &&
        ::access(native(final_).constData(), W_OK) != 0) {
        return fail(Step::ReadOnly, errno);
    }
    QByteArray pattern = native(folder() + QStringLiteral("/.") + QFileInfo(final_).fileName() +
                                QStringLiteral(".XXXXXX"));
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        // A writable file in a folder that cannot take the temporary file: the content is made
        // elsewhere and written over it at commit.
        const int e = errno;
        if (kind_ != Kind::Regular || ::access(native(final_).constData(), W_OK) != 0) {
            return fail(Step::Create, e);
        }
        const QByteArray tmp = qgetenv("TMPDIR");
        pattern = (tmp.isEmpty() ? QByteArray("/tmp") : tmp) + "/kestrix.XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            return fail(Step::Create, errno);
        }
        inPlace_ = true;
    }
    fd_ = fd;
    content_ = QFile::decodeName(pattern);
    return Step::Done;
}

WriteTarget::Step WriteTarget::openSpecial(const std::atomic<bool>* cancel) {
    const QByteArray name = native(final_);
    // Without a reader a FIFO's open would wait without end: it is tried without waiting
    // (ENXIO: no reader yet) until a reader comes or the caller cancels.
    for (;;) {
        if (cancel != nullptr && cancel->load()) {
            return fail(Step::Cancelled, ECANCELED);
        }
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            fd_ = fd;
            return Step::Done;
        }
        // Without a cancel flag nothing could end the wait: no reader is a failure then.
        if ((errno != ENXIO && errno != EINTR) || (errno == ENXIO && cancel == nullptr)) {
            return fail(Step::Open, errno);
        }
        if (errno == ENXIO) {
            std::this_thread::sleep_for(kReaderPoll);
        }
    }
}

WriteTarget::Step WriteTarget::commit(bool replace) {
    if (kind_ == Kind::Special || fd_ < 0) {
        return Step::Done;
    }
    if (inPlace_) {
        return writeInPlace();
    }
    // A replaced file keeps its permission bits; a new one takes the usual ones.
    mode_t mode = 0;
    struct stat now {};
    if (::stat(native(final_).constData(), &now) == 0) {
        mode = now.st_mode & 0777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        return fail(Step::Write, errno);
    }
    const QByteArray from = native(content_);
    const QByteArray to = native(final_);
    int rc = replace ? ::rename(from.constData(), to.constData())
                     : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                   RENAME_NOREPLACE);
    if (rc != 0 && !replace && errno == EINVAL) {
        // The file system cannot rename without replacing: link, then drop the old name.
        rc = ::link(from.constData(), to.constData());
        if (rc == 0) {
            ::unlink(from.constData());
        }
    }
    if (rc != 0) {
        return fail(errno == EEXIST ? Step::Exists : Step::Write, errno);
    }
    content_.clear();
    return Step::Done;
}

WriteTarget::Step WriteTarget::writeInPlace() {
    struct stat content {};
    if (::fstat(fd_, &content) != 0) {
        return fail(Step::Write, errno);
    }
    const int out = ::open(native(final_).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (out < 0) {
        return fail(Step::Open, errno);
    }
    struct stat old {};
    ::fstat(out, &old);
    // The space of the new content first, so a full disk fails before any byte changes.
    if (const int e = ::posix_fallocate(out, 0, content.st_size); e != 0) {
        struct stat after {};
        if (::fstat(out, &after) == 0 && after.st_size != old.st_size) {
            (void)::ftruncate(out, old.st_size);
        }
        ::close(out);
        return fail(Step::Write, e);
    }
    char buffer[256 * 1024];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(fd_, buffer, sizeof buffer, at)) != 0; at += n) {
        if (n < 0 && errno == EINTR) {
            n = 0;
            continue;
        }
        if (n < 0 || !writeAll(out, buffer, size_t(n), at)) {
            const int e = errno;
            ::close(out);
            return fail(Step::Write, e);
        }
    }
    if (::ftruncate(out, content.st_size) != 0 || (::fsync(out) != 0 && errno != EINVAL)) {
        const int e = errno;
        ::close(out);
        return fail(Step::Write, e);
    }
    if (::close(out) != 0) {
        return fail(Step::Write, errno);
    }
    return Step::Done;
}

}  // namespace kestrix
