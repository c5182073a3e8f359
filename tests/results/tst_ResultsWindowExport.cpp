// The results window's export of its grid to a CSV file.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ResultsWindowTesting.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "ui/BusyCursor.h"

using kestrix::ResultsWindow;

using kestrix::MessageIcon;

namespace {

// An unreadable file comes back as an empty array, so a comparison with expected bytes fails for
// it as it would for an empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs the private slots in the order declared. prompts_ and search_ come from the base
// class: a test queues the save dialog's answer, starts an export, then reads the dialogs and
// messages that prompts_ recorded.
class tst_ResultsWindowExport : public ResultsWindowTestBase {
    Q_OBJECT

private slots:
    void exportWritesGrid();
    void exportCancelled();
    void exportAccessKey();
    void exportFailure();
    void exportEncodingNote_data();
    void exportEncodingNote();
    void exportNeverOverTheDatabase();
};

// Runs two exports to one path. The first checks the CSV byte for byte, the second that a later,
// shorter export replaces it.
void tst_ResultsWindowExport::exportWritesGrid() {
    PACKED_FIXTURE(path, "results-grid");
    ResultsWindow* report = Open(path, ClassSearch({"Nulls"}));
    QVERIFY(report);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("three rows");
    QFile old(file);
    // The file already holds 5000 bytes, far more than the export writes, so an export that did
    // not truncate would leave x's at the end and fail the comparison.
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));
    old.close();

    // The answer has to be queued before the click, because the click is what opens the save
    // dialog.
    prompts_->AnswerSave(file);
    QTest::mouseClick(report->cmdExport, Qt::LeftButton);
    SETTLED(report);

    // Headers and numbers are quoted like text, a comma follows the last field too, and rows end
    // in CRLF. A Null gives "", and a quote inside a value is doubled: say "hi", twice becomes
    // "say ""hi"", twice".
    const QByteArray expected =
        "\"ID\",\"Probe ID\",\"Gene Symbol\",\"Name\",\"GeneName\",\"FunctionName\","
        "\"func_lower\",\"Func\",\"Score\",\r\n"
        "\"3\",\"RG_003\",\"\",\"gene 3\",\"GN3\",\"fn 3\",\"lower 3\",\"function of 3\","
        "\"-29.625\",\r\n"
        "\"5\",\"RG_005\",\"G005\",\"say \"\"hi\"\", twice\",\"GN5\",\"fn 5\",\"lower 5\","
        "\"function of 5\",\"-29.375\",\r\n"
        "\"9\",\"RG_009\",\"\",\"gene 9\",\"GN9\",\"fn 9\",\"lower 9\",\"function of 9\","
        "\"-28.875\",\r\n";
    QCOMPARE(ReadAll(file), expected);
    // No extension is added and nothing is left beside the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"three rows"}));
    QCOMPARE(prompts_->saveFilters(), QStringList({"Excel File (*.CSV);;Excel Workbook (*.xlsx)"}));
    // One message in all: replacing the existing file raised no question through prompts_.
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "Export Completed");
    QCOMPARE(prompts_->messages()[0].title, "Export Complete");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Information);

    // A second export after a search of one row asks again and replaces the file, asking nothing.
    search_.state = ClassSearch({"Small"});
    // The export writes what the grid holds, so the changed search has to be run and settled
    // before the second export starts.
    report->cmdRefresh_Click();
    SETTLED(report);
    prompts_->AnswerSave(file);
    report->cmdExport_Click();
    SETTLED(report);
    // prompts_ keeps its records across both exports, so the counts are totals: one dialog and one
    // message from each.
    QCOMPARE(prompts_->saveFilters().size(), 2);
    QCOMPARE(prompts_->messages().size(), 2);
    QVERIFY(ReadAll(file).endsWith("\"line one\r\nline two\",\"-29.125\",\r\n"));
    // The header's end, the row's end and the break inside the quoted cell make three. The first
    // export had four, so this also shows that nothing of it is left.
    QCOMPARE(ReadAll(file).count("\r\n"), 3);
    QCOMPARE(prompts_->unansweredDialogs(), 0);
}

void tst_ResultsWindowExport::exportCancelled() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    // A null path answers the dialog as a cancel. The dialog must still have been shown once, and
    // neither success nor failure may be reported.
    prompts_->AnswerSave(QString());
    report->cmdExport_Click();
    SETTLED(report);
    QCOMPARE(prompts_->saveFilters().size(), 1);
    QVERIFY(prompts_->messages().isEmpty());
}

void tst_ResultsWindowExport::exportAccessKey() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    report->activateWindow();
    // Qt matches an access key against the active window, and focusWidget() below is null while no
    // window of the application has the focus.
    QVERIFY(QTest::qWaitForWindowActive(report));

    // "&E&xport Results": E is the access key (both marked letters are drawn underlined).
    prompts_->AnswerSave(QString());
    // The key goes to whichever widget has the focus, not to the button, so the press has to find
    // the button through its access key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(prompts_->saveFilters().size(), 1);
    QVERIFY(prompts_->messages().isEmpty());
}

// The target lies "inside" a regular file, so it cannot be created whatever rights the test runs
// with.
void tst_ResultsWindowExport::exportFailure() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString blocker = dir.filePath("a file");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    const QString target = blocker + "/results.csv";

    prompts_->AnswerSave(target);
    // Starts as true so that the check below also fails if the callback is never run.
    bool busyAtMessage = true;
    // Samples the cursor at the moment the message is shown; looking after the export could not
    // tell whether the busy cursor was still up behind the message.
    prompts_->onMessage = [&](const RecordingPrompts::Shown&) {
        busyAtMessage = kestrix::isBusyCursor();
    };
    report->cmdExport_Click();
    SETTLED(report);

    QVERIFY(!busyAtMessage);
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].title, "Kestrix");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Critical);
    QVERIFY2(prompts_->messages()[0].text.contains(target),
             qPrintable(prompts_->messages()[0].text));
    // No override cursor may be left on the application's stack once the failed export is over.
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(ReadAll(blocker), QByteArray("kept"));
}

// The utf8 column says whether the export is expected to need UTF-8; the test body runs once per
// row and derives its three last checks from that flag.
void tst_ResultsWindowExport::exportEncodingNote_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("plain text") << "cols-5"
                                << "AllRows" << false;
    QTest::newRow("Greek, CJK and emoji") << "unicode"
                                          << "Up" << true;
}

void tst_ResultsWindowExport::exportEncodingNote() {
    QFETCH(QString, fixture);
    QFETCH(QString, className);
    QFETCH(bool, utf8);
    KESTRIX_FIXTURE(path, fixture + ".mdb");
    ResultsWindow* report = Open(path, ClassSearch({className}));
    // Row 0 is the header, so more than one row means the search found something to export. The
    // null check comes first because Open's result is dereferenced after it.
    QVERIFY2(report && report->grid().Rows() > 1, qPrintable(prompts_->describe()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("out.csv");

    prompts_->AnswerSave(file);
    report->cmdExport_Click();
    SETTLED(report);

    QCOMPARE(prompts_->messages().size(), 1);
    const QString text = prompts_->messages()[0].text;
    QVERIFY(text.startsWith("Export Completed"));
    // Both sides are bools: plain text must give the bare message, and the Unicode rows must add
    // something to it, which the next check requires to mention UTF-8.
    QCOMPARE(text != "Export Completed", utf8);
    QCOMPARE(text.contains("UTF-8"), utf8);
    // EF BB BF is the UTF-8 byte order mark. It must be present for the Unicode rows and absent
    // for plain text.
    QCOMPARE(ReadAll(file).startsWith("\xEF\xBB\xBF"), utf8);
}

// The save dialog answered with the database the rows came from: refused, the file untouched.
void tst_ResultsWindowExport::exportNeverOverTheDatabase() {
    PACKED_FIXTURE(packed, "results-grid");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath("project.mdb");
    // The test works on a copy in a temporary directory, so an export that did write over the
    // database would spoil the copy and not the shared fixture.
    QVERIFY(QFile::copy(packed, db));
    // Read before the window opens the database, so the last comparison covers the search as well
    // as the refused export.
    const QByteArray before = ReadAll(db);
    ResultsWindow* report = Open(db, ClassSearch({"Nulls"}));
    QVERIFY(report);

    prompts_->AnswerSave(db);
    report->cmdExport_Click();
    SETTLED(report);

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Critical);
    QVERIFY2(prompts_->messages()[0].text.contains("itself"),
             qPrintable(prompts_->messages()[0].text));
    QCOMPARE(ReadAll(db), before);
}

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included here, after
// the class, for the test to link.
QTEST_MAIN(tst_ResultsWindowExport)
#include "tst_ResultsWindowExport.moc"
