#pragma once

#include <QtGlobal>

#include "results/ExportWriter.h"

namespace kestrix {

// Writes a result as an Excel workbook (.xlsx), with libxlsxwriter in its constant-memory mode:
// one sheet, a bold frozen header row with an autofilter, column widths from the content. Text
// and Memo cells are strings whatever they look like (SEPT2, 1-Mar, 00123, =1+1), so no cell is
// ever read as a date, a number or a formula; numeric columns are numbers, Date/Time cells dates
// and Yes/No cells TRUE or FALSE. Rows beyond Excel's limits are refused before anything is made.
class XlsxWriter : public ExportWriter {
public:
    // Rows of a worksheet, the header row included, and characters of a cell.
    static constexpr qsizetype kMaxRows = 1048576;
    static constexpr qsizetype kMaxCellChars = 32767;

    bool write(QIODevice* device, const ResultRows& rows) override;

protected:
    QString refusal(const ResultRows& rows) const override;
};

}  // namespace kestrix
