/*
 * Writes result rows as an Excel workbook through libxlsxwriter. write() first asks refusal()
 * whether the rows fit a worksheet, then builds the workbook in a temporary folder, closes it, and
 * only then copies the finished file to the caller's device. Until that copy nothing is written to
 * the device, so an earlier failure leaves its contents alone. Within the sheet, the header goes
 * first and the cells follow row by row, each turned by writeCell into a number, Boolean, date or
 * text.
 */
#include "results/XlsxWriter.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>

#include "results/CellValues.h"

namespace kestrix {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Rows read for a column's width, and the widths allowed, in characters.
constexpr qsizetype kWidthRows = 100;
constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 60;
// Above this estimate of the sheet's bytes the zip container needs its 64-bit extensions.
constexpr double kZip64Bytes = 3.5e9;

// Closing also frees the workbook, so this deleter serves the paths that return early; the normal
// path closes by hand to see the status.
struct WorkbookClose {
    void operator()(lxw_workbook* book) const { workbook_close(book); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookClose>;

// Characters of UTF-8 text (continuation bytes are not counted).
qsizetype characters(std::string_view utf8) {
    // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them alone.
    // An é, stored as C3 A9, counts once.
    return qsizetype(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Excel's day number of a moment given in seconds from 1899-12-30, or nullopt where Excel has no
// date for it. Excel counts a 29 February 1900 that never was, so its days before March 1900 are
// one less; a time alone (a day number below 1) stays a time.
std::optional<double> excelSerial(double seconds) {
    const double days = seconds / kSecondsPerDay;
    if (days >= 0 && days < 1) {
        return days;
    }
    // Day 1, 1899-12-31, falls between the bare times and Excel's first date, so it has no serial.
    if (days < 2 || days >= 2958466) {  // 1900-01-01 .. 9999-12-31
        return std::nullopt;
    }
    // 1900-02-28 is day 60 and becomes 59; 1900-03-01 is day 61 and stays 61. Serial 60 is left to
    // Excel's extra day.
    return days < 61 ? days - 1 : days;
}

// The formats belong to the workbook, so these pointers are good only until it is closed.
struct Formats {
    lxw_format* header;
    lxw_format* date;
    lxw_format* time;
    lxw_format* dateTime;
};

Formats addFormats(lxw_workbook* book) {
    Formats f{workbook_add_format(book), workbook_add_format(book), workbook_add_format(book),
              workbook_add_format(book)};
    format_set_bold(f.header);
    format_set_num_format(f.date, "yyyy-mm-dd");
    format_set_num_format(f.time, "hh:mm:ss");
    format_set_num_format(f.dateTime, "yyyy-mm-dd hh:mm:ss");
    return f;
}

// Width in characters from the header and the first rows. A header of 10 characters over shorter
// cells gives 10 + 3 + 1 = 14; an empty header over empty cells gives 4, raised to 8.
double columnWidth(const ResultRows& rows, int column) {
    qsizetype chars = rows.header().value(column).size() + 3;  // room for the filter button
    for (qsizetype r = 0; r < std::min(rows.rowCount(), kWidthRows); ++r) {
        chars = std::max(chars, characters(rows.cell(r, column)));
    }
    return std::clamp(double(chars) + 1, kMinWidth, kMaxWidth);
}

// Writes one non-Null cell by its column's type; text that holds no value of the type is
// written as it stands.
lxw_error writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, JetType type,
                    std::string_view text, std::string& buffer, const Formats& formats) {
    if (CellValues::isNumeric(type)) {
        if (const std::optional<double> value = CellValues::number(text)) {
            return worksheet_write_number(sheet, row, col, *value, nullptr);
        }
    } else if (type == JetType::Boolean && (text == "True" || text == "False")) {
        return worksheet_write_boolean(sheet, row, col, text == "True", nullptr);
    } else if (type == JetType::DateTime) {
        const std::optional<double> seconds = CellValues::dateSeconds(text);
        // A date outside Excel's range has no serial and falls through to be written as text.
        if (const std::optional<double> serial = seconds ? excelSerial(*seconds) : std::nullopt) {
            const CellValues::DateParts parts = CellValues::datePartsOf(text);
            // The number alone does not say how it was written, so the parts found in the text
            // choose the format: time only, date only, or both.
            lxw_format* format = !parts.date  ? formats.time
                                 : parts.time ? formats.dateTime
                                              : formats.date;
            return worksheet_write_number(sheet, row, col, *serial, format);
        }
    }
    // Empty text leaves the cell unwritten, as write() does for a Null.
    if (text.empty()) {
        return LXW_NO_ERROR;
    }
    // The library wants a null-terminated string, which a string_view does not promise. The
    // caller's buffer is reused so that its capacity carries over from cell to cell.
    buffer.assign(text);
    return worksheet_write_string(sheet, row, col, buffer.c_str(), nullptr);
}

}  // namespace

// Returns an empty string when the rows fit, otherwise the reason, starting in lower case. Row
// numbers in it count from 1 and leave out the header.
QString XlsxWriter::refusal(const ResultRows& rows) const {
    const QString instead = QStringLiteral(" A CSV export has no such limit.");
    if (rows.rowCount() + 1 > kMaxRows) {
        return QStringLiteral(
                   "the results hold %L1 rows, and with the header row that is more than the "
                   "%L2 rows an Excel worksheet can hold.")
                   .arg(rows.rowCount())
                   .arg(kMaxRows) +
               instead;
    }
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < rows.columnCount(); ++c) {
            // UTF-8 never takes fewer bytes than Excel's UTF-16 takes units.
            const std::string_view text = rows.cell(r, c);
            // The byte count is an upper bound on the units, so only longer cells need the
            // costlier conversion. A text of 20,000 é takes 40,000 bytes but 20,000 units.
            if (qsizetype(text.size()) <= kMaxCellChars) {
                continue;
            }
            const qsizetype units = QString::fromUtf8(text.data(), qsizetype(text.size())).size();
            if (units > kMaxCellChars) {
                return QStringLiteral(
                           "row %L1, column \"%2\" holds a text of %L3 characters, more than "
                           "the %L4 characters an Excel cell can hold.")
                           .arg(r + 1)
                           .arg(rows.header().value(c))
                           .arg(units)
                           .arg(kMaxCellChars) +
                       instead;
            }
        }
    }
    return {};
}

bool XlsxWriter::write(QIODevice* device, const ResultRows& rows) {
    error_.clear();
    if (!device || !device->isWritable()) {
        error_ = QStringLiteral("The export file is not open for writing.");
        return false;
    }
    if (const QString refused = refusal(rows); !refused.isEmpty()) {
        // Here the reason stands as a sentence of its own, so its first letter is raised.
        error_ = refused.at(0).toUpper() + refused.mid(1);
        return false;
    }
    // libxlsxwriter writes to a file of its own; the workbook is made in a private folder and
    // then copied onto the device.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        error_ =
            QStringLiteral("No temporary folder for the workbook: %1").arg(folder.errorString());
        return false;
    }
    const QString path = folder.filePath(QStringLiteral("results.xlsx"));
    const QByteArray nativePath = QFile::encodeName(path);
    // A named variable because the options keep a bare pointer into it; it must outlive the
    // workbook.
    QByteArray tmpdir = QFile::encodeName(folder.path());
    const int cols = rows.columnCount();
    // Counts 32 bytes of markup a cell plus the text. A million rows of 110 columns come to 3.52e9
    // before any text, so the loop below reads nothing; with 100 columns they start at 3.2e9 and
    // the texts decide. The loop stops at the first row that reaches the limit.
    double estimate = double(rows.rowCount()) * cols * 32;
    for (qsizetype r = 0; r < rows.rowCount() && estimate < kZip64Bytes; ++r) {
        for (int c = 0; c < cols; ++c) {
            estimate += double(rows.cell(r, c).size());
        }
    }
    lxw_workbook_options options{};
    // In this mode the library keeps only the current row in memory and flushes it when a later
    // one begins, so cells must be written in row order.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    options.use_zip64 = estimate >= kZip64Bytes ? LXW_TRUE : LXW_FALSE;
    Workbook book(workbook_new_opt(nativePath.constData(), &options));
    lxw_worksheet* sheet = book ? workbook_add_worksheet(book.get(), "Results") : nullptr;
    if (!sheet) {
        error_ = QStringLiteral("The workbook could not be made in %1.").arg(folder.path());
        return false;
    }
    const Formats formats = addFormats(book.get());
    std::string buffer;
    lxw_error status = LXW_NO_ERROR;
    for (int c = 0; c < cols && status == LXW_NO_ERROR; ++c) {
        const JetType type = rows.type(c);
        // A full date and time takes 19 characters, so 20 holds it without reading the rows.
        const double width = type == JetType::DateTime ? 20 : columnWidth(rows, c);
        status = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    // The header is row 0, so the last data row has the number rowCount(). Without columns, cols -
    // 1 would be no valid column.
    if (status == LXW_NO_ERROR && cols > 0) {
        status = worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows.rowCount()), lxw_col_t(cols - 1));
    }
    for (int c = 0; c < cols && status == LXW_NO_ERROR; ++c) {
        buffer = rows.header().value(c).toStdString();
        status = worksheet_write_string(sheet, 0, lxw_col_t(c), buffer.c_str(), formats.header);
    }
    for (qsizetype r = 0; r < rows.rowCount() && status == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < cols && status == LXW_NO_ERROR; ++c) {
            // Nulls are left out, which keeps them blank cells.
            if (!rows.isNull(r, c)) {
                status = writeCell(sheet, lxw_row_t(r + 1), lxw_col_t(c), rows.type(c),
                                   rows.cell(r, c), buffer, formats);
            }
        }
    }
    if (status == LXW_NO_ERROR) {
        // The file is put together only on closing, so errors such as a full disk can first show
        // here. release() hands the pointer over, so the deleter does not close it a second time.
        status = workbook_close(book.release());
    }
    if (status != LXW_NO_ERROR) {
        error_ = QStringLiteral("The workbook could not be written: %1.")
                     .arg(QString::fromLocal8Bit(lxw_strerror(status)));
        return false;
    }
    QFile made(path);
    if (!made.open(QIODevice::ReadOnly)) {
        error_ = made.errorString();
        return false;
    }
    return copyAll(made, *device);
}

}  // namespace kestrix
