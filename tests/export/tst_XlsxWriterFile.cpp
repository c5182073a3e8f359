/*
 * Feeds tables to XlsxWriter and checks the workbook that comes out, or the error text when it
 * refuses. Output goes to an open device through write() or to a path through writeFile();
 * ReadWorkbook then gives back rows and sheet XML, and ReadZip the parts inside the package.
 * Filter range, column widths and style numbers are matched against the raw XML, so these tests
 * depend on how it is spelled. The tests share no state: what one needs it builds in its own body.
 */
#include "WorkbookTesting.h"
#include "db/CellNumber.h"
#include "db/Recordset.h"
#include "export/XlsxWriter.h"
#include "project/SearchRun.h"

// The workbook as a file: its sheet layout and styles, its limits, and the devices it goes to.
class tst_XlsxWriterFile : public QObject {
    Q_OBJECT

private slots:
    void sheetLayout();
    void limitsRefused_data();
    void limitsRefused();
    void formatOfAName_data();
    void formatOfAName();
    void columnsPastZ();
    void cellFormats();
    void intoAFifo();
    void deviceFailure_data();
    void deviceFailure();
};

void tst_XlsxWriterFile::sheetLayout() {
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
    // Style 0 is the default that a cell without an s attribute gets, so the header has to point
    // elsewhere.
    QVERIFY(bold.captured(1) != u"0");
    const QRegularExpression widths(
        QStringLiteral("<col min=\"(\\d)\" max=\"\\d\" width=\"([0-9.]+)\""));
    QList<double> colWidths;
    for (const QRegularExpressionMatch& m : widths.globalMatch(QString::fromUtf8(sheet.xml))) {
        colWidths << m.captured(2).toDouble();
    }
    QCOMPARE(colWidths.size(), 2);
    // The long symbol has 68 characters, so a width near 60 can only come from the cap. The
    // longest text in the second column is the five letters of Score, and its width still has to
    // land between 8 and 10.
    QVERIFY2(colWidths[0] > 59 && colWidths[0] < 62, qPrintable(QString::number(colWidths[0])));
    QVERIFY2(colWidths[1] > 8 && colWidths[1] < 10, qPrintable(QString::number(colWidths[1])));
}

void tst_XlsxWriterFile::limitsRefused_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("longRow");  // 0-based row holding the long text; -1 for none
    QTest::addColumn<int>("characters");
    QTest::addColumn<QStringList>("named");  // in the message; empty: it is written

    // The header takes a sheet row too, so 1,048,576 data rows need one more than the sheet has,
    // while 1,048,575 in the next case fill it exactly.
    QTest::newRow("one row too many") << int(XlsxWriter::kMaxRows) << -1 << 0
                                      << QStringList{"1,048,576 rows", "1,048,576 rows an Excel"};
    QTest::newRow("every row Excel takes")
        << int(XlsxWriter::kMaxRows - 1) << -1 << 0 << QStringList{};
    // The long text sits at index 1 and the message must say row 2: it counts data rows from 1 and
    // leaves the header out.
    QTest::newRow("a text one character too long")
        << 3 << 1 << int(XlsxWriter::kMaxCellChars + 1)
        << QStringList{"row 2", "column \"Annotation\"", "32,768 characters", "32,767"};
    QTest::newRow("the longest text a cell takes")
        << 3 << 1 << int(XlsxWriter::kMaxCellChars) << QStringList{};
}

void tst_XlsxWriterFile::limitsRefused() {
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
        // Only the long row gets text, with the flag false; the others get an empty string with
        // the flag true. A longRow of -1 matches no index, so then every row is of the second
        // kind.
        table.appendCell(r == longRow ? text : std::string(), r != longRow);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    // The target already holds something, so a refused export can be shown to leave it alone and a
    // successful one to replace it.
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
    // Hidden files are listed as well, so a temporary file left beside the target by the refused
    // export would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.xlsx"}));
}

void tst_XlsxWriterFile::formatOfAName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("workbook");
    QTest::newRow("xlsx") << "a.xlsx"
                          << "" << true;
    // A known extension outweighs the chosen filter, and its letter case does not matter; the
    // filter decides for a name without one.
    QTest::newRow("XLSX, CSV chosen") << "a.XLSX" << kestrix::kCsvFilter << true;
    QTest::newRow("csv, workbook chosen") << "a.csv" << kestrix::kWorkbookFilter << false;
    QTest::newRow("no extension, workbook chosen") << "a" << kestrix::kWorkbookFilter << true;
    QTest::newRow("other extension, CSV chosen") << "a.txt" << kestrix::kCsvFilter << false;
    QTest::newRow("no extension, nothing known") << "a"
                                                 << "" << false;
}

void tst_XlsxWriterFile::formatOfAName() {
    QFETCH(QString, name);
    QFETCH(QString, chosen);
    QFETCH(bool, workbook);
    QCOMPARE(kestrix::exportFormatFor(name, chosen) == kestrix::ExportFormat::Workbook, workbook);
}

void tst_XlsxWriterFile::columnsPastZ() {
    // One letter reaches 26 columns and two reach 702 (26 + 26 * 26), so AAA is column 703, AAZ
    // 728 and ABB 730. The row thus crosses both steps to a longer name and a carry into the
    // middle letter.
    constexpr int kColumns = 730;  // up to ABB
    QStringList header;
    QStringList row;
    QStringList expected;
    for (int c = 0; c < kColumns; ++c) {
        header << QStringLiteral("F%1").arg(c);
        row << QStringLiteral("c%1").arg(c);
        // ReadWorkbook is expected to put s: before these text cells, so the comparison covers the
        // kind of cell as well as its text.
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

void tst_XlsxWriterFile::cellFormats() {
    const QStringList header{"When", "Score", "Name"};
    TextTable table(3);
    // One DateTime column holds a date, a time and both together, so the number format has to
    // follow the value in each cell and cannot be set by the column's type.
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
        // The closing quote keeps A1 from matching A10. The s attribute must follow r directly to
        // be captured; without it the capture is empty, toInt() gives 0 and the default format is
        // looked up.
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

void tst_XlsxWriterFile::intoAFifo() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.xlsx"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString out = dir.filePath(QStringLiteral("read.xlsx"));
    QProcess cat;
    cat.setStandardOutputFile(out);
    // Opening a FIFO for writing waits until a reader has opened it, so cat has to be started
    // before writeFile() or the test would hang.
    cat.start(QStringLiteral("cat"), {fifo});
    QVERIFY(cat.waitForStarted());
    const Sample sample = ManyRows(3000);

    XlsxWriter writer;
    const bool written =
        writer.writeFile(fifo, ResultRows(sample.header, sample.table, &sample.types));

    // cat ends when the writer closes its end of the pipe. The copy is complete only after that,
    // so nothing may read it earlier.
    QVERIFY(cat.waitForFinished(60000));
    QVERIFY2(written, qPrintable(writer.errorString()));
    // The path must still be the FIFO: a writer that put a finished temporary file in its place
    // would leave a regular file here.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    const ZipContents zip = ReadZip(ReadAll(out));
    QVERIFY2(zip.error.isEmpty(), qPrintable(zip.error));
    const WorkbookSheet sheet = ReadWorkbook(out);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    const QString difference = FirstDifference(sheet.rows, sample.expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_XlsxWriterFile::deviceFailure_data() {
    QTest::addColumn<int>("capacity");
    QTest::newRow("nothing fits") << 0;
    QTest::newRow("full in the small parts") << 2000;
    // This holds only while the 6000 rows pack to more than 300,000 bytes; a smaller workbook
    // would fit and write() would succeed.
    QTest::newRow("full in the sheet") << 300000;
}

void tst_XlsxWriterFile::deviceFailure() {
    QFETCH(int, capacity);
    const Sample sample = ManyRows(6000);
    PipeDevice pipe(capacity);
    XlsxWriter writer;
    QVERIFY(!writer.write(&pipe, ResultRows(sample.header, sample.table, &sample.types)));
    QCOMPARE(writer.errorString(),
             QStringLiteral("The workbook could not be written: No room left on the test pipe"));
    QVERIFY(pipe.written.size() <= capacity);
}

QTEST_GUILESS_MAIN(tst_XlsxWriterFile)
#include "tst_XlsxWriterFile.moc"
