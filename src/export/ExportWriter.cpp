/*
 * Picks an export's format from its file name and carries one export from the target path to the
 * finished file. writeFile asks refusal before it touches the path, has a WriteTarget check and
 * open it, then lets the format's own write fill that descriptor through a QFile, with a
 * WatchedDevice between them when hooks are set. A replaced file takes its new content only at
 * commit, the last step. Steps that fail return false and leave the reason in error_, which
 * writeFile combines with the path.
 */
#include "export/ExportWriter.h"

#include <QFile>
#include <QFileDevice>
#include <cerrno>

#include "db/WriteTarget.h"

namespace kestrix {

// The extension outranks the dialog entry: "a.CSV" is Csv even with the workbook entry chosen,
// while "a.txt" follows the entry and is Csv when that is empty.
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
    // Only for failures that leave the target as it was, since the text says so. `reason` may be
    // error_ itself: the whole message is built before it is assigned.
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
    WriteTarget target(path);
    switch (target.begin(protected_, {.intoSpecial = true}, hooks_.cancel)) {
        case WriteTarget::Step::Done:
            break;
        case WriteTarget::Step::Protected:
            return failed(QStringLiteral("that is the database \"%1\" itself. Choose "
                                         "another file name.")
                              .arg(target.protectedAmong(protected_)));
        case WriteTarget::Step::Folder:
            return failed(QStringLiteral("Filename refers to a directory"));
        case WriteTarget::Step::ReadOnly:
            return failed(QStringLiteral("Existing file %1 is not writable").arg(path));
        case WriteTarget::Step::Cancelled:
            return failed(WatchedDevice::cancelledText());
        default:
            // A FIFO opened for writing without blocking gives ENXIO while nobody reads from it;
            // the system's own text for that would not tell the user so.
            return failed(target.error() == ENXIO ? QStringLiteral("no program reads from it")
                                                  : target.errorText());
    }
    // The writers buffer their own bytes, so each write reaches the file and a failure (a full
    // disk) is told with its cause.
    QFile file;
    // The descriptor stays with `target`: closing the QFile must leave it open, as commit comes
    // after that.
    if (!file.open(target.fd(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::DontCloseHandle)) {
        return failed(file.errorString());
    }
    bool written = writeWatched(&file, rows);
    if (written && !file.flush()) {
        error_ = file.errorString();
        written = false;
    }
    // Bytes already sent into a FIFO or a device cannot be taken back, so there is nothing to
    // commit and the message does not claim that no file was changed.
    if (target.intoSpecial()) {
        if (!written) {
            error_ =
                QStringLiteral("The results could not be exported to \"%1\": %2").arg(path, error_);
        }
        return written;
    }
    // The flag is looked at again after a write that succeeded, so a cancel that comes after the
    // last byte still keeps the old file. Its text goes before the error that it caused in the
    // writer.
    if (!written || hooks_.cancelled()) {
        return failed(hooks_.cancelled() ? WatchedDevice::cancelledText() : error_);
    }
    file.close();
    if (target.commit() != WriteTarget::Step::Done) {
        return failed(target.errorText());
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
            // Zero counts as a failure too, or a device that takes nothing would keep this loop
            // going forever. After a short write, say 100 of 300 bytes, the next call offers the
            // other 200.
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
