// kestrix-search writing an Excel workbook: for -o FILE.xlsx or --format xlsx, the same workbook
// the results window writes.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ToolRun.h"
#include "WorkbookSheet.h"
#include "db/Recordset.h"
#include "export/XlsxWriter.h"
#include "project/SearchRun.h"

namespace {

// Checks the workbook kestrix-search writes against one built in this process from the same
// search. initTestCase asks the tool for its statement with --sql, runs it through runStatement,
// has XlsxWriter write the result and keeps the sheet read back in expected_. QtTest calls it
// before the other slots, so workbookLikeTheWindows can compare each of its runs with that sheet.
// refusedOptions needs only the exit status and the two output streams.
const QString kGeneNames = QStringLiteral(KESTRIX_TESTDATA_DIR "/gene-names.mdb");

ToolOutcome Search(const QStringList& args) {
    return RunTool(QStringLiteral("kestrix-search"), QStringList{kGeneNames} + args);
}

}  // namespace

class tst_SearchWorkbook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void workbookLikeTheWindows_data();
    void workbookLikeTheWindows();
    void refusedOptions_data();
    void refusedOptions();

private:
    QTemporaryDir dir_;
    WorkbookSheet expected_;
};

// The workbook the results window's writer makes of the same search.
void tst_SearchWorkbook::initTestCase() {
    QVERIFY(dir_.isValid());
    const ToolOutcome sql = Search({"--sql"});
    QCOMPARE(sql.exitCode, 0);
    kestrix::SearchResult result;
    try {
        // trimmed() cuts the line break that ends the printed statement.
        result = kestrix::runStatement(QString::fromUtf8(sql.out).trimmed(),
                                       kestrix::connectionStringFor(kGeneNames));
    } catch (const kestrix::DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    const QString file = dir_.filePath(QStringLiteral("window.xlsx"));
    kestrix::XlsxWriter writer;
    QVERIFY2(writer.writeFile(
                 file, kestrix::ResultRows(result.columnNames, result.rows, &result.columnTypes)),
             qPrintable(writer.errorString()));
    expected_ = ReadWorkbook(file);
    QVERIFY2(expected_.error.isEmpty(), qPrintable(expected_.error));
    // A fixed row count keeps the later comparison from passing on two empty sheets, and makes
    // rows[1] there a valid index.
    QCOMPARE(expected_.rows.size(), 6);
}

void tst_SearchWorkbook::workbookLikeTheWindows_data() {
    QTest::addColumn<QStringList>("args");  // "OUT" stands for the output file
    QTest::newRow("-o FILE.xlsx") << QStringList{"-o", "OUT.xlsx"};
    QTest::newRow("-o FILE.XLSX") << QStringList{"-o", "OUT.XLSX"};
    QTest::newRow("--format xlsx, another name") << QStringList{"--format", "xlsx", "-o", "OUT"};
    QTest::newRow("--format xlsx to standard output") << QStringList{"--format", "XLSX"};
}

void tst_SearchWorkbook::workbookLikeTheWindows() {
    QFETCH(QStringList, args);
    QString out;
    // args is this test's own copy, so the placeholder is replaced in place: "OUT.XLSX" becomes
    // "cli.XLSX" inside dir_. A row without it leaves out empty, which marks standard output as
    // the target below.
    for (QString& arg : args) {
        if (arg.startsWith(u"OUT")) {
            arg = out = dir_.filePath(arg.replace(QStringLiteral("OUT"), QStringLiteral("cli")));
        }
    }

    const ToolOutcome o = Search(args);

    QVERIFY2(o.exitCode == 0, o.err.constData());
    if (out.isEmpty()) {
        // ReadWorkbook takes a path, so the bytes from standard output go to a file first; the
        // QFile closes at the end of this block, before the sheet is read.
        out = dir_.filePath(QStringLiteral("stdout.xlsx"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(o.out);
    } else {
        // With -o, nothing may reach standard output as well.
        QVERIFY(o.out.isEmpty());
    }
    const WorkbookSheet sheet = ReadWorkbook(out);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QCOMPARE(sheet.rows, expected_.rows);
    QCOMPARE(sheet.xml, expected_.xml);
    QVERIFY(sheet.rows[1].contains("s:SEPT2"));
}

void tst_SearchWorkbook::refusedOptions_data() {
    QTest::addColumn<QStringList>("args");
    // Text that standard error must contain, so that a refusal for another reason does not pass.
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown format") << QStringList{"--format", "ods"} << "\"ods\"";
    QTest::newRow("encoding of a workbook")
        << QStringList{"--format", "xlsx", "--encoding", "utf-8"} << "--encoding";
    QTest::newRow("format with --sql") << QStringList{"--sql", "--format", "xlsx"} << "--format";
    QTest::newRow("format with --info") << QStringList{"--info", "--format", "csv"} << "--info";
}

void tst_SearchWorkbook::refusedOptions() {
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    const ToolOutcome o = Search(args);
    QCOMPARE(o.exitCode, 2);
    QVERIFY2(o.err.contains(named.toUtf8()), o.err.constData());
    QVERIFY(o.out.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SearchWorkbook)
#include "tst_SearchWorkbook.moc"
