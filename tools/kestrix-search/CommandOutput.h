#pragma once

#include <QString>
#include <cstdio>
#include <functional>

namespace kestrix {

class CsvWriter;
class ExportWriter;
class ResultRows;
enum class ExportFormat;

// Writes `text` to standard output or standard error, clearing the progress line first for
// standard error; the first failed write to standard output is remembered.
void print(std::FILE* stream, const QString& text);
// "kestrix-search: MESSAGE" on a line of standard error.
void printError(const QString& message);
// The error of the first write to standard output that failed (a pipe whose reader left, a
// full disk), 0 while none has.
int standardOutputError();

// Says on standard error when `csv` fell back to UTF-8 with a byte-order mark.
void noteEncoding(const CsvWriter& csv);

// Writes `rows` with `writer` to the file `output`, replaced only once every line is written,
// or to standard output when `output` is empty; says what failed on standard error. After a
// failed write, `foundNoRows` (when given) tells whether it failed for finding no rows, having
// said so. Returns the exit status.
int writeRows(ExportWriter& writer, const ResultRows& rows, ExportFormat format,
              const QString& output, const std::function<bool()>& foundNoRows = {});

}  // namespace kestrix
