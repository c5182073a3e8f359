#include "export/CsvWriter.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileDevice>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/DbError.h"
#include "db/TextTable.h"
#include "export/CsvCells.h"
#include "export/ParallelLines.h"
#include "export/WatchedDevice.h"
#include "export/Windows1252Encoder.h"

namespace kestrix {

namespace {

constexpr std::size_t kChunkBytes = std::size_t(1) << 20;
// How much of a file is written between two requests to start writing it out to disk.
constexpr std::size_t kWritebackBytes = std::size_t(16) << 20;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The UTF-8 of Windows-1252 text that the encoder wrote.
std::string utf8Of(std::string_view cp1252) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("The Windows-1252 converter of the C library is not available.");
    }
    // A Windows-1252 byte takes at most three UTF-8 bytes.
    out.resize(cp1252.size() * 3);
    char* in = const_cast<char*>(cp1252.data());
    std::size_t inLeft = cp1252.size();
    char* dest = out.data();
    std::size_t destLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dest, &destLeft);
    iconv_close(cd);
    if (rc == std::size_t(-1) || inLeft != 0) {
        throw std::runtime_error("Windows-1252 text could not be turned into UTF-8.");
    }
    out.resize(out.size() - destLeft);
    return out;
}

// Where the lines start on a device that can go back there (a regular file, a buffer), seen
// through a WatchedDevice too; nothing for a pipe, a FIFO or a terminal.
class Rewind {
public:
    static std::optional<Rewind> of(QIODevice* device) {
        if (auto* watched = qobject_cast<WatchedDevice*>(device)) {
            device = watched->target();
        }
        if (!device || device->isSequential()) {
            return std::nullopt;
        }
        Rewind r;
        r.device_ = device;
        r.start_ = device->pos();
        // Opened for appending (>> in a shell), every write goes to the end whatever the
        // position: the lines start at the size it has now, and going back cuts it there.
        if (auto* file = qobject_cast<QFileDevice*>(device); file && file->handle() >= 0) {
            const int flags = ::fcntl(file->handle(), F_GETFL);
            struct stat st {};
            if (flags != -1 && (flags & O_APPEND) != 0) {
                if (::fstat(file->handle(), &st) != 0) {
                    return std::nullopt;
                }
                r.fd_ = file->handle();
                r.start_ = st.st_size;
            }
        }
        return r;
    }

    // Back to the start, where the lines are written again; what was written after it is
    // either cut (appending) or written over by lines at least as long.
    bool go() const {
        if (fd_ >= 0 && ::ftruncate(fd_, start_) != 0) {
            return false;
        }
        return device_->seek(start_);
    }

private:
    QIODevice* device_ = nullptr;
    qint64 start_ = 0;
    int fd_ = -1;
};

// The descriptor of a regular file that `device` writes into (seen through a WatchedDevice
// too), else -1.
int regularFileOf(QIODevice* device) {
    if (auto* watched = qobject_cast<WatchedDevice*>(device)) {
        device = watched->target();
    }
    auto* file = qobject_cast<QFileDevice*>(device);
    struct stat st {};
    if (!file || file->handle() < 0 || ::fstat(file->handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return file->handle();
}

// Collects the lines in chunks and hands each full chunk to the device. A provisional
// Windows-1252 sink turns into UTF-8 with a byte-order mark at the first cell that needs it:
// at once while nothing has gone to the device (its lines so far turned into UTF-8), otherwise
// by asking for the lines to be written again (restartNeeded). Lines come a cell at a time, or
// a batch of whole lines at a time made elsewhere (take).
class LineSink {
public:
    LineSink(QIODevice* device, CsvWriter::Style style, CsvWriter::Encoding encoding,
             bool provisional)
        : device_(device),
          encoding_(encoding),
          provisional_(provisional),
          cells_(style),
          writeback_(regularFileOf(device)) {
        buffer_.room(kChunkBytes + 4096);
        if (encoding_ == CsvWriter::Encoding::Utf8WithBom) {
            buffer_.append(kBom);
        }
    }

    bool ok() const { return ok_; }
    // The sink wants no more lines: the device failed, or they must be written again.
    bool stopped() const { return !ok_ || restart_; }
    bool restartNeeded() const { return restart_; }
    CsvWriter::Encoding encoding() const { return encoding_; }
    QString error() const { return error_; }
    // How cells are to be made now.
    CsvCells::Mode mode() const {
        if (encoding_ != CsvWriter::Encoding::Windows1252) {
            return CsvCells::Mode::Utf8;
        }
        return provisional_ ? CsvCells::Mode::Windows1252Provisional : CsvCells::Mode::Windows1252;
    }

    void appendCell(std::string_view utf8) {
        if (!cells_.append(buffer_, utf8, firstCell_, mode())) {
            turnToUtf8();
            cells_.append(buffer_, utf8, firstCell_, CsvCells::Mode::Utf8);
        }
        firstCell_ = false;
    }

    void endLine() {
        cells_.endLine(buffer_);
        firstCell_ = true;
        if (buffer_.size() >= kChunkBytes && !restart_) {
            flush();
        }
    }

    // Whole lines in Windows-1252 or UTF-8, as mode() was when they were made; false when the
    // sink wants no more.
    bool take(std::string_view lines, bool windows1252) {
        if (stopped()) {
            return false;
        }
        std::string turned;
        if (encoding_ == CsvWriter::Encoding::Windows1252 && !windows1252) {
            turnToUtf8();
            if (restart_) {
                return false;
            }
        } else if (encoding_ != CsvWriter::Encoding::Windows1252 && windows1252) {
            // Made before the sink turned.
            turned = utf8Of(lines);
            lines = turned;
        }
        if (!sent_ && buffer_.size() + lines.size() < kChunkBytes) {
            buffer_.append(lines);
            return true;
        }
        flush();
        send(lines.data(), lines.size());
        return ok_;
    }

    void flush() {
        if (restart_) {
            return;
        }
        send(buffer_.view().data(), buffer_.size());
        buffer_.clear();
    }

private:
    void send(const char* data, std::size_t size) {
        // A short write is retried, so the device reports why it stopped.
        qint64 left = qint64(size);
        sent_ = sent_ || left > 0;
        while (ok_ && left > 0) {
            const qint64 written = device_->write(data, left);
            ok_ = written > 0;
            if (written == 0) {
                error_ = QStringLiteral("The device took no more data.");
            } else if (written < 0) {
                error_ = device_->errorString();
            }
            data += std::max<qint64>(written, 0);
            left -= std::max<qint64>(written, 0);
            unsynced_ += std::size_t(std::max<qint64>(written, 0));
        }
        // The file system starts writing out what it holds, so that the flush to disk when
        // the file is complete finds most of it done.
        if (writeback_ >= 0 && unsynced_ >= kWritebackBytes) {
            ::sync_file_range(writeback_, 0, 0, SYNC_FILE_RANGE_WRITE);
            unsynced_ = 0;
        }
    }

    void turnToUtf8() {
        if (sent_) {
            restart_ = true;
            return;
        }
        const std::string lines = utf8Of(buffer_.view());
        buffer_.clear();
        buffer_.append(kBom);
        buffer_.append(lines);
        encoding_ = CsvWriter::Encoding::Utf8WithBom;
    }

    QIODevice* device_;
    CsvWriter::Encoding encoding_;
    bool provisional_;
    CsvCells cells_;
    int writeback_;
    std::size_t unsynced_ = 0;
    LineBytes buffer_;
    bool firstCell_ = true;
    bool sent_ = false;
    bool restart_ = false;
    bool ok_ = true;
    QString error_;
};

std::vector<std::string> headerUtf8(const QStringList& header) {
    std::vector<std::string> cells;
    cells.reserve(std::size_t(header.size()));
    for (const QString& name : header) {
        cells.push_back(name.toStdString());
    }
    return cells;
}

bool headerFits(const ResultRows& rows) {
    Windows1252Encoder encoder;
    for (const QString& name : rows.header()) {
        if (!encoder.canEncode(name.toStdString())) {
            return false;
        }
    }
    return true;
}

bool allKnownAscii(const ResultRows& rows) {
    for (int c = 0; c < rows.columnCount(); ++c) {
        if (!rows.knownAscii(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

CsvWriter::Encoding CsvWriter::encodingFor(const ResultRows& rows,
                                           const std::atomic<bool>* cancel) {
    const auto cancelled = [cancel](qsizetype row) {
        return (row & 1023) == 1023 && cancel != nullptr && cancel->load(std::memory_order_relaxed);
    };
    if (!headerFits(rows)) {
        return Encoding::Utf8WithBom;
    }
    Windows1252Encoder encoder;
    // Columns known to be ASCII are left out: stored numbers are never formatted for this.
    std::vector<int> columns;
    for (int c = 0; c < rows.columnCount(); ++c) {
        if (!rows.knownAscii(c)) {
            columns.push_back(c);
        }
    }
    if (columns.empty()) {
        return Encoding::Windows1252;
    }
    bool fits = true;
    if (const RowStream* stream = rows.stream()) {
        // A pass of its own, stopping at the first cell that does not fit.
        qsizetype seen = 0;
        stream->each([&](const StreamedRow& row) {
            for (const int c : columns) {
                fits = fits && encoder.canEncode(row.cell(c));
            }
            return fits && !cancelled(seen++);
        });
    }
    for (qsizetype r = 0; fits && !rows.stream() && r < rows.rowCount(); ++r) {
        if (cancelled(r)) {
            break;
        }
        for (const int c : columns) {
            fits = fits && encoder.canEncode(rows.cell(r, c));
        }
    }
    return fits ? Encoding::Windows1252 : Encoding::Utf8WithBom;
}

bool CsvWriter::write(QIODevice* device, const ResultRows& rows) {
    error_.clear();
    foundNoRows_ = false;
    if (!device || !device->isWritable()) {
        error_ = QStringLiteral("The export file is not open for writing.");
        return false;
    }
    try {
        return writeLines(device, rows);
    } catch (const DbError&) {
        // A streamed statement that fails or is cancelled is the caller's to report.
        throw;
    } catch (const std::runtime_error& missingConverter) {
        error_ = QString::fromLocal8Bit(missingConverter.what());
        return false;
    }
}

bool CsvWriter::writeLines(QIODevice* device, const ResultRows& rows) {
    // The encoding is settled before the first line where that costs nothing or the device
    // cannot go back; otherwise it is Windows-1252 until a cell needs UTF-8.
    std::optional<Rewind> rewind;
    bool provisional = false;
    if (choice_ == Choice::Utf8) {
        encoding_ = Encoding::Utf8;
    } else if (!headerFits(rows)) {
        encoding_ = Encoding::Utf8WithBom;
    } else if (allKnownAscii(rows)) {
        encoding_ = Encoding::Windows1252;
    } else if ((rewind = Rewind::of(device))) {
        encoding_ = Encoding::Windows1252;
        provisional = true;
    } else {
        encoding_ = encodingFor(rows, cancelFlag());
    }
    const int cols = rows.columnCount();
    const std::vector<std::string> header = headerUtf8(rows.header());
    for (;;) {
        LineSink sink(device, style_, encoding_, provisional);
        for (const std::string& name : header) {
            sink.appendCell(name);
        }
        sink.endLine();
        if (const RowStream* stream = rows.stream()) {
            // Rows of stored tables have their lines made on several threads.
            std::unique_ptr<ParallelLines> parallel;
            bool first = true;
            const std::int64_t written = stream->each([&](const StreamedRow& row) {
                if (first) {
                    first = false;
                    if (threads_ != 0 && row.stored().store) {
                        parallel = std::make_unique<ParallelLines>(
                            style_, cols, [&sink] { return sink.mode(); },
                            [&sink](std::string_view lines, bool windows1252) {
                                return sink.take(lines, windows1252);
                            },
                            threads_ < 0 ? ParallelLines::defaultThreads() : threads_);
                    }
                }
                if (parallel) {
                    return parallel->add(row);
                }
                for (int c = 0; c < cols; ++c) {
                    sink.appendCell(row.cell(c));
                }
                sink.endLine();
                return !sink.stopped();
            });
            if (parallel) {
                parallel->finish();
            }
            if (written == 0) {
                // Nothing is written, as for a result without rows nothing is exported.
                foundNoRows_ = true;
                error_ = QStringLiteral("The search found no rows.");
                return false;
            }
        }
        const qsizetype rowCount = rows.stream() ? 0 : rows.rowCount();
        for (qsizetype r = 0; r < rowCount && !sink.stopped(); ++r) {
            for (int c = 0; c < cols; ++c) {
                sink.appendCell(rows.cell(r, c));
            }
            sink.endLine();
        }
        if (sink.restartNeeded()) {
            // Lines already went out in Windows-1252: all of them again, in UTF-8.
            if (!rewind->go()) {
                error_ = device->errorString();
                return false;
            }
            encoding_ = Encoding::Utf8WithBom;
            provisional = false;
            continue;
        }
        sink.flush();
        encoding_ = sink.encoding();
        if (!sink.ok()) {
            error_ = sink.error();
            return false;
        }
        break;
    }
    // Files keep the last bytes in their own buffer; a full disk shows only when they go out.
    if (auto* file = qobject_cast<QFileDevice*>(device); file && !file->flush()) {
        error_ = file->errorString();
        return false;
    }
    return true;
}

}  // namespace kestrix
