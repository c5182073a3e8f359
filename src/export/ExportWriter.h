#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "export/ResultRows.h"
#include "export/WatchedDevice.h"

class QIODevice;

namespace kestrix {

enum class ExportFormat { Csv, Workbook };

// The save dialog's entries, CSV first.
inline constexpr const char* kCsvFilter = "Excel File (*.CSV)";
inline constexpr const char* kWorkbookFilter = "Excel Workbook (*.xlsx)";

// The format of an export to `fileName`: the one its extension names (.csv or .xlsx, in any
// letter case), else the one of the dialog entry chosen, else CSV.
ExportFormat exportFormatFor(const QString& fileName, const QString& chosenFilter = QString());

// What every export of a result shares: the rules of where its bytes may go. A writer of one
// format derives from it and writes to a device.
class ExportWriter {
public:
    virtual ~ExportWriter() = default;

    // Writes to an open device; false on failure, with errorString() saying why.
    virtual bool write(QIODevice* device, const ResultRows& rows) = 0;
    // Writes to `path` by the rule of WriteTarget: a regular file is replaced only once the
    // content is complete (in place, its space reserved first, where its folder cannot take a
    // temporary file), a FIFO or a device is written into (a FIFO's wait for a reader ends on
    // cancel), a protected file is never written, and rows the format refuses open nothing.
    bool writeFile(const QString& path, const ResultRows& rows);

    // A file that no export may write, links and other names of it included: the database.
    void protectFile(const QString& path);
    // What writeFile reports while it writes (bytes so far) and the flag that stops it: once set,
    // every further write fails and a file being replaced is left as it was.
    void setWriteHooks(WriteHooks hooks) { hooks_ = std::move(hooks); }

    QString errorString() const { return error_; }

protected:
    // Why the rows cannot be written in this format at all; empty when they can.
    virtual QString refusal(const ResultRows& rows) const;
    // The cancel flag of the write hooks, for a writer's passes that write nothing; may be null.
    const std::atomic<bool>* cancelFlag() const { return hooks_.cancel; }
    // Copies what is left to read of `from` onto `to`; false with error_ set on failure.
    bool copyAll(QIODevice& from, QIODevice& to);

    QString error_;

private:
    // write() through a WatchedDevice with the hooks, when there are any.
    bool writeWatched(QIODevice* device, const ResultRows& rows);

    QStringList protected_;
    WriteHooks hooks_;
};

}  // namespace kestrix
