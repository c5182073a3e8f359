#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The first sheet of a workbook file, unpacked with unzip. Each cell reads "s:TEXT" (a string,
// its _xHHHH_ escapes read as Excel reads them), "n:NUMBER", "b:0" or "b:1", with "@STYLE" after
// a styled number and "f:" before a formula; an empty text where the row has no cell. `error` is
// set when the file cannot be read.
struct WorkbookSheet {
    QString error;
    QByteArray xml;
    QList<QStringList> rows;
};
WorkbookSheet ReadWorkbook(const QString& path);
