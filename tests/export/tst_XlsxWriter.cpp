#include <cfloat>
#include <limits>

#include "WorkbookTesting.h"
#include "db/CellNumber.h"
#include "db/Recordset.h"
#include "export/CsvWriter.h"
#include "export/XlsxWriter.h"
#include "project/SearchRun.h"

namespace {

// A stored cell, the text of it in the sheet (a number's <v>, or a string; empty for no cell), and
// the double that text reads back as, bit for bit; nullopt where the cell is a string or none.
struct ExactNumber {
    const char* name;
    StoredNumbers::Cell cell;
    QString written;
    std::optional<double> number;
};

std::vector<ExactNumber> ExactNumbers() {
    using StoredNumbers::real;
    using StoredNumbers::text;
    using StoredNumbers::whole;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::optional<double> string;
    return {
        // Shown with 15 digits as 1.3184665896953E-11.
        {"Double of 17 digits", real(JetType::Double, 1.3184665896952975e-11),
         "1.3184665896952975E-11", 1.3184665896952975e-11},
        {"Double whose text rounds", real(JetType::Double, 0.1 + 0.2), "0.30000000000000004",
         0.1 + 0.2},
        {"Double of few digits", real(JetType::Double, 0.05), "0.05", 0.05},
        // Shown as 1.79769313486232E+308, beyond the largest double.
        {"largest Double", real(JetType::Double, DBL_MAX), "1.7976931348623157E+308", DBL_MAX},
        {"largest Double, negative", real(JetType::Double, -DBL_MAX), "-1.7976931348623157E+308",
         -DBL_MAX},
        // No number: the text the grid and the CSV show.
        {"infinity", real(JetType::Double, inf), "inf", string},
        {"negative infinity", real(JetType::Double, -inf), "-inf", string},
        // A NaN is stored as Null, as SQLite stores it: no cell, and an empty field in the CSV.
        {"NaN", real(JetType::Double, nan), "", string},
        // The NaN Access stores has its sign bit set.
        {"NaN with its sign bit", real(JetType::Double, -nan), "", string},
        // Shown as 0.1: the float widened is the number.
        {"Single", real(JetType::Single, double(0.1f)), "0.1", double(0.1f)},
        {"Single infinity", real(JetType::Single, inf), "inf", string},
        {"Long Integer", whole(JetType::LongInteger, -2147483648LL), "-2147483648", -2147483648.0},
        // A decimal a double cannot hold: the nearest double.
        {"Currency, largest", text(JetType::Currency, "922337203685477.5807"), "922337203685477.6",
         922337203685477.5807},
        {"Decimal", text(JetType::Decimal, "-0.000001"), "-0.000001", -0.000001},
    };
}

// The workbook of one column "Value" holding `cell`, written to `file`.
bool WriteOneCell(const StoredNumbers::Cell& cell, const QString& file, QString& error) {
    const QStringList header{"Value"};
    const std::vector<JetType> types{cell.type};
    const TextTable table = StoredNumbers::storedTable({cell});
    XlsxWriter writer;
    const bool written = writer.writeFile(file, ResultRows(header, table, &types));
    error = writer.errorString();
    return written;
}

}  // namespace

class tst_XlsxWriter : public QObject {
    Q_OBJECT

private slots:
    void cellsKeepTheirTextOrNumber();
    void numericCells_data();
    void numericCells();
    void exactNumbers_data();
    void exactNumbers();
    void exactNumbersReadByLibreOffice();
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

// A numeric column's cell is a number when the stored value is one: a Double or Single its
// stored double to the last bit, the others the number of the text they show. A result as text
// (as a statement the store cannot answer gives it) has only that text: its cells are the
// numbers of the text, and text that holds no number (the largest Double's) stays text. Where
// the text holds the very number, the stored result and the text give the same sheet.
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
    const bool real = row.cell.type == JetType::Double || row.cell.type == JetType::Single;
    if (!real || StoredNumbers::same(row.number, row.numberOfText)) {
        QCOMPARE(sheets[0].xml, sheets[1].xml);
    }
    if (!kestrix::CellNumber::holdsNumbers(row.cell.type) || row.shown.isEmpty()) {
        return;
    }
    const QString shown = QString::fromUtf8(row.shown);
    for (int i = 0; i < 2; ++i) {
        const std::optional<double> number = i == 0 ? row.number : row.numberOfText;
        const QString cell = sheets[i].rows.value(1).value(0);
        if (number) {
            const bool single = i == 0 && row.cell.type == JetType::Single;
            QVERIFY2(cell.startsWith(u"n:") && ReadsAsBits(cell.mid(2), *number, single),
                     qPrintable(cell + " for " + StoredNumbers::describe(number)));
        } else {
            QCOMPARE(cell, "s:" + shown);
        }
    }
}

void tst_XlsxWriter::exactNumbers_data() {
    QTest::addColumn<int>("index");
    const std::vector<ExactNumber> cases = ExactNumbers();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        QTest::newRow(cases[i].name) << int(i);
    }
}

// A Double is its stored double (a Single its float) in the shortest text that reads back to the
// same bits, the largest ones too; infinity and NaN are the strings the CSV writes of them.
void tst_XlsxWriter::exactNumbers() {
    QFETCH(int, index);
    const ExactNumber exact = ExactNumbers()[std::size_t(index)];
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("exact.xlsx"));
    QString error;
    QVERIFY2(WriteOneCell(exact.cell, file, error), qPrintable(error));
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    const QString cell = sheet.rows.value(1).value(0);
    if (exact.number) {
        QCOMPARE(cell, "n:" + exact.written);
        QVERIFY2(ReadsAsBits(exact.written, *exact.number, exact.cell.type == JetType::Single),
                 qPrintable(StoredNumbers::describe(exact.number)));
        return;
    }
    QCOMPARE(cell, exact.written.isEmpty() ? QString() : "s:" + exact.written);
    const QStringList header{"Value"};
    const std::vector<JetType> types{exact.cell.type};
    const TextTable table = StoredNumbers::storedTable({exact.cell});
    QBuffer csv;
    QVERIFY(csv.open(QIODevice::WriteOnly));
    kestrix::CsvWriter writer;
    QVERIFY2(writer.write(&csv, ResultRows(header, table, &types)),
             qPrintable(writer.errorString()));
    QCOMPARE(csv.data(), "\"Value\",\r\n\"" + exact.written.toUtf8() + "\",\r\n");
}

// The same cells read by a spreadsheet program: LibreOffice reads each number as a number (the
// 17-digit forms and the largest doubles too), and what it shows of it (15 digits, as in every
// format it writes, so the bits are checked in the XML by exactNumbers) is the double's; the
// strings stay strings. Skipped where LibreOffice is not installed.
void tst_XlsxWriter::exactNumbersReadByLibreOffice() {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        QSKIP("LibreOffice (soffice) is not installed; the workbook's XML is read in exactNumbers");
    }
    const std::vector<ExactNumber> cases = ExactNumbers();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList files;
    for (const ExactNumber& exact : cases) {
        files << dir.filePath(QStringLiteral("cell%1.xlsx").arg(files.size()));
        QString error;
        QVERIFY2(WriteOneCell(exact.cell, files.last(), error), qPrintable(error));
    }
    const SpreadsheetRead read = ReadWithLibreOffice(office, files, dir.path());
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.sheets.size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ExactNumber& exact = cases[i];
        const QList<QStringList>& rows = read.sheets[qsizetype(i)];
        const QString cell = rows.value(1).value(0);
        const QString where = QStringLiteral("%1: %2").arg(QLatin1String(exact.name), cell);
        QCOMPARE(rows.value(0), QStringList{"s:Value"});
        if (exact.written.isEmpty()) {
            QVERIFY2(rows.size() == 1, qPrintable(where));
        } else if (exact.number) {
            // What was written reads back as the stored number (a Single's as its float).
            const double written =
                exact.cell.type == JetType::Single ? exact.written.toDouble() : *exact.number;
            QVERIFY2(cell.startsWith(u"n:") && ShowsAs15Digits(cell.mid(2), written),
                     qPrintable(where));
        } else {
            QVERIFY2(cell == "s:" + exact.written, qPrintable(where));
        }
    }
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
