#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

#include "export/ExportWriter.h"

class QIODevice;

namespace kestrix {

class TextTable;

// Writes a result (a header row of names, then the rows) as delimited text, by default as the
// results window exports it: every cell quoted with its double quotes doubled, a comma after
// every cell (the last too), CRLF after every line.
class CsvWriter : public ExportWriter {
public:
    enum class Encoding { Windows1252, Utf8WithBom, Utf8 };
    // Ansi: Windows-1252 when every cell can be written in it, otherwise UTF-8 with a byte-order
    // mark. Utf8: always UTF-8 without a byte-order mark.
    enum class Choice { Ansi, Utf8 };
    // The shape of the lines. Export: as above. Standard (RFC 4180): every cell quoted with its
    // double quotes doubled, commas between the cells, CRLF. Tabs: tabs between the cells, LF
    // after every line, a cell as it is unless it holds a tab, a line break or a double quote:
    // then it is quoted with its double quotes doubled.
    enum class Style { Export, Standard, Tabs };

    explicit CsvWriter(Choice choice = Choice::Ansi, Style style = Style::Export)
        : choice_(choice), style_(style) {}

    using ExportWriter::writeFile;
    bool write(QIODevice* device, const ResultRows& rows) override;
    // The rows as stored, after a header.
    bool write(QIODevice* device, const QStringList& header, const TextTable& rows) {
        return write(device, ResultRows(header, rows));
    }
    bool writeFile(const QString& path, const QStringList& header, const TextTable& rows) {
        return writeFile(path, ResultRows(header, rows));
    }

    // The threads that make the lines of streamed rows of stored tables: -1 (the default) as
    // many as the cores (see ParallelLines), 0 none (every line made on the writing thread).
    // The bytes are the same either way.
    void setThreads(int threads) { threads_ = threads; }

    // The encoding of the last write.
    Encoding encoding() const { return encoding_; }
    // Whether the last write stepped streamed rows (see ResultRows) and found none: it wrote
    // nothing then and failed.
    bool foundNoRows() const { return foundNoRows_; }

    // Windows-1252 when every cell, header included, is representable in it. Once `cancel` is
    // set the look gives up (saying Windows-1252), as the write that follows fails anyway.
    // A write does this look first only where the device cannot go back (a pipe): elsewhere it
    // writes Windows-1252 as it goes and starts again in UTF-8 at the first cell that needs it.
    static Encoding encodingFor(const ResultRows& rows, const std::atomic<bool>* cancel = nullptr);
    static Encoding encodingFor(const QStringList& header, const TextTable& rows) {
        return encodingFor(ResultRows(header, rows));
    }

private:
    bool writeLines(QIODevice* device, const ResultRows& rows);

    Choice choice_;
    Style style_;
    Encoding encoding_ = Encoding::Windows1252;
    bool foundNoRows_ = false;
    int threads_ = -1;
};

}  // namespace kestrix
