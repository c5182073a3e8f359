#include "WorkbookTesting.h"
#include "db/CellNumber.h"
#include "db/Recordset.h"
#include "export/XlsxWriter.h"
#include "project/SearchRun.h"

class tst_XlsxWriter : public QObject {
    Q_OBJECT

private slots:
    void cellsKeepTheirTextOrNumber();
    void numericCells_data();
    void numericCells();
    void rowsInTheOrderGiven();
    void manyChunksReadBackCellForCell();
    void specialText_data();
    void specialText();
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
// The header is bold, each kind of Date/Time value has its number format, other cells none.
// A FIFO is written into, never replaced, and what comes out of it is the whole workbook.
// A device that fills up: the export fails with the device's reason, whichever part it was in.
QTEST_GUILESS_MAIN(tst_XlsxWriter)
#include "tst_XlsxWriter.moc"
