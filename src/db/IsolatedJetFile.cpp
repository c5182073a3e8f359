#include "db/IsolatedJetFile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "db/BatchRing.h"
#include "db/DbError.h"
#include "db/MessageSource.h"
#include "db/ReaderMessages.h"
#include "db/ReaderService.h"
#include "format/Version.h"

extern char** environ;

namespace kestrix {

namespace {

DbError changed(const QString& path) {
    return DbError(
        QStringLiteral("The database file \"%1\" changed while it was read; open it again.")
            .arg(path));
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the child starts with: the socket on its fixed descriptor and nothing else of the
// parent's (copies of other descriptors would keep other readers' sockets from closing);
// nothing to read or print, as the parent's input and output are not the child's to hold.
// Standard error stays for the sanitizers' reports.
class SpawnActions {
public:
    explicit SpawnActions(int socket) {
        error_ = ::posix_spawn_file_actions_init(&actions_);
        if (error_ != 0) {
            return;
        }
        initialised_ = true;
        error_ = ::posix_spawn_file_actions_adddup2(&actions_, socket, ReaderService::kSocketFd);
        if (error_ == 0) {
            error_ =
                ::posix_spawn_file_actions_addclosefrom_np(&actions_, ReaderService::kSocketFd + 1);
        }
        if (error_ == 0) {
            error_ = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                        O_RDONLY, 0);
        }
        if (error_ == 0) {
            error_ = ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null",
                                                        O_WRONLY, 0);
        }
    }
    ~SpawnActions() {
        if (initialised_) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // 0, or the error that kept the actions from being set up.
    int error() const { return error_; }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool initialised_ = false;
    int error_ = 0;
};

// Starts `program` with `argv`, the socket end `socket` handed over; 0 or the error.
int spawnReader(const QByteArray& program, char* const argv[], int socket, pid_t& pid) {
    // The socket must not sit on the descriptor it is moved to: a copy onto itself would
    // keep its close-on-exec flag.
    int moved = -1;
    if (socket == ReaderService::kSocketFd) {
        moved = ::fcntl(socket, F_DUPFD_CLOEXEC, ReaderService::kSocketFd + 1);
        if (moved < 0) {
            return errno;
        }
        socket = moved;
    }
    const SpawnActions actions(socket);
    const int error = actions.error() != 0 ? actions.error()
                                           : ::posix_spawn(&pid, program.constData(), actions.get(),
                                                           nullptr, argv, environ);
    if (moved >= 0) {
        ::close(moved);
    }
    return error;
}

}  // namespace

// One child process and the parent's end of the socket to it. A child still running when
// this goes away is killed; every child is reaped.
class IsolatedJetFile::Reader {
public:
    // `nativePath` is `path` as the file system spells it.
    Reader(const QString& path, const std::string& nativePath, const Options& options)
        : source_(-1, nativePath, options.silenceLimitMs),
          ringSlots_(options.ringSlots),
          ringSlotBytes_(options.ringSlotBytes) {
        const QString program =
            options.readerProgram.isEmpty() ? defaultReaderProgram() : options.readerProgram;
        const QByteArray nativeProgram = QFile::encodeName(program);
        if (::access(nativeProgram.constData(), X_OK) != 0) {
            throw missingProgram(path, program, errno);
        }
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            const int error = errno;
            throw DbError(QStringLiteral("\"%1\" cannot be read: no connection to a reader "
                                         "process: %2.")
                              .arg(path, systemError(error)));
        }
        const QByteArray parent = QByteArray::number(qint64(::getpid()));
        char* argv[] = {const_cast<char*>("kestrix-reader"), const_cast<char*>(parent.data()),
                        const_cast<char*>(nativePath.c_str()), nullptr};
        const int error = spawnReader(nativeProgram, argv, fds[1], pid_);
        ::close(fds[1]);
        if (error != 0) {
            ::close(fds[0]);
            if (error == ENOENT || error == EACCES || error == ENOEXEC) {
                throw missingProgram(path, program, error);
            }
            throw DbError(QStringLiteral("\"%1\" cannot be read: no reader process: %2.")
                              .arg(path, systemError(error)));
        }
        fd_ = fds[0];
        // A bigger buffer lets the child run further ahead of the import (best effort).
        const int size = 1024 * 1024;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        source_ = MessageSource(fd_, nativePath, options.silenceLimitMs);
    }
    ~Reader() {
        ::close(fd_);
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    MessageSource& source() { return source_; }

    // Asks for the rows of table `index`, offering a ring for them with the first request;
    // false when the child is gone.
    bool request(std::uint32_t index) {
        if (!offered_) {
            offered_ = true;
            ring_ = BatchRing::create(ringSlots_, ringSlotBytes_);
            if (ring_ && !offerRing()) {
                return false;
            }
        }
        return ::send(fd_, &index, sizeof index, MSG_NOSIGNAL) == ssize_t(sizeof index);
    }

    BatchRing* ring() { return ring_.get(); }

private:
    static DbError missingProgram(const QString& path, const QString& program, int error) {
        return DbError(QStringLiteral("\"%1\" cannot be read: the reader program \"%2\" cannot be "
                                      "started: %3.")
                           .arg(path, program, systemError(error)));
    }

    // Sends the ring's descriptor and shape; the child holds the ring from then on.
    bool offerRing() {
        struct {
            std::uint32_t tag = ReaderMessages::kRingOffer;
            std::uint32_t slotCount;
            std::uint64_t slotBytes;
        } offer;
        static_assert(sizeof offer == 16);
        offer.slotCount = ring_->slotCount();
        offer.slotBytes = ring_->slotBytes();
        iovec io{&offer, sizeof offer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        const int fd = ring_->fd();
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
        ssize_t n = -1;
        do {
            n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        ring_->closeFd();
        return n == ssize_t(sizeof offer);
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    MessageSource source_;
    std::uint32_t ringSlots_;
    std::size_t ringSlotBytes_;
    bool offered_ = false;
    std::unique_ptr<BatchRing> ring_;
};

QString IsolatedJetFile::defaultReaderProgram() {
    const QString folder =
        QCoreApplication::instance() != nullptr
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QString installed =
        QDir::cleanPath(folder + u'/' + QLatin1String(kReaderFolderFromPrograms) +
                        QStringLiteral("/kestrix-reader"));
    return QFileInfo::exists(installed) ? installed : folder + QStringLiteral("/kestrix-reader");
}

std::unique_ptr<IsolatedJetFile::Reader> IsolatedJetFile::start() {
    auto reader = std::make_unique<Reader>(path_, nativePath_, options_);
    std::vector<JetTableInfo> tables = ReaderMessages::readCatalog(reader->source(), nativePath_);
    // Names as Qt reads UTF-8: a byte that is none becomes U+FFFD.
    for (JetTableInfo& table : tables) {
        table.name = QString::fromUtf8(table.name).toStdString();
        for (JetColumn& column : table.columns) {
            column.name = QString::fromUtf8(column.name).toStdString();
        }
    }
    if (tables_.empty()) {
        tables_ = std::move(tables);
    } else {
        const auto sameShape = [](const JetTableInfo& a, const JetTableInfo& b) {
            return a.name == b.name && a.columns.size() == b.columns.size();
        };
        if (!std::equal(tables.begin(), tables.end(), tables_.begin(), tables_.end(), sameShape)) {
            throw changed(path_);
        }
    }
    return reader;
}

IsolatedJetFile::IsolatedJetFile(const QString& path) : IsolatedJetFile(path, Options()) {}

IsolatedJetFile::IsolatedJetFile(const QString& path, const Options& options)
    : path_(path), nativePath_(QFile::encodeName(path).toStdString()), options_(options) {
    reader_ = start();
}

IsolatedJetFile::~IsolatedJetFile() = default;

const std::string& IsolatedJetFile::path() const {
    return nativePath_;
}

const std::vector<JetTableInfo>& IsolatedJetFile::tables() const {
    return tables_;
}

void IsolatedJetFile::prepareReading() {
    if (!reader_) {
        reader_ = start();
    }
}

void IsolatedJetFile::readBatches(std::size_t index, const BatchHandler& handler) {
    const std::size_t columns = tables_.at(index).columns.size();
    if (!reader_) {
        // The last child failed: a new one opens the file afresh.
        reader_ = start();
    }
    // Until the stream is read to its end, a failure leaves the child out of step: drop it.
    std::optional<std::string> error;
    try {
        if (!reader_->request(std::uint32_t(index))) {
            throw ReaderMessages::damaged(nativePath_);
        }
        error = ReaderMessages::readRows(reader_->source(), nativePath_, columns, reader_->ring(),
                                         handler);
    } catch (...) {
        reader_.reset();
        throw;
    }
    if (error) {
        throw DbError(*error);
    }
}

}  // namespace kestrix
