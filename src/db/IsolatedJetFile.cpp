#include "db/IsolatedJetFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "db/DbError.h"

namespace kestrix {

namespace {

// What the child sends: the catalog first, then for each request the rows of one table, each
// ending in an end mark; or an error in place of either.
enum Tag : std::uint8_t { kCatalog = 'C', kRows = 'T', kRow = 'R', kEnd = 'E', kError = 'X' };

constexpr std::size_t kChunk = 256 * 1024;

DbError Damaged(const QString& path) {
    return DbError(
        QStringLiteral("The file is damaged or is not an Access database: \"%1\".").arg(path));
}

DbError Changed(const QString& path) {
    return DbError(
        QStringLiteral("The database file \"%1\" changed while it was read; open it again.")
            .arg(path));
}

// The child's end: buffered writes; a failed write ends the child.
class Sink {
public:
    explicit Sink(int fd) : fd_(fd) { buffer_.reserve(kChunk + 1024); }

    void Put(const void* data, std::size_t size) {
        buffer_.append(static_cast<const char*>(data), size);
        if (buffer_.size() >= kChunk) {
            Flush();
        }
    }
    void Byte(std::uint8_t v) { Put(&v, 1); }
    void U32(std::uint32_t v) { Put(&v, sizeof v); }
    void I64(std::int64_t v) { Put(&v, sizeof v); }
    void F64(double v) { Put(&v, sizeof v); }
    void Bytes(std::string_view v) {
        U32(std::uint32_t(v.size()));
        Put(v.data(), v.size());
    }
    void Text(const QString& v) {
        const QByteArray utf8 = v.toUtf8();
        Bytes(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }

    void Flush() {
        const char* p = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ::_exit(2);
            }
            p += n;
            left -= std::size_t(n);
        }
        buffer_.clear();
    }

private:
    int fd_;
    std::string buffer_;
};

// The parent's end: reads with a limit on silence. Any shortfall means the child died or
// hung, and the file is taken as damaged.
class Source {
public:
    Source(int fd, const QString& path) : fd_(fd), path_(path) {}

    const char* Need(std::size_t size) {
        if (end_ - pos_ < size) {
            Fill(size);
        }
        const char* p = buffer_.data() + pos_;
        pos_ += size;
        return p;
    }
    std::uint8_t Byte() { return std::uint8_t(*Need(1)); }
    template <typename T>
    T Scalar() {
        T v;
        std::memcpy(&v, Need(sizeof v), sizeof v);
        return v;
    }
    void Bytes(std::string& out) {
        const auto size = Scalar<std::uint32_t>();
        out.assign(Need(size), size);
    }
    QString Text() {
        const auto size = Scalar<std::uint32_t>();
        return QString::fromUtf8(Need(size), qsizetype(size));
    }

private:
    void Fill(std::size_t size) {
        // Keep the unread bytes at the front, then read until `size` of them are there.
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        if (buffer_.size() < std::max(size, kChunk)) {
            buffer_.resize(std::max(size, kChunk));
        }
        while (end_ < size) {
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, IsolatedJetFile::kSilenceLimitMs);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                throw Damaged(path_);
            }
            const ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                throw Damaged(path_);
            }
            end_ += std::size_t(n);
        }
    }

    int fd_;
    QString path_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

void SendCatalog(Sink& sink, const JetFile& file) {
    sink.Byte(kCatalog);
    sink.U32(std::uint32_t(file.tables().size()));
    for (const JetTableInfo& table : file.tables()) {
        sink.Text(table.name);
        sink.I64(table.rowCount);
        sink.U32(std::uint32_t(table.columns.size()));
        for (const JetColumn& column : table.columns) {
            sink.Text(column.name);
            sink.U32(std::uint32_t(column.type));
            sink.U32(std::uint32_t(column.scale));
        }
    }
    sink.Byte(kEnd);
}

void SendRows(Sink& sink, JetFile& file, std::size_t index) {
    sink.Byte(kRows);
    file.ReadRows(index, [&sink](const std::vector<JetCell>& cells) {
        sink.Byte(kRow);
        for (const JetCell& cell : cells) {
            sink.Byte(std::uint8_t(cell.kind));
            switch (cell.kind) {
                case JetCell::Kind::Null:
                    break;
                case JetCell::Kind::Integer:
                    sink.I64(cell.integer);
                    break;
                case JetCell::Kind::Real:
                    sink.F64(cell.real);
                    break;
                case JetCell::Kind::Text:
                case JetCell::Kind::Blob:
                    sink.Bytes(cell.bytes);
                    break;
            }
        }
    });
    sink.Byte(kEnd);
}

// Runs `work`, sending its DbError (or any other failure) in place of what it would send.
template <typename Work>
void Guarded(Sink& sink, Work work) {
    try {
        work();
    } catch (const DbError& e) {
        sink.Byte(kError);
        sink.Text(e.message());
    } catch (const std::exception& e) {
        sink.Byte(kError);
        sink.Text(QString::fromLocal8Bit(e.what()));
    }
    sink.Flush();
}

// The child: opens the file, sends the catalog, then answers each table number the parent
// sends until the parent closes its end.
[[noreturn]] void Serve(const QString& path, int fd) {
    // Ends with the parent's thread that started it, even when stuck inside libmdb.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A crash leaves no core file behind.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // Only the socket stays open: copies of the parent's other descriptors would keep other
    // readers' sockets from closing.
    if (fd > 3) {
        ::close_range(3, unsigned(fd) - 1, 0);
    }
    ::close_range(unsigned(fd) + 1, ~0U, 0);
    // Nothing to read or print: the parent's input and output are not the child's to hold.
    // Standard error stays for the sanitizers' reports.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }

    Sink sink(fd);
    std::unique_ptr<JetFile> file;
    Guarded(sink, [&] {
        file = std::make_unique<JetFile>(path);
        SendCatalog(sink, *file);
    });
    while (file) {
        std::uint32_t index = 0;
        std::size_t got = 0;
        while (got < sizeof index) {
            const ssize_t n = ::read(fd, reinterpret_cast<char*>(&index) + got, sizeof index - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ::_exit(0);
            }
            got += std::size_t(n);
        }
        Guarded(sink, [&] { SendRows(sink, *file, index); });
    }
    // No exit handlers and no stdio flushes: they belong to the parent.
    ::_exit(0);
}

}  // namespace

// One child process and the parent's end of the socket to it. A child still running when
// this goes away is killed; every child is reaped.
class IsolatedJetFile::Reader {
public:
    explicit Reader(const QString& path) : source_(-1, path) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            throw DbError(QStringLiteral("\"%1\" cannot be read: no connection to a reader "
                                         "process: %2.")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            throw DbError(QStringLiteral("\"%1\" cannot be read: no reader process: %2.")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (pid_ == 0) {
            ::close(fds[0]);
            Serve(path, fds[1]);
        }
        ::close(fds[1]);
        fd_ = fds[0];
        // A bigger buffer lets the child run further ahead of the import (best effort).
        const int size = 1024 * 1024;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        source_ = Source(fd_, path);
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

    Source& source() { return source_; }

    // Asks for the rows of table `index`; false when the child is gone.
    bool Request(std::uint32_t index) {
        return ::send(fd_, &index, sizeof index, MSG_NOSIGNAL) == ssize_t(sizeof index);
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    Source source_;
};

std::unique_ptr<IsolatedJetFile::Reader> IsolatedJetFile::Start() {
    auto reader = std::make_unique<Reader>(path_);
    Source& source = reader->source();
    const std::uint8_t tag = source.Byte();
    if (tag == kError) {
        throw DbError(source.Text());
    }
    if (tag != kCatalog) {
        throw Damaged(path_);
    }
    std::vector<JetTableInfo> tables(source.Scalar<std::uint32_t>());
    for (JetTableInfo& table : tables) {
        table.name = source.Text();
        table.rowCount = source.Scalar<std::int64_t>();
        table.columns.resize(source.Scalar<std::uint32_t>());
        for (JetColumn& column : table.columns) {
            column.name = source.Text();
            column.type = JetType(source.Scalar<std::uint32_t>());
            column.scale = int(source.Scalar<std::uint32_t>());
        }
    }
    if (source.Byte() != kEnd) {
        throw Damaged(path_);
    }
    if (tables_.empty()) {
        tables_ = std::move(tables);
    } else {
        const auto sameShape = [](const JetTableInfo& a, const JetTableInfo& b) {
            return a.name == b.name && a.columns.size() == b.columns.size();
        };
        if (!std::equal(tables.begin(), tables.end(), tables_.begin(), tables_.end(), sameShape)) {
            throw Changed(path_);
        }
    }
    return reader;
}

IsolatedJetFile::IsolatedJetFile(const QString& path) : path_(path) {
    reader_ = Start();
}

IsolatedJetFile::~IsolatedJetFile() = default;

const QString& IsolatedJetFile::path() const {
    return path_;
}

const std::vector<JetTableInfo>& IsolatedJetFile::tables() const {
    return tables_;
}

void IsolatedJetFile::ReadRows(std::size_t index, const RowHandler& handler) {
    const std::size_t columns = tables_.at(index).columns.size();
    if (!reader_) {
        // The last child failed: a new one opens the file afresh.
        reader_ = Start();
    }
    // Until the stream is read to its end, a failure leaves the child out of step: drop it.
    bool inStep = false;
    try {
        if (!reader_->Request(std::uint32_t(index))) {
            throw Damaged(path_);
        }
        Source& source = reader_->source();
        std::uint8_t tag = source.Byte();
        if (tag == kRows) {
            std::vector<JetCell> cells(columns);
            std::vector<std::string> bytes(columns);
            while ((tag = source.Byte()) == kRow) {
                for (std::size_t c = 0; c < columns; ++c) {
                    JetCell& cell = cells[c];
                    cell = JetCell{};
                    const auto kind = JetCell::Kind(source.Byte());
                    switch (kind) {
                        case JetCell::Kind::Null:
                            break;
                        case JetCell::Kind::Integer:
                            cell.kind = kind;
                            cell.integer = source.Scalar<std::int64_t>();
                            break;
                        case JetCell::Kind::Real:
                            cell.kind = kind;
                            cell.real = source.Scalar<double>();
                            break;
                        case JetCell::Kind::Text:
                        case JetCell::Kind::Blob:
                            cell.kind = kind;
                            source.Bytes(bytes[c]);
                            cell.bytes = bytes[c];
                            break;
                        default:
                            throw Damaged(path_);
                    }
                }
                handler(cells);
            }
        }
        if (tag == kError) {
            const QString message = source.Text();
            inStep = true;
            throw DbError(message);
        }
        if (tag != kEnd) {
            throw Damaged(path_);
        }
    } catch (...) {
        if (!inStep) {
            reader_.reset();
        }
        throw;
    }
}

}  // namespace kestrix
