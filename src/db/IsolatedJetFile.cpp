#include "db/IsolatedJetFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "db/DbError.h"

namespace kestrix {

namespace {

// What the child sends: a catalog or the rows of one table, then an end mark; or an error.
enum Tag : std::uint8_t { kCatalog = 'C', kRows = 'T', kRow = 'R', kEnd = 'E', kError = 'X' };

DbError Damaged(const QString& path) {
    return DbError(
        QStringLiteral("The file is damaged or is not an Access database: \"%1\".").arg(path));
}

// The child's end of the pipe: buffered writes; a failed write ends the child.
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
    void Text(const QString& v) { Bytes(v.toUtf8().toStdString()); }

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
    static constexpr std::size_t kChunk = 256 * 1024;
    int fd_;
    std::string buffer_;
};

// The parent's end of the pipe: reads with a limit on silence. Any shortfall means the child
// died or hung: the file is taken as damaged.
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
        const std::uint32_t size = Scalar<std::uint32_t>();
        out.assign(Need(size), size);
    }
    QString Text() {
        std::string bytes;
        Bytes(bytes);
        return QString::fromStdString(bytes);
    }

private:
    void Fill(std::size_t size) {
        // Keep the unread bytes at the front, then read until `size` of them are there.
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        if (buffer_.size() < std::max<std::size_t>(size, kChunk)) {
            buffer_.resize(std::max<std::size_t>(size, kChunk));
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
            const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                throw Damaged(path_);
            }
            end_ += std::size_t(n);
        }
    }

    static constexpr std::size_t kChunk = 256 * 1024;
    int fd_;
    const QString& path_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// A child process and the read end of its pipe; a child still running when this goes away
// is killed, and every child is reaped.
class Child {
public:
    template <typename Work>
    Child(const QString& path, Work work) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw DbError(QStringLiteral("\"%1\" cannot be read: no pipe to a reader process: %2.")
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
            RunChild(fds[1], work);
        }
        ::close(fds[1]);
        fd_ = fds[0];
        // A bigger pipe lets the reader run further ahead of the import (best effort).
        ::fcntl(fd_, F_SETPIPE_SZ, 1024 * 1024);
    }
    ~Child() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int fd() const { return fd_; }

    // Waits for a child that has sent everything; true when it ended normally.
    bool Finish() {
        ::close(fd_);
        fd_ = -1;
        const int status = Reap();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    template <typename Work>
    [[noreturn]] static void RunChild(int fd, Work& work) {
        // A crash of the reader leaves no core file behind.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        Sink sink(fd);
        try {
            work(sink);
        } catch (const DbError& e) {
            sink.Byte(kError);
            sink.Text(e.message());
        } catch (const std::exception& e) {
            sink.Byte(kError);
            sink.Text(QString::fromLocal8Bit(e.what()));
        }
        sink.Flush();
        // No exit handlers and no stdio flushes: they belong to the parent.
        ::_exit(0);
    }

    int Reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
};

// Reads an error sent by the child, or checks for the end mark.
[[noreturn]] void ThrowSent(Source& source) {
    throw DbError(source.Text());
}

void ExpectEnd(Child& child, Source& source, const QString& path) {
    const std::uint8_t tag = source.Byte();
    if (tag == kError) {
        ThrowSent(source);
    }
    if (tag != kEnd || !child.Finish()) {
        throw Damaged(path);
    }
}

}  // namespace

IsolatedJetFile::IsolatedJetFile(const QString& path) : path_(path) {
    Child child(path, [&path](Sink& sink) {
        const JetFile file(path);
        sink.Byte(kCatalog);
        sink.U32(std::uint32_t(file.tables().size()));
        for (const JetTableInfo& table : file.tables()) {
            sink.Text(table.name);
            sink.I64(table.rowCountHint);
            sink.U32(std::uint32_t(table.columns.size()));
            for (const JetColumn& column : table.columns) {
                sink.Text(column.name);
                sink.U32(std::uint32_t(column.type));
                sink.U32(std::uint32_t(column.scale));
            }
        }
        sink.Byte(kEnd);
    });
    Source source(child.fd(), path_);
    const std::uint8_t tag = source.Byte();
    if (tag == kError) {
        ThrowSent(source);
    }
    if (tag != kCatalog) {
        throw Damaged(path_);
    }
    const std::uint32_t count = source.Scalar<std::uint32_t>();
    for (std::uint32_t t = 0; t < count; ++t) {
        JetTableInfo table;
        table.name = source.Text();
        table.rowCountHint = source.Scalar<std::int64_t>();
        const std::uint32_t columns = source.Scalar<std::uint32_t>();
        for (std::uint32_t c = 0; c < columns; ++c) {
            JetColumn column;
            column.name = source.Text();
            column.type = JetType(source.Scalar<std::uint32_t>());
            column.scale = int(source.Scalar<std::uint32_t>());
            table.columns.push_back(std::move(column));
        }
        tables_.push_back(std::move(table));
    }
    ExpectEnd(child, source, path_);
}

IsolatedJetFile::~IsolatedJetFile() = default;

const QString& IsolatedJetFile::path() const {
    return path_;
}

const std::vector<JetTableInfo>& IsolatedJetFile::tables() const {
    return tables_;
}

void IsolatedJetFile::ReadRows(std::size_t index, const RowHandler& handler) {
    const JetTableInfo& expected = tables_.at(index);
    Child child(path_, [this, index](Sink& sink) {
        JetFile file(path_);
        const auto& tables = file.tables();
        if (index >= tables.size() || tables[index].name != tables_[index].name ||
            tables[index].columns.size() != tables_[index].columns.size()) {
            throw DbError(
                QStringLiteral("The database file \"%1\" changed while it was read; open it again.")
                    .arg(path_));
        }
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
    });

    Source source(child.fd(), path_);
    std::uint8_t tag = source.Byte();
    if (tag == kError) {
        ThrowSent(source);
    }
    if (tag != kRows) {
        throw Damaged(path_);
    }
    const std::size_t columns = expected.columns.size();
    std::vector<JetCell> cells(columns);
    std::vector<std::string> bytes(columns);
    while ((tag = source.Byte()) == kRow) {
        for (std::size_t c = 0; c < columns; ++c) {
            JetCell& cell = cells[c];
            cell = JetCell{};
            const std::uint8_t kind = source.Byte();
            switch (JetCell::Kind(kind)) {
                case JetCell::Kind::Null:
                    break;
                case JetCell::Kind::Integer:
                    cell.kind = JetCell::Kind::Integer;
                    cell.integer = source.Scalar<std::int64_t>();
                    break;
                case JetCell::Kind::Real:
                    cell.kind = JetCell::Kind::Real;
                    cell.real = source.Scalar<double>();
                    break;
                case JetCell::Kind::Text:
                case JetCell::Kind::Blob:
                    cell.kind = JetCell::Kind(kind);
                    source.Bytes(bytes[c]);
                    cell.bytes = bytes[c];
                    break;
                default:
                    throw Damaged(path_);
            }
        }
        handler(cells);
    }
    if (tag == kError) {
        ThrowSent(source);
    }
    if (tag != kEnd || !child.Finish()) {
        throw Damaged(path_);
    }
}

}  // namespace kestrix
