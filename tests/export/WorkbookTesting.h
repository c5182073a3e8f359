#pragma once

// What the workbook writer's tests share: samples of every kind of cell and readers of the
// workbook's parts.

#include <sys/stat.h>

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "PipeDevice.h"
#include "StoredNumbers.h"
#include "WorkbookSheet.h"
#include "ZipArchive.h"
#include "db/CellNumber.h"
#include "db/Recordset.h"
#include "export/XlsxWriter.h"
#include "project/SearchRun.h"

using kestrix::JetType;
using kestrix::ResultRows;
using kestrix::TextTable;
using kestrix::XlsxWriter;

// The cells of a sheet with style numbers left out: "@" only says a number has a style.
inline QList<QStringList> Unstyled(QList<QStringList> rows) {
    static const QRegularExpression styleNumber(QStringLiteral("@\\d+$"));
    for (QStringList& row : rows) {
        for (QString& cell : row) {
            cell.replace(styleNumber, QStringLiteral("@"));
        }
    }
    return rows;
}

// Numbers compare as numbers, everything else as text.
inline bool SameCell(const QString& actual, const QString& expected) {
    if (actual.startsWith(u"n:") && expected.startsWith(u"n:")) {
        const QStringList a = actual.mid(2).split(u'@');
        const QStringList e = expected.mid(2).split(u'@');
        return a.size() == e.size() && qFuzzyCompare(a[0].toDouble(), e[0].toDouble());
    }
    return actual == expected;
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline QByteArray ZipEntry(const ZipContents& zip, const QString& name) {
    for (const auto& [entry, content] : zip.entries) {
        if (entry == name) {
            return content;
        }
    }
    return {};
}

// Rows of every kind of cell, Nulls among them, and the cells the sheet must read back.
struct Sample {
    QStringList header{"ID", "Symbol", "Score", "Seen", "Valid", "Annotation"};
    std::vector<JetType> types{JetType::LongInteger, JetType::Text,    JetType::Double,
                               JetType::DateTime,    JetType::Boolean, JetType::Memo};
    TextTable table{6};
    QList<QStringList> expected;
};

inline Sample ManyRows(int rows) {
    Sample sample;
    QStringList head;
    for (const QString& name : sample.header) {
        head << "s:" + name;
    }
    sample.expected << head;
    const QDate dayZero(1899, 12, 30);
    const QStringList doubles{"1.23456789012346E+15", "-2.5E-07", "0.0001", "-3", "7.125"};
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        const auto add = [&](const QString& text, const QString& expected, bool isNull = false) {
            sample.table.appendCell(text.toStdString(), isNull);
            cells << (isNull ? QString() : expected);
        };
        add(QString::number(r + 1), "n:" + QString::number(r + 1));
        const QString symbol = QStringLiteral("SYM%1").arg(r) +
                               (r % 5 == 0 ? QStringLiteral(" <&> _x0041_ \x01") : QString());
        add(symbol, "s:" + symbol, r % 11 == 0);
        const QString score = r % 2 ? QString::number((r - rows / 2) * 0.37, 'g', 15).toUpper()
                                    : doubles[(r / 2) % doubles.size()];
        add(score, "n:" + score, r % 13 == 0);
        const QDate day = QDate(2003, 1, 31).addDays(r % 5000);
        const int seconds = (r * 37) % 86400;
        const QString time = QTime(0, 0).addSecs(seconds).toString("hh:mm:ss");
        const double days = double(dayZero.daysTo(day));
        const QStringList seen{day.toString(Qt::ISODate), time,
                               day.toString(Qt::ISODate) + ' ' + time};
        const QList<double> serials{days, seconds / 86400.0, days + seconds / 86400.0};
        add(seen[r % 3], "n:" + QString::number(serials[r % 3], 'g', 17) + "@");
        add(r % 2 ? "True" : "False", r % 2 ? "b:1" : "b:0", r % 4 == 0);
        QString note = (r % 7 == 0 ? QStringLiteral(" leading, ") : QString()) +
                       QStringLiteral("line %1\r\nof a note ").arg(r).repeated(1 + r % 9);
        add(note, "s:" + note);
        while (!cells.isEmpty() && cells.last().isEmpty()) {
            cells.removeLast();
        }
        sample.expected << cells;
    }
    return sample;
}

// The same kind, style or none, and value: numbers within a rounding of the day's seconds.
inline bool SameValue(const QString& actual, const QString& expected) {
    if (!actual.startsWith(u"n:") || !expected.startsWith(u"n:")) {
        return actual == expected;
    }
    const QStringList a = actual.mid(2).split(u'@');
    const QStringList e = expected.mid(2).split(u'@');
    const double x = a[0].toDouble();
    const double y = e[0].toDouble();
    return a.size() == e.size() && (x == y || std::abs(x - y) <= 1e-12 * std::abs(y));
}

// Every cell of `sheet` against `expected`; the first difference, or empty.
inline QString FirstDifference(const QList<QStringList>& sheet,
                               const QList<QStringList>& expected) {
    if (sheet.size() != expected.size()) {
        return QStringLiteral("%1 rows, expected %2").arg(sheet.size()).arg(expected.size());
    }
    for (qsizetype r = 0; r < expected.size(); ++r) {
        for (qsizetype c = 0; c < std::max(sheet[r].size(), expected[r].size()); ++c) {
            const QString actual = sheet[r].value(c);
            if (!SameValue(actual, expected[r].value(c))) {
                return QStringLiteral("row %1 column %2: %3, expected %4")
                    .arg(r)
                    .arg(c)
                    .arg(actual.left(80), expected[r].value(c).left(80));
            }
        }
    }
    return {};
}

// Per cell format of styles.xml: whether its font is bold, and its number format's code.
struct CellFormat {
    bool bold = false;
    QString numberFormat;
};

inline QList<CellFormat> CellFormats(const QByteArray& styles) {
    QList<bool> boldFonts;
    QMap<int, QString> codes;
    QList<CellFormat> formats;
    QXmlStreamReader xml(styles);
    QString section;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        const auto attribute = [&xml](const char* name) {
            return xml.attributes().value(QLatin1String(name)).toString();
        };
        if (xml.name() == u"fonts" || xml.name() == u"cellXfs" || xml.name() == u"cellStyleXfs") {
            section = xml.name().toString();
        } else if (xml.name() == u"font") {
            boldFonts << false;
        } else if (xml.name() == u"b" && section == u"fonts") {
            boldFonts.last() = true;
        } else if (xml.name() == u"numFmt") {
            codes[attribute("numFmtId").toInt()] = attribute("formatCode");
        } else if (xml.name() == u"xf" && section == u"cellXfs") {
            formats << CellFormat{boldFonts.value(attribute("fontId").toInt()),
                                  codes.value(attribute("numFmtId").toInt())};
        }
    }
    return formats;
}

// Whether `text` reads with strtod, all of it, as `value` to the last bit.
inline bool ReadsAsBits(const QString& text, double value, bool single = false) {
    const QByteArray bytes = text.toLatin1();
    char* end = nullptr;
    const double read = std::strtod(bytes.constData(), &end);
    const bool same =
        single ? std::bit_cast<std::uint32_t>(float(read)) ==
                     std::bit_cast<std::uint32_t>(float(value))
               : std::bit_cast<std::uint64_t>(read) == std::bit_cast<std::uint64_t>(value);
    return !bytes.isEmpty() && end == bytes.constData() + bytes.size() && same;
}

// Whether `text` reads with strtod, all of it, as a number that shows the same 15 significant
// digits as `value` (what a spreadsheet shows of a number in its general format).
inline bool ShowsAs15Digits(const QString& text, double value) {
    const QByteArray bytes = text.toLatin1();
    char* end = nullptr;
    const double read = std::strtod(bytes.constData(), &end);
    return !bytes.isEmpty() && end == bytes.constData() + bytes.size() &&
           QByteArray::number(read, 'g', 15) == QByteArray::number(value, 'g', 15);
}

// The cells of the one-column sheet of each workbook as LibreOffice reads them, in the shape of
// WorkbookSheet's rows ("n:NUMBER" as LibreOffice shows it, "s:TEXT", empty for no cell), from its
// conversion of each to CSV (text cells quoted) in `dir`, which also holds its profile. Every
// format LibreOffice writes shows a number to 15 significant digits at most. `error` is set when
// the conversion fails.
struct SpreadsheetRead {
    QString error;
    QList<QList<QStringList>> sheets;  // one a workbook, in the order given
};

inline QList<QStringList> CsvColumnRows(const QByteArray& csv) {
    QList<QStringList> rows;
    for (QByteArray line : csv.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        const QString cell = QString::fromUtf8(line);
        rows << QStringList{cell.isEmpty() ? QString()
                            : cell.startsWith(u'"')
                                ? "s:" + cell.mid(1, cell.size() - 2)
                                             .replace(QStringLiteral("\"\""), QStringLiteral("\""))
                                : "n:" + cell};
    }
    while (!rows.isEmpty() && rows.last().constFirst().isEmpty()) {
        rows.removeLast();
    }
    return rows;
}

inline SpreadsheetRead ReadWithLibreOffice(const QString& program, const QStringList& workbooks,
                                           const QString& dir) {
    SpreadsheetRead read;
    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir);
    office.setProcessEnvironment(env);
    office.setProcessChannelMode(QProcess::MergedChannels);
    // Comma, double quote, UTF-8, from line 1, every text cell quoted, cells as shown.
    const QString csv =
        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,true");
    office.start(
        program,
        QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(dir + "/profile").toString(),
                    "--headless", "--norestore", "--convert-to", csv, "--outdir", dir + "/read"} +
            workbooks);
    if (!office.waitForFinished(300000) || office.exitStatus() != QProcess::NormalExit ||
        office.exitCode() != 0) {
        read.error = QStringLiteral("LibreOffice did not convert the workbooks: %1 %2")
                         .arg(office.errorString(), QString::fromLocal8Bit(office.readAll()));
        return read;
    }
    const QString said = QString::fromLocal8Bit(office.readAll());
    for (const QString& workbook : workbooks) {
        const QString converted = dir + "/read/" + QFileInfo(workbook).completeBaseName() + ".csv";
        QFile file(converted);
        if (!file.open(QIODevice::ReadOnly)) {
            read.error = QStringLiteral("LibreOffice wrote no %1: %2").arg(converted, said);
            return read;
        }
        read.sheets << CsvColumnRows(file.readAll());
    }
    return read;
}
