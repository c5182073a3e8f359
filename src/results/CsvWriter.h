#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

namespace kestrix {

class TextTable;

// Writes a result (a header row of names, then the rows) as comma-separated text: every cell quoted
// with its double quotes doubled, a comma after every cell (the last too), CRLF after every line.
class CsvWriter {
public:
    enum class Encoding { Windows1252, Utf8WithBom, Utf8 };
    // Ansi: Windows-1252 when every cell can be written in it, otherwise UTF-8 with a byte-order
    // mark. Utf8: always UTF-8 without a byte-order mark.
    enum class Choice { Ansi, Utf8 };

    explicit CsvWriter(Choice choice = Choice::Ansi) : choice_(choice) {}

    // Writes to an open device; false on failure, with errorString() saying why.
    bool write(QIODevice* device, const QStringList& header, const TextTable& rows);
    // Writes to `path`. A regular file is replaced through a temporary file only once the
    // content is complete, so a failure leaves it as it was (and its permission bits are kept);
    // where its folder cannot take a temporary file, the complete content is written over it in
    // place. A FIFO or a device is written into. A protected file is never written.
    bool writeFile(const QString& path, const QStringList& header, const TextTable& rows);

    // A file that no export may write, links and other names of it included: the database.
    void protectFile(const QString& path);

    // The encoding of the last write.
    Encoding encoding() const { return encoding_; }
    QString errorString() const { return error_; }

    // Windows-1252 when every cell, header included, is representable in it.
    static Encoding encodingFor(const QStringList& header, const TextTable& rows);

private:
    bool writeInPlace(const QString& path, const QStringList& header, const TextTable& rows,
                      const std::function<bool(const QString&)>& failed);
    bool writeLines(QIODevice* device, const QStringList& header, const TextTable& rows);

    Choice choice_;
    Encoding encoding_ = Encoding::Windows1252;
    QString error_;
    QStringList protected_;
};

}  // namespace kestrix
