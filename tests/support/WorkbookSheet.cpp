/*
 * Unpacks one worksheet by running the unzip program and walks its XML as a stream, turning each
 * cell into a short tagged text that a test can compare. A cell's type, style and column are noted
 * at its start element and used once its value element comes, so the order of the branches follows
 * the order of the XML.
 */
#include "WorkbookSheet.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// The 0-based column of a cell reference such as "AB12".
int ColumnOf(QStringView ref) {
    int column = 0;
    for (const QChar c : ref) {
        if (!c.isLetter()) {
            break;
        }
        // Letters count from 1 to 26, not from 0: "AB12" gives 1, then 1 * 26 + 2 = 28, stops at
        // the digit and returns 27.
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return column - 1;
}

// A string as Excel reads it: each _xHHHH_ stands for that UTF-16 unit.
QString ExcelString(const QString& text) {
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    // The search goes on after the end of each match, so what an escape yields is not read again:
    // "_x005F_x000D_" becomes "_x000D_", not a carriage return.
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += QChar(m.captured(1).toUShort(nullptr, 16));
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

}  // namespace

WorkbookSheet ReadWorkbook(const QString& path) {
    WorkbookSheet sheet;
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {"-p", path, "xl/worksheets/sheet1.xml"});
    if (!unzip.waitForFinished(60000) || unzip.exitStatus() != QProcess::NormalExit ||
        unzip.exitCode() != 0) {
        sheet.error = QStringLiteral("unzip could not read %1: %2 %3")
                          .arg(path, unzip.errorString(),
                               QString::fromLocal8Bit(unzip.readAllStandardError()));
        return sheet;
    }
    sheet.xml = unzip.readAllStandardOutput();
    QXmlStreamReader xml(sheet.xml);
    QString type;
    QString style;
    QString formula;
    int column = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"row") {
            sheet.rows.append(QStringList());
        } else if (xml.isStartElement() && xml.name() == u"c") {
            type = xml.attributes().value("t").toString();
            style = xml.attributes().value("s").toString();
            // A cell without a formula must not take over the mark of the one before it.
            formula.clear();
            column = ColumnOf(xml.attributes().value("r"));
            // A row may leave out empty cells; one that starts at C1 gets two empty texts first,
            // so that list positions stay equal to column numbers.
            while (sheet.rows.last().size() <= column) {
                sheet.rows.last().append(QString());
            }
        } else if (xml.isStartElement() && xml.name() == u"f") {
            formula = QStringLiteral("f:");
        } else if (xml.isStartElement() && (xml.name() == u"v" || xml.name() == u"t")) {
            const QString text = xml.readElementText();
            const QString kind = type == u"inlineStr" || type == u"str" || type == u"s"
                                     ? QStringLiteral("s:")
                                 : type == u"b" ? QStringLiteral("b:")
                                                : QStringLiteral("n:");
            QString cell = formula + kind + (kind == u"s:" ? ExcelString(text) : text);
            if (kind == u"n:" && !style.isEmpty() && style != u"0") {
                cell += u'@' + style;
            }
            sheet.rows.last()[column] = cell;
        }
    }
    // Rows read before the fault stay in the result, so a caller has to look at `error` first.
    if (xml.hasError()) {
        sheet.error = xml.errorString();
    }
    return sheet;
}
