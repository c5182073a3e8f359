// The workbook export, read back from the saved file: every cell keeps its text or its number.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "ResultsWindowTesting.h"
#include "db/Recordset.h"
#include "project/SearchRun.h"
#include "results/XlsxWriter.h"

using kestrix::JetType;
using kestrix::ResultRows;
using kestrix::TextTable;
using kestrix::XlsxWriter;

namespace {

// The cells of a sheet with style numbers left out: "@" only says a number has a style.
QList<QStringList> Unstyled(QList<QStringList> rows) {
    // The pattern is anchored to the end of the cell, so "n:37652@4" becomes "n:37652@" while the
    // @ in "s:@SUM(A1)" stays as it is.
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
    // mid(2) drops the "n:" and the split at @ gives one part for a plain number and two for a
    // styled one. Equal part counts therefore mean that both cells have a style or neither has.
    // qFuzzyCompare allows for the last digits lost between a double and its text; an expected 0
    // still needs an exact 0.
    if (actual.startsWith(u"n:") && expected.startsWith(u"n:")) {
        const QStringList a = actual.mid(2).split(u'@');
        const QStringList e = expected.mid(2).split(u'@');
        return a.size() == e.size() && qFuzzyCompare(a[0].toDouble(), e[0].toDouble());
    }
    return actual == expected;
}

// A file that cannot be opened gives a marker instead of empty bytes. The marker neither starts
// with "PK" nor equals the earlier export, so the checks in limitsRefused fail on it and show the
// cause.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name.
class tst_XlsxWriter : public QObject {
    Q_OBJECT

private slots:
    void cellsKeepTheirTextOrNumber();
    void sheetLayout();
    void limitsRefused_data();
    void limitsRefused();
    void rowsInTheOrderGiven();
    void formatOfAName_data();
    void formatOfAName();
};

// Takes a real table through the whole path: runStatement reads it with its column types,
// writeFile saves it, and ReadWorkbook turns the file back into prefixed cell texts to compare
// with a fixed list.
void tst_XlsxWriter::cellsKeepTheirTextOrNumber() {
    const QString path = QStringLiteral(KESTRIX_TESTDATA_DIR "/gene-names.mdb");
    kestrix::SearchResult result;
    // A database error becomes a test failure with its message; uncaught, the exception would
    // leave the test slot.
    try {
        // The order by ID fixes the row positions that the memo lookup and the expected list count
        // on.
        result = kestrix::runStatement(QStringLiteral("select * from Results order by ID"),
                                       kestrix::connectionStringFor(path));
    } catch (const kestrix::DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("genes.xlsx"));
    XlsxWriter writer;
    // The column types go along with the texts, because the text alone does not settle the kind of
    // cell: Probe ID 00123 and Accession 1.5 must come back as text, Count 7 as a number.
    QVERIFY2(
        writer.writeFile(file, ResultRows(result.columnNames, result.rows, &result.columnTypes)),
        qPrintable(writer.errorString()));

    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    // Row 2, column 4 counts from zero without the header, so this is the Annotation of ID 3. In
    // the expected list, where the header is row 0, the same record is row 3.
    const QString memo = result.rows.cellText(2, 4);
    QVERIFY(memo.size() > 5000);
    // The prefix gives the kind of cell: s: for text, n: for a number, b: for a yes/no value, and
    // an empty string for a cell left out. A date is a day number plus the elapsed part of the
    // day, so 14:05:09 is 50,709 of 86,400 seconds, 0.586909722222222, and the row of ID 3 has day
    // and time in one number.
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
    // The row count here and the cell count of each row below are checked before the indexing,
    // which would otherwise run past the end of a shorter list.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r) {
        QCOMPARE(actual[r].size(), expected[r].size());
        for (qsizetype c = 0; c < expected[r].size(); ++c) {
            // Both texts are cut to 80 characters in the message, since the memo has over 5000.
            QVERIFY2(SameCell(actual[r][c], expected[r][c]),
                     qPrintable(QStringLiteral("row %1 column %2: %3, expected %4")
                                    .arg(r)
                                    .arg(c)
                                    .arg(actual[r][c].left(80), expected[r][c].left(80))));
        }
    }
    // An <f> element would make a cell a formula; "=1+1" and "@SUM(A1)" have to be stored as plain
    // text.
    QVERIFY(!sheet.xml.contains("<f>"));
}

void tst_XlsxWriter::sheetLayout() {
    const QStringList header{"Gene Symbol", "Score"};
    TextTable table(2);
    table.appendRow({"SEPT2", "1.5"});
    // This text has 68 characters, more than the cap of 60 that the width check below looks for.
    table.appendRow({"A gene symbol far longer than sixty characters, which caps the width", "2"});
    const std::vector<JetType> types{JetType::Text, JetType::Double};
    // This test goes through write() on an open device, not writeFile(). The bytes are then saved
    // by hand because ReadWorkbook takes a path.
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
    // The header and two data rows make three, which is also where the filter range A1:B3 ends.
    QCOMPARE(sheet.rows.size(), 3);
    QVERIFY2(sheet.xml.contains("state=\"frozen\"") && sheet.xml.contains("ySplit=\"1\""),
             sheet.xml.left(600).constData());
    QVERIFY(sheet.xml.contains("<autoFilter ref=\"A1:B3\"/>"));
    // The header cells are bold: they carry a style that no data cell has.
    const QRegularExpression headerCell(QStringLiteral("<c r=\"A1\"[^>]* s=\"(\\d+)\""));
    const QRegularExpressionMatch bold = headerCell.match(QString::fromUtf8(sheet.xml));
    QVERIFY(bold.hasMatch());
    // Style 0 is the default cell format, so a bold header must have another number.
    QVERIFY(bold.captured(1) != u"0");
    const QRegularExpression widths(
        QStringLiteral("<col min=\"(\\d)\" max=\"\\d\" width=\"([0-9.]+)\""));
    QList<double> colWidths;
    // The first group of the pattern is the column number and the second its width, hence
    // captured(2).
    for (const QRegularExpressionMatch& m : widths.globalMatch(QString::fromUtf8(sheet.xml))) {
        colWidths << m.captured(2).toDouble();
    }
    QCOMPARE(colWidths.size(), 2);
    // The 68 characters of the long symbol must give a width of about 60, not 68.
    QVERIFY2(colWidths[0] > 59 && colWidths[0] < 62, qPrintable(QString::number(colWidths[0])));
    // The longest text here, "Score", has five characters, yet the width lies between 8 and 10: a
    // column gets more than its bare text length.
    QVERIFY2(colWidths[1] > 8 && colWidths[1] < 10, qPrintable(QString::number(colWidths[1])));
}

void tst_XlsxWriter::limitsRefused_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("longRow");  // 0-based row holding the long text; -1 for none
    QTest::addColumn<int>("characters");
    QTest::addColumn<QStringList>("named");  // in the message; empty: it is written

    // The header takes a sheet row too, so kMaxRows data rows are one more than fit and kMaxRows -
    // 1 are the most that do.
    QTest::newRow("one row too many") << int(XlsxWriter::kMaxRows) << -1 << 0
                                      << QStringList{"1,048,576 rows", "1,048,576 rows an Excel"};
    QTest::newRow("every row Excel takes")
        << int(XlsxWriter::kMaxRows - 1) << -1 << 0 << QStringList{};
    // The long text is in row index 1, which the message must call row 2: it counts data rows from
    // 1 and leaves the header out.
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
        // With longRow at -1 no row matches, so the Annotation stays empty throughout and the row
        // count alone is tested.
        table.appendCell(r == longRow ? text : std::string(), r != longRow);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    // The target exists beforehand, so a refusal can be shown to leave the earlier content in
    // place and a success to replace it.
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an earlier export");
    old.close();

    XlsxWriter writer;
    const bool written = writer.writeFile(file, ResultRows(header, table, &types));

    if (named.isEmpty()) {
        QVERIFY2(written, qPrintable(writer.errorString()));
        // An xlsx file is a zip package, and those begin with "PK".
        QVERIFY(ReadAll(file).startsWith("PK"));
        return;
    }
    QVERIFY(!written);
    for (const QString& part : named) {
        QVERIFY2(writer.errorString().contains(part), qPrintable(writer.errorString()));
    }
    QVERIFY(writer.errorString().contains("No file was changed."));
    QCOMPARE(ReadAll(file), "an earlier export");
    // Hidden files are listed as well, so a temporary file left behind by the refused export would
    // show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.xlsx"}));
}

void tst_XlsxWriter::rowsInTheOrderGiven() {
    const QStringList header{"Sym"};
    TextTable table(1);
    table.appendRow({"first"});
    table.appendRow({"second"});
    table.appendRow({"third"});
    // The order also selects: rows 2 and 0 are written, in that sequence, and row 1 is left out.
    const std::vector<qsizetype> order{2, 0};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("order.xlsx"));
    XlsxWriter writer;
    // No column types are passed here, and the cells come back as text.
    QVERIFY2(writer.writeFile(file, ResultRows(header, table, nullptr, &order)),
             qPrintable(writer.errorString()));
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QCOMPARE(sheet.rows, QList<QStringList>({{"s:Sym"}, {"s:third"}, {"s:first"}}));
}

// A known extension decides in either letter case, even against the chosen filter. The filter
// counts when the name has no extension, and with neither to go by the result is not a workbook.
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
    // The comparison is with Workbook alone, so a false row says that another format was picked,
    // not which one.
    QCOMPARE(kestrix::exportFormatFor(name, chosen) == kestrix::ExportFormat::Workbook, workbook);
}

// The guiless main creates no GUI application, so these tests run without a display; a test that
// needs a widget cannot be added here.
QTEST_GUILESS_MAIN(tst_XlsxWriter)
#include "tst_XlsxWriter.moc"
