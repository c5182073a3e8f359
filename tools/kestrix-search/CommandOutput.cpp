/*
 * Carries the command's text and results to standard output and standard error. Messages go
 * through print, which keeps the progress line out of their way, while writeRows hands the rows to
 * an ExportWriter and turns the outcome into an exit status.
 */
#include "CommandOutput.h"

#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <cerrno>

#include "ProgressLine.h"
#include "SearchCommand.h"
#include "export/CsvWriter.h"
#include "export/ExportWriter.h"
#include "export/ResultRows.h"

namespace kestrix {

namespace {

// Set by print alone. Failures of the rows that writeRows sends through its own QFile are reported
// there and do not show up here.
int stdoutError = 0;

}  // namespace

void print(std::FILE* stream, const QString& text) {
    if (stream == stderr) {
        ProgressLine::clearShown();
    }
    const QByteArray bytes = text.toUtf8();
    // Cleared so that an error left by an earlier call is not taken for this write's; if none is
    // set after a failure, EIO stands in.
    errno = 0;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    // The flush comes first in the condition, so it runs even after a short write.
    if ((std::fflush(stream) != 0 || !written) && stream == stdout && stdoutError == 0) {
        stdoutError = errno != 0 ? errno : EIO;
    }
}

void printError(const QString& message) {
    print(stderr, QStringLiteral("kestrix-search: ") + message + u'\n');
}

int standardOutputError() {
    return stdoutError;
}

void noteEncoding(const CsvWriter& csv) {
    if (csv.encoding() == CsvWriter::Encoding::Utf8WithBom) {
        printError(
            QStringLiteral("Some cells hold characters that Windows-1252 cannot represent, so "
                           "the CSV was written as UTF-8 with a byte-order mark."));
    }
}

int writeRows(ExportWriter& writer, const ResultRows& rows, ExportFormat format,
              const QString& output, const std::function<bool()>& foundNoRows) {
    // An empty std::function throws when called, hence the test before the call.
    const auto noRecords = [&] { return foundNoRows && foundNoRows(); };
    if (output.isEmpty()) {
        if (format == ExportFormat::Workbook && ::isatty(STDOUT_FILENO)) {
            printError(
                QStringLiteral("A workbook is not for a terminal: name a file with -o "
                               "FILE.xlsx, or send standard output elsewhere."));
            return kExitUsage;
        }
        // Clears the progress line and restores the earlier SIGINT handling before any row
        // appears.
        ProgressLine::release();
        QFile out;
        if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            printError(QStringLiteral("Standard output could not be opened: ") + out.errorString());
            return kExitDatabase;
        }
        if (!writer.write(&out, rows)) {
            if (noRecords()) {
                return kExitNoRecords;
            }
            printError(QStringLiteral("The results could not be written to standard output: ") +
                       writer.errorString());
            return kExitDatabase;
        }
        return kExitRowsWritten;
    }
    if (!writer.writeFile(output, rows)) {
        if (noRecords()) {
            return kExitNoRecords;
        }
        printError(writer.errorString());
        return kExitDatabase;
    }
    return kExitRowsWritten;
}

}  // namespace kestrix
