#include "export/ExportWriter.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <optional>

namespace kestrix {

namespace {

// The file a path names, links followed; nullopt when there is none.
std::optional<struct stat> statOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

}  // namespace

ExportFormat exportFormatFor(const QString& fileName, const QString& chosenFilter) {
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        return ExportFormat::Workbook;
    }
    if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        return ExportFormat::Csv;
    }
    return chosenFilter == QLatin1String(kWorkbookFilter) ? ExportFormat::Workbook
                                                          : ExportFormat::Csv;
}

QString ExportWriter::refusal(const ResultRows&) const {
    return {};
}

void ExportWriter::protectFile(const QString& path) {
    if (!path.isEmpty()) {
        protected_ << path;
    }
}

bool ExportWriter::writeFile(const QString& path, const ResultRows& rows) {
    const auto failed = [&](const QString& reason) {
        error_ = QStringLiteral(
                     "The results could not be exported to \"%1\": %2\n"
                     "No file was changed.")
                     .arg(path, reason);
        return false;
    };
    if (const QString refused = refusal(rows); !refused.isEmpty()) {
        return failed(refused);
    }
    const std::optional<struct stat> target = statOf(path);
    if (target) {
        for (const QString& kept : protected_) {
            const std::optional<struct stat> st = statOf(kept);
            if (st && st->st_dev == target->st_dev && st->st_ino == target->st_ino) {
                return failed(QStringLiteral("that is the database \"%1\" itself. Choose "
                                             "another file name.")
                                  .arg(kept));
            }
        }
        // A FIFO, a device or a socket is written into; only a regular file is replaced.
        if (!S_ISREG(target->st_mode)) {
            QFile device(path);
            if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                return failed(device.errorString());
            }
            if (!writeWatched(&device, rows)) {
                error_ = QStringLiteral("The results could not be exported to \"%1\": %2")
                             .arg(path, error_);
                return false;
            }
            return true;
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // A writable file in a folder that cannot take the temporary file: the whole content is
        // made elsewhere first, then written over the file in place.
        if (target && QFileInfo(path).isWritable()) {
            return writeInPlace(path, rows, failed);
        }
        return failed(file.errorString());
    }
    if (!writeWatched(&file, rows) || hooks_.cancelled()) {
        const QString reason = hooks_.cancelled() ? WatchedDevice::cancelledText() : error_;
        file.cancelWriting();
        return failed(reason);
    }
    if (!file.commit()) {
        return failed(file.errorString());
    }
    return true;
}

bool ExportWriter::writeInPlace(const QString& path, const ResultRows& rows,
                                const std::function<bool(const QString&)>& failed) {
    QTemporaryFile content;
    if (!content.open()) {
        return failed(content.errorString());
    }
    if (!writeWatched(&content, rows) || hooks_.cancelled()) {
        return failed(hooks_.cancelled() ? WatchedDevice::cancelledText() : error_);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return failed(file.errorString());
    }
    content.seek(0);
    if (!copyAll(content, file)) {
        error_ =
            QStringLiteral("The results could not be exported to \"%1\": %2").arg(path, error_);
        return false;
    }
    return true;
}

bool ExportWriter::writeWatched(QIODevice* device, const ResultRows& rows) {
    if (!hooks_.any()) {
        return write(device, rows);
    }
    WatchedDevice watched(device, hooks_);
    watched.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!write(&watched, rows)) {
        return false;
    }
    // The writer sees no file to flush, so the file's last bytes go out here.
    if (auto* file = qobject_cast<QFileDevice*>(device); file && !file->flush()) {
        error_ = file->errorString();
        return false;
    }
    return true;
}

bool ExportWriter::copyAll(QIODevice& from, QIODevice& to) {
    char buffer[256 * 1024];
    for (qint64 n; (n = from.read(buffer, sizeof buffer)) > 0;) {
        // A short write is retried, so the device reports why it stopped.
        for (qint64 done = 0; done < n;) {
            const qint64 written = to.write(buffer + done, n - done);
            if (written <= 0) {
                error_ = written < 0 ? to.errorString()
                                     : QStringLiteral("The device took no more data.");
                return false;
            }
            done += written;
        }
    }
    // Files keep the last bytes in their own buffer; a full disk shows only when they go out.
    if (auto* file = qobject_cast<QFileDevice*>(&to); file && !file->flush()) {
        error_ = file->errorString();
        return false;
    }
    return true;
}

}  // namespace kestrix
