#pragma once

#include <QtGlobal>

#include "export/ExportWriter.h"

namespace kestrix {

// Writes a result as an Excel workbook (.xlsx), streamed: the sheet's XML is formatted in chunks
// that are deflated on several threads and written in order, so memory stays flat and the
// device may be a pipe. One sheet, a bold frozen header row with an autofilter, column widths
// from the content. Text and Memo cells are strings whatever they look like (SEPT2, 1-Mar,
// 00123, =1+1), so no cell is ever read as a date, a number or a formula; numeric columns are
// numbers (a Double or Single its stored double to the last bit), Date/Time cells dates and
// Yes/No cells TRUE or FALSE. Rows beyond Excel's limits are refused before anything is written.
class XlsxWriter : public ExportWriter {
public:
    // Rows of a worksheet, the header row included, and characters of a cell (UTF-16 units).
    static constexpr qsizetype kMaxRows = 1048576;
    static constexpr qsizetype kMaxCellChars = 32767;

    bool write(QIODevice* device, const ResultRows& rows) override;

protected:
    QString refusal(const ResultRows& rows) const override;

private:
    struct Survey {
        QString refusal;
        // Whether the sheet's XML may outgrow a zip entry's 32-bit sizes.
        bool large = false;
    };
    Survey survey(const ResultRows& rows) const;
};

}  // namespace kestrix
