// The workbook export, read back from the saved file: every cell keeps its text or its number,
// and the package is a zip archive that unzip, Python and a strict reader all take.

#include <sys/stat.h>

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>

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

namespace {

// The cells of a sheet with style numbers left out: "@" only says a number has a style.
QList<QStringList> Unstyled(QList<QStringList> rows) {
    static const QRegularExpression styleNumber(QStringLiteral("@\\d+$"));
    for (QStringList& row : rows) {
        for (QString& cell : row) {
            cell.replace(styleNumber, QStringLiteral("@"));
        }
    }
    return rows;
}

// Numbers compare as numbers, everything else as text.
bool SameCell(const QString& actual, const QString& expected) {
    if (actual.startsWith(u"n:") && expected.startsWith(u"n:")) {
        const QStringList a = actual.mid(2).split(u'@');
        const QStringList e = expected.mid(2).split(u'@');
        return a.size() == e.size() && qFuzzyCompare(a[0].toDouble(), e[0].toDouble());
    }
    return actual == expected;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray ZipEntry(const ZipContents& zip, const QString& name) {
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

Sample ManyRows(int rows) {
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
bool SameValue(const QString& actual, const QString& expected) {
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
QString FirstDifference(const QList<QStringList>& sheet, const QList<QStringList>& expected) {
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

QList<CellFormat> CellFormats(const QByteArray& styles) {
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

}  // namespace

class tst_XlsxWriter : public QObject {
    Q_OBJECT

private slots:
    void cellsKeepTheirTextOrNumber();
    void numericCells_data();
    void numericCells();
    void sheetLayout();
    void limitsRefused_data();
    void limitsRefused();
    void rowsInTheOrderGiven();
    void formatOfAName_data();
    void formatOfAName();
    void manyChunksReadBackCellForCell();
    void specialText_data();
    void specialText();
    void columnsPastZ();
    void cellFormats();
    void intoAFifo();
    void deviceFailure_data();
    void deviceFailure();
};

void tst_XlsxWriter::cellsKeepTheirTextOrNumber() {
    const QString path = QStringLiteral(KESTRIX_TESTDATA_DIR "/gene-names.mdb");
    kestrix::SearchResult result;
    try {
        result = kestrix::runStatement(QStringLiteral("select * from Results order by ID"),
                                       kestrix::connectionStringFor(path));
    } catch (const kestrix::DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("genes.xlsx"));
    XlsxWriter writer;
    QVERIFY2(
        writer.writeFile(file, ResultRows(result.columnNames, result.rows, &result.columnTypes)),
        qPrintable(writer.errorString()));

    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    const QString memo = result.rows.cellText(2, 4);
    QVERIFY(memo.size() > 5000);
    const QList<QStringList> expected{
        {"s:ID", "s:Probe ID", "s:Gene Symbol", "s:Accession", "s:Annotation", "s:Score", "s:Count",
         "s:Price", "s:Seen", "s:Valid"},
        {"n:1", "s:00123", "s:SEPT2", "s:2310009E13", "s:=1+1", "n:-2.5", "n:7", "n:18.5",
         "n:37652@", "b:1"},
        {"n:2", "s:1-Mar", "s:MARCH1", "s:+44 20", "s:@SUM(A1)", "n:1E-05", "n:0", "n:-0.0001",
         "n:0.586909722222222@", "b:0"},
        {"n:3", "s:DEC1", "s:-1", "s:1.5", "s:" + memo, "n:1.23456789012346E+15", "n:-3", "n:100",
         "n:37652.5869097222@", "b:1"},
        // Excel counts a 29 February 1900, so 1900-02-28 is its day 59; Null cells are left out.
        {"n:4", "", "", "", "", "", "", "", "n:59@", "b:0"},
        // A date before Excel's first day stays the text the grid shows.
        {"n:5", "s:0x1F", "s:TRUE", "s:1900-02-28", "s:line one\nline two", "n:3", "n:2", "n:2",
         "s:1899-12-31", "b:0"},
    };
    const QList<QStringList> actual = Unstyled(sheet.rows);
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r) {
        QCOMPARE(actual[r].size(), expected[r].size());
        for (qsizetype c = 0; c < expected[r].size(); ++c) {
            QVERIFY2(SameCell(actual[r][c], expected[r][c]),
                     qPrintable(QStringLiteral("row %1 column %2: %3, expected %4")
                                    .arg(r)
                                    .arg(c)
                                    .arg(actual[r][c].left(80), expected[r][c].left(80))));
        }
    }
    QVERIFY(!sheet.xml.contains("<f>"));
}

void tst_XlsxWriter::numericCells_data() {
    StoredNumbers::addColumns();
    StoredNumbers::addRows();
}

// A numeric column's cell is a number when the stored value is one, written from the text it
// shows, so a stored result and the same rows as text give the same sheet; text that holds no
// number (the largest Double's) stays text.
void tst_XlsxWriter::numericCells() {
    const StoredNumbers::Row row = StoredNumbers::fetchRow();
    const QStringList header{"Value"};
    const std::vector<JetType> types{row.cell.type};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<WorkbookSheet> sheets;
    for (const TextTable* rows : {&row.stored, &row.text}) {
        const QString file = dir.filePath(QStringLiteral("%1.xlsx").arg(sheets.size()));
        XlsxWriter writer;
        QVERIFY2(writer.writeFile(file, ResultRows(header, *rows, &types)),
                 qPrintable(writer.errorString()));
        sheets << ReadWorkbook(file);
        QVERIFY2(sheets.last().error.isEmpty(), qPrintable(sheets.last().error));
    }
    QCOMPARE(sheets[0].xml, sheets[1].xml);
    if (!kestrix::CellNumber::holdsNumbers(row.cell.type) || row.shown.isEmpty()) {
        return;
    }
    const QString value = QString::fromUtf8(row.shown);
    const QString expected = row.numberOfText ? "n:" + value : "s:" + value;
    QVERIFY2(SameCell(sheets[0].rows.value(1).value(0), expected),
             qPrintable(sheets[0].rows.value(1).value(0)));
}

void tst_XlsxWriter::sheetLayout() {
    const QStringList header{"Gene Symbol", "Score"};
    TextTable table(2);
    table.appendRow({"SEPT2", "1.5"});
    table.appendRow({"A gene symbol far longer than sixty characters, which caps the width", "2"});
    const std::vector<JetType> types{JetType::Text, JetType::Double};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    XlsxWriter writer;
    QVERIFY2(writer.write(&buffer, ResultRows(header, table, &types)),
             qPrintable(writer.errorString()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("layout.xlsx"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(buffer.data());
    out.close();

    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QCOMPARE(sheet.rows.size(), 3);
    QVERIFY2(sheet.xml.contains("state=\"frozen\"") && sheet.xml.contains("ySplit=\"1\""),
             sheet.xml.left(600).constData());
    QVERIFY(sheet.xml.contains("<autoFilter ref=\"A1:B3\"/>"));
    // Excel keeps an autofilter's range as a hidden name of the sheet.
    const ZipContents zip = ReadZip(buffer.data());
    QVERIFY2(zip.error.isEmpty(), qPrintable(zip.error));
    QVERIFY(ZipEntry(zip, "xl/workbook.xml")
                .contains("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
                          "hidden=\"1\">Results!$A$1:$B$3</definedName>"));
    // The header cells are bold: they carry a style that no data cell has.
    const QRegularExpression headerCell(QStringLiteral("<c r=\"A1\"[^>]* s=\"(\\d+)\""));
    const QRegularExpressionMatch bold = headerCell.match(QString::fromUtf8(sheet.xml));
    QVERIFY(bold.hasMatch());
    QVERIFY(bold.captured(1) != u"0");
    const QRegularExpression widths(
        QStringLiteral("<col min=\"(\\d)\" max=\"\\d\" width=\"([0-9.]+)\""));
    QList<double> colWidths;
    for (const QRegularExpressionMatch& m : widths.globalMatch(QString::fromUtf8(sheet.xml))) {
        colWidths << m.captured(2).toDouble();
    }
    QCOMPARE(colWidths.size(), 2);
    QVERIFY2(colWidths[0] > 59 && colWidths[0] < 62, qPrintable(QString::number(colWidths[0])));
    QVERIFY2(colWidths[1] > 8 && colWidths[1] < 10, qPrintable(QString::number(colWidths[1])));
}

void tst_XlsxWriter::limitsRefused_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("longRow");  // 0-based row holding the long text; -1 for none
    QTest::addColumn<int>("characters");
    QTest::addColumn<QStringList>("named");  // in the message; empty: it is written

    QTest::newRow("one row too many") << int(XlsxWriter::kMaxRows) << -1 << 0
                                      << QStringList{"1,048,576 rows", "1,048,576 rows an Excel"};
    QTest::newRow("every row Excel takes")
        << int(XlsxWriter::kMaxRows - 1) << -1 << 0 << QStringList{};
    QTest::newRow("a text one character too long")
        << 3 << 1 << int(XlsxWriter::kMaxCellChars + 1)
        << QStringList{"row 2", "column \"Annotation\"", "32,768 characters", "32,767"};
    QTest::newRow("the longest text a cell takes")
        << 3 << 1 << int(XlsxWriter::kMaxCellChars) << QStringList{};
}

void tst_XlsxWriter::limitsRefused() {
    QFETCH(int, rows);
    QFETCH(int, longRow);
    QFETCH(int, characters);
    QFETCH(QStringList, named);
    const QStringList header{"ID", "Annotation"};
    const std::vector<JetType> types{JetType::LongInteger, JetType::Memo};
    TextTable table(2);
    table.reserve(rows, 0);
    const std::string text(std::size_t(characters), 'x');
    for (int r = 0; r < rows; ++r) {
        table.appendCell(std::to_string(r + 1));
        table.appendCell(r == longRow ? text : std::string(), r != longRow);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an earlier export");
    old.close();

    XlsxWriter writer;
    const bool written = writer.writeFile(file, ResultRows(header, table, &types));

    if (named.isEmpty()) {
        QVERIFY2(written, qPrintable(writer.errorString()));
        QVERIFY(ReadAll(file).startsWith("PK"));
        return;
    }
    QVERIFY(!written);
    for (const QString& part : named) {
        QVERIFY2(writer.errorString().contains(part), qPrintable(writer.errorString()));
    }
    QVERIFY(writer.errorString().contains("No file was changed."));
    QCOMPARE(ReadAll(file), "an earlier export");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.xlsx"}));
}

void tst_XlsxWriter::rowsInTheOrderGiven() {
    const QStringList header{"Sym"};
    TextTable table(1);
    table.appendRow({"first"});
    table.appendRow({"second"});
    table.appendRow({"third"});
    const std::vector<qsizetype> order{2, 0};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("order.xlsx"));
    XlsxWriter writer;
    QVERIFY2(writer.writeFile(file, ResultRows(header, table, nullptr, &order)),
             qPrintable(writer.errorString()));
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QCOMPARE(sheet.rows, QList<QStringList>({{"s:Sym"}, {"s:third"}, {"s:first"}}));
}

void tst_XlsxWriter::formatOfAName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("workbook");
    QTest::newRow("xlsx") << "a.xlsx"
                          << "" << true;
    QTest::newRow("XLSX, CSV chosen") << "a.XLSX" << kestrix::kCsvFilter << true;
    QTest::newRow("csv, workbook chosen") << "a.csv" << kestrix::kWorkbookFilter << false;
    QTest::newRow("no extension, workbook chosen") << "a" << kestrix::kWorkbookFilter << true;
    QTest::newRow("other extension, CSV chosen") << "a.txt" << kestrix::kCsvFilter << false;
    QTest::newRow("no extension, nothing known") << "a"
                                                 << "" << false;
}

void tst_XlsxWriter::formatOfAName() {
    QFETCH(QString, name);
    QFETCH(QString, chosen);
    QFETCH(bool, workbook);
    QCOMPARE(kestrix::exportFormatFor(name, chosen) == kestrix::ExportFormat::Workbook, workbook);
}

// Enough rows for a sheet of several megabytes, so the deflate threads each take chunks: the
// archive holds together and every cell reads back as written.
void tst_XlsxWriter::manyChunksReadBackCellForCell() {
    const Sample sample = ManyRows(12000);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("many.xlsx"));
    XlsxWriter writer;
    QVERIFY2(writer.writeFile(file, ResultRows(sample.header, sample.table, &sample.types)),
             qPrintable(writer.errorString()));

    const ZipContents zip = ReadZip(ReadAll(file));
    QVERIFY2(zip.error.isEmpty(), qPrintable(zip.error));
    const QString problems = ExternalZipProblems(file, true);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QVERIFY2(sheet.xml.size() > (4 << 20), qPrintable(QString::number(sheet.xml.size())));
    const QString difference = FirstDifference(sheet.rows, sample.expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(sheet.xml.contains("<dimension ref=\"A1:F12001\"/>"));
}

void tst_XlsxWriter::specialText_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("read");  // as Excel reads the cell back

    QTest::newRow("markup") << QByteArray("a & b <c> \"d\" 'e' ]]>") << "a & b <c> \"d\" 'e' ]]>";
    QTest::newRow("controls XML forbids")
        << QByteArray("bell\x07, \x01 and \x1F\x0B\x0C") << "bell\x07, \x01 and \x1F\x0B\x0C";
    QTest::newRow("a NUL") << QByteArray("a\0b", 3)
                           << QString(QStringLiteral("a") + QChar(0) + "b");
    QTest::newRow("CR, LF and tab")
        << QByteArray("one\r\ntwo\rthree\tfour\n") << "one\r\ntwo\rthree\tfour\n";
    QTest::newRow("spaces around") << QByteArray("  padded  ") << "  padded  ";
    QTest::newRow("only spaces") << QByteArray("   ") << "   ";
    QTest::newRow("an escape as text") << QByteArray("_x0041_") << "_x0041_";
    QTest::newRow("an escaped underscore as text")
        << QByteArray("_x005F_x0041_") << "_x005F_x0041_";
    QTest::newRow("underscores that escape nothing")
        << QByteArray("probe_x1 _x12_ __x _xGGGG_ _X0041_") << "probe_x1 _x12_ __x _xGGGG_ _X0041_";
    QTest::newRow("U+FFFE and U+FFFF") << QByteArray(
                                              "a\xEF\xBF\xBE\xEF\xBF\xBF"
                                              "b")
                                       << QStringView(u"a\uFFFE\uFFFFb").toString();
    QTest::newRow("accents and beyond the BMP")
        << QByteArray("na\xC3\xAFve \xF0\x9F\xA7\xAC")
        << QString::fromUtf8("na\xC3\xAFve \xF0\x9F\xA7\xAC");
    QTest::newRow("invalid UTF-8")
        << QByteArray("bad \xC3( \xFF \xED\xA0\x80 end")
        << QStringView(u"bad \uFFFD( \uFFFD \uFFFD\uFFFD\uFFFD end").toString();
}

// Text that XML cannot hold as it stands is escaped so the file stays valid, and reads back.
void tst_XlsxWriter::specialText() {
    QFETCH(QByteArray, utf8);
    QFETCH(QString, read);
    const QStringList header{"Note"};
    TextTable table(1);
    table.appendCell(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    const std::vector<JetType> types{JetType::Memo};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("text.xlsx"));
    XlsxWriter writer;
    QVERIFY2(writer.writeFile(file, ResultRows(header, table, &types)),
             qPrintable(writer.errorString()));

    const QString problems = ExternalZipProblems(file, true);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QCOMPARE(sheet.rows.size(), 2);
    QCOMPARE(sheet.rows[1], QStringList{"s:" + read});
    // White space at either end (XML's: space, tab, CR, LF) is kept where the text says so.
    const auto white = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    const bool padded = white(read.front()) || white(read.back());
    QCOMPARE(sheet.xml.contains("<t xml:space=\"preserve\">"), padded);
}

// Cells past column Z (AA, ZZ, AAA ...) sit in their own columns.
void tst_XlsxWriter::columnsPastZ() {
    constexpr int kColumns = 730;  // up to ABB
    QStringList header;
    QStringList row;
    QStringList expected;
    for (int c = 0; c < kColumns; ++c) {
        header << QStringLiteral("F%1").arg(c);
        row << QStringLiteral("c%1").arg(c);
        expected << QStringLiteral("s:c%1").arg(c);
    }
    TextTable table(kColumns);
    table.appendRow(row);
    PipeDevice pipe;
    XlsxWriter writer;
    QVERIFY2(writer.write(&pipe, ResultRows(header, table)), qPrintable(writer.errorString()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("wide.xlsx"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(pipe.written) == pipe.written.size());
    out.close();
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QCOMPARE(sheet.rows.size(), 2);
    QCOMPARE(sheet.rows[1], expected);
    QVERIFY(sheet.xml.contains("<autoFilter ref=\"A1:ABB2\"/>"));
}

// The header is bold, each kind of Date/Time value has its number format, other cells none.
void tst_XlsxWriter::cellFormats() {
    const QStringList header{"When", "Score", "Name"};
    TextTable table(3);
    table.appendRow({"2003-01-31", "1.5", "a"});
    table.appendRow({"14:05:09", "2", "b"});
    table.appendRow({"2003-01-31 14:05:09", "3", "c"});
    const std::vector<JetType> types{JetType::DateTime, JetType::Double, JetType::Text};
    PipeDevice pipe;
    XlsxWriter writer;
    QVERIFY2(writer.write(&pipe, ResultRows(header, table, &types)),
             qPrintable(writer.errorString()));
    const ZipContents zip = ReadZip(pipe.written);
    QVERIFY2(zip.error.isEmpty(), qPrintable(zip.error));
    const QList<CellFormat> formats = CellFormats(ZipEntry(zip, "xl/styles.xml"));
    const QString xml = QString::fromUtf8(ZipEntry(zip, "xl/worksheets/sheet1.xml"));
    const auto format = [&](const QString& cell) {
        const QRegularExpression c("<c r=\"" + cell + "\"( s=\"(\\d+)\")?");
        const QRegularExpressionMatch m = c.match(xml);
        return m.hasMatch() ? formats.value(m.captured(2).toInt()) : CellFormat{true, "no cell"};
    };
    for (const char* cell : {"A1", "B1", "C1"}) {
        QVERIFY2(format(cell).bold, cell);
    }
    QCOMPARE(format("A2").numberFormat, "yyyy-mm-dd");
    QCOMPARE(format("A3").numberFormat, "hh:mm:ss");
    QCOMPARE(format("A4").numberFormat, "yyyy-mm-dd hh:mm:ss");
    for (const char* cell : {"B2", "C2", "B4", "C4"}) {
        QVERIFY2(!format(cell).bold && format(cell).numberFormat.isEmpty(), cell);
    }
}

// A FIFO is written into, never replaced, and what comes out of it is the whole workbook.
void tst_XlsxWriter::intoAFifo() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.xlsx"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString out = dir.filePath(QStringLiteral("read.xlsx"));
    QProcess cat;
    cat.setStandardOutputFile(out);
    cat.start(QStringLiteral("cat"), {fifo});
    QVERIFY(cat.waitForStarted());
    const Sample sample = ManyRows(3000);

    XlsxWriter writer;
    const bool written =
        writer.writeFile(fifo, ResultRows(sample.header, sample.table, &sample.types));

    QVERIFY(cat.waitForFinished(60000));
    QVERIFY2(written, qPrintable(writer.errorString()));
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    const ZipContents zip = ReadZip(ReadAll(out));
    QVERIFY2(zip.error.isEmpty(), qPrintable(zip.error));
    const WorkbookSheet sheet = ReadWorkbook(out);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    const QString difference = FirstDifference(sheet.rows, sample.expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_XlsxWriter::deviceFailure_data() {
    QTest::addColumn<int>("capacity");
    QTest::newRow("nothing fits") << 0;
    QTest::newRow("full in the small parts") << 2000;
    QTest::newRow("full in the sheet") << 300000;
}

// A device that fills up: the export fails with the device's reason, whichever part it was in.
void tst_XlsxWriter::deviceFailure() {
    QFETCH(int, capacity);
    const Sample sample = ManyRows(6000);
    PipeDevice pipe(capacity);
    XlsxWriter writer;
    QVERIFY(!writer.write(&pipe, ResultRows(sample.header, sample.table, &sample.types)));
    QCOMPARE(writer.errorString(),
             QStringLiteral("The workbook could not be written: No room left on the test pipe"));
    QVERIFY(pipe.written.size() <= capacity);
}

QTEST_GUILESS_MAIN(tst_XlsxWriter)
#include "tst_XlsxWriter.moc"
