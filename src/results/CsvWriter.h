#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

namespace kestrix {

class TextTable;

// Writes a result (a header row of names, then the rows) as comma-separated text: every cell quoted with its double quotes
// doubled, a comma after every cell (the last too), CRLF after every line.
class CsvWriter {
public:
    enum class Encoding { Windows1252, Utf8WithBom, Utf8 };
    // Ansi: Windows-1252 when every cell can be written in it, otherwise UTF-8 with a byte-order
    // mark. Utf8: always UTF-8 without a byte-order mark.
    enum class Choice { Ansi, Utf8 };

    explicit CsvWriter(Choice choice = Choice::Ansi) : choice_(choice) {}

    // Writes to an open device; false on failure, with errorString() saying why.
    bool write(QIODevice* device, const QStringList& header, const TextTable& rows);
    // Writes to `path` through a temporary file that replaces the file only once it is
    // complete, so a failure leaves an existing file as it was.
    bool writeFile(const QString& path, const QStringList& header, const TextTable& rows);

    // The encoding of the last write.
    Encoding encoding() const { return encoding_; }
    QString errorString() const { return error_; }

    // Windows-1252 when every cell, header included, is representable in it.
    static Encoding encodingFor(const QStringList& header, const TextTable& rows);

private:
    bool writeLines(QIODevice* device, const QStringList& header, const TextTable& rows);

    Choice choice_;
    Encoding encoding_ = Encoding::Windows1252;
    QString error_;
};

}  // namespace kestrix
