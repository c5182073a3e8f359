#include "export/CsvWriter.h"

#include <QFileDevice>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/DbError.h"
#include "db/TextTable.h"
#include "export/Windows1252Encoder.h"

namespace kestrix {

namespace {

constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

// Collects the lines in chunks and hands each full chunk to the device.
class LineSink {
public:
    LineSink(QIODevice* device, CsvWriter::Encoding encoding)
        : device_(device), encoding_(encoding) {
        buffer_.reserve(kChunkBytes + 4096);
    }

    bool ok() const { return ok_; }
    QString error() const { return error_; }

    void appendRaw(std::string_view bytes) { buffer_.append(bytes); }

    void appendCell(std::string_view utf8) {
        buffer_.push_back('"');
        if (encoding_ == CsvWriter::Encoding::Windows1252 && !Windows1252Encoder::isAscii(utf8)) {
            cell_.clear();
            encoder_.append(utf8, cell_);
            appendDoubled(cell_);
        } else {
            appendDoubled(utf8);
        }
        buffer_.append("\",", 2);
    }

    void endLine() {
        buffer_.append("\r\n", 2);
        if (buffer_.size() >= kChunkBytes) {
            flush();
        }
    }

    void flush() {
        // A short write is retried, so the device reports why it stopped.
        const char* data = buffer_.data();
        qint64 left = qint64(buffer_.size());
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
        }
        buffer_.clear();
    }

private:
    void appendDoubled(std::string_view text) {
        if (text.empty())
            return;
        for (;;) {
            const void* hit = std::memchr(text.data(), '"', text.size());
            if (!hit) {
                buffer_.append(text);
                return;
            }
            const std::size_t at = std::size_t(static_cast<const char*>(hit) - text.data());
            buffer_.append(text.data(), at + 1);
            buffer_.push_back('"');
            text.remove_prefix(at + 1);
        }
    }

    QIODevice* device_;
    CsvWriter::Encoding encoding_;
    Windows1252Encoder encoder_;
    std::string buffer_;
    std::string cell_;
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

}  // namespace

CsvWriter::Encoding CsvWriter::encodingFor(const ResultRows& rows,
                                           const std::atomic<bool>* cancel) {
    const auto cancelled = [cancel](qsizetype row) {
        return (row & 1023) == 1023 && cancel != nullptr && cancel->load(std::memory_order_relaxed);
    };
    Windows1252Encoder encoder;
    for (const QString& name : rows.header()) {
        if (!encoder.canEncode(name.toStdString())) {
            return Encoding::Utf8WithBom;
        }
    }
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
    encoding_ = choice_ == Choice::Utf8 ? Encoding::Utf8 : encodingFor(rows, cancelFlag());
    LineSink sink(device, encoding_);
    if (encoding_ == Encoding::Utf8WithBom) {
        sink.appendRaw("\xEF\xBB\xBF");
    }
    for (const std::string& name : headerUtf8(rows.header())) {
        sink.appendCell(name);
    }
    sink.endLine();
    const int cols = rows.columnCount();
    if (const RowStream* stream = rows.stream()) {
        const std::int64_t written = stream->each([&](const StreamedRow& row) {
            for (int c = 0; c < cols; ++c) {
                sink.appendCell(row.cell(c));
            }
            sink.endLine();
            return sink.ok();
        });
        if (written == 0) {
            // Nothing is written, as for a result without rows nothing is exported.
            foundNoRows_ = true;
            error_ = QStringLiteral("The search found no rows.");
            return false;
        }
    }
    const qsizetype rowCount = rows.stream() ? 0 : rows.rowCount();
    for (qsizetype r = 0; r < rowCount && sink.ok(); ++r) {
        for (int c = 0; c < cols; ++c) {
            sink.appendCell(rows.cell(r, c));
        }
        sink.endLine();
    }
    sink.flush();
    if (!sink.ok()) {
        error_ = sink.error();
        return false;
    }
    // Files keep the last bytes in their own buffer; a full disk shows only when they go out.
    if (auto* file = qobject_cast<QFileDevice*>(device); file && !file->flush()) {
        error_ = file->errorString();
        return false;
    }
    return true;
}

}  // namespace kestrix
