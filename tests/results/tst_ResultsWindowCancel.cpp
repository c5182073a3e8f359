// The results window while a search or an export runs off its thread: Cancel and Esc at each
// step leave the window as it was, a second start does nothing, closing the window stops the
// work, and the progress dialog shows only for long work.

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Processes.h"
#include "ResultsWindowTesting.h"
#include "ShowCounter.h"
#include "StepGate.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "ui/ProgressDialog.h"

using kestrix::ProgressDialog;
using kestrix::ResultsWindow;
using Step = kestrix::WorkProgress::Step;

namespace {

// Counts of records, as the window title gives them. The grid's Rows() is one higher, so the
// checks compare it with 40,001 for all rows and with 5,735 for the Sig class.
constexpr int kBigRows = 40000;
constexpr int kSigRows = 5734;
// The dialog at the first report of a table's reading (the statement reads two, each of 40,000
// rows) and of the export's writing.
const QString kReadingText =
    QStringLiteral("^Reading the table (Results|Class-Indicator): 0 of 40,000 rows$");
// The size is left open because it depends on how much has been written when the label is read:
// "12.5 kB written" matches, a figure with a comma in it does not.
const QString kWritingText =
    QStringLiteral("^Writing the file\u2026 [0-9.]+ (bytes|[kM]B) written$");
// Long enough for the big fixture under the sanitizers.
constexpr int kWaitMs = 120000;

// A digest of every cell the grid shows, header included, in the order shown.
QByteArray GridDigest(const kestrix::GridModel& grid) {
    // Tabs and line ends go into the hash along with the text, so "ab" next to "c" and "a" next to
    // "bc" give different digests.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& name : grid.headerCells()) {
        hash.addData(name.toUtf8() + '\t');
    }
    for (qsizetype r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.Cols(); ++c) {
            const std::string_view cell = grid.shownCell(r, c);
            // Wraps the cell's own memory without a copy; the view is used only within this call.
            hash.addData(QByteArrayView(cell.data(), qsizetype(cell.size())));
            hash.addData("\t");
        }
        hash.addData("\n");
    }
    return hash.result();
}

// Looks the dialog up by object name among the window's children. The tests also call it before
// any work starts, so the dialog has to exist while still hidden; without one the result is null.
ProgressDialog* DialogOf(const ResultsWindow* report) {
    return report->findChild<ProgressDialog*>(QStringLiteral("dlgProgress"));
}

// A file that cannot be opened reads as empty, so a missing file fails the comparison with "kept"
// just as a changed one does.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

enum class Press { CancelButton, Escape };

// The click goes to the button, but Esc goes to the dialog itself, so the two take different ways
// into the cancelling.
void PressCancel(ProgressDialog* dialog, Press how) {
    if (how == Press::CancelButton) {
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
}

}  // namespace

// Makes the two enums known to Qt's meta-type system, which carries them from addColumn to QFETCH.
// The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Press)

class tst_ResultsWindowCancel : public ResultsWindowTestBase {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests; a slot ending in _data fills the table of rows for
    // the test of the same name.
    void initTestCase();
    void cancelLeavesWindowAsItWas_data();
    void cancelLeavesWindowAsItWas();
    void cancelAfterRowsArrived();
    void startWhileRunningDoesNothing();
    void viewResultsTwiceSearchesOnce();
    void closingStopsTheWork_data();
    void closingStopsTheWork();
    void dialogForSlowReading();
    void noDialogForQuickSearch();

private:
    // The results window on big.mdb with all of its rows, and a refresh to the Sig class next.
    ResultsWindow* OpenBig(const QString& path);
};

void tst_ResultsWindowCancel::initTestCase() {
    // kReadingText expects "40,000" with a comma. On a machine set to German, for one, the default
    // locale would group the digits as "40.000".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

ResultsWindow* tst_ResultsWindowCancel::OpenBig(const QString& path) {
    ResultsWindow* report = Open(path, ClassSearch({"Up", "Down"}));
    // Up and Down together must give all 40,000 records. Any other count returns null, as a failed
    // Open does, and the callers stop there.
    if (report && report->grid().Rows() != kBigRows + 1) {
        return nullptr;
    }
    // Changes only what the next refresh will look for; the grid still shows the 40,000 rows. A
    // refresh that gets through is thus plain to see, as it leaves 5,734.
    search_.state = ClassSearch({"Sig"});
    return report;
}

void tst_ResultsWindowCancel::cancelLeavesWindowAsItWas_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<Press>("press");
    QTest::addColumn<QString>("target");  // empty: a search
    QTest::addColumn<QString>("text");    // a pattern of the dialog's

    QTest::newRow("reading the table, Cancel")
        << Step::ReadingTable << Press::CancelButton << QString() << kReadingText;
    QTest::newRow("running the statement, Esc")
        << Step::RunningStatement << Press::Escape << QString() << "^Running the search\u2026$";
    QTest::newRow("handing the rows over, Cancel")
        << Step::FillingGrid << Press::CancelButton << QString() << "^Filling the grid\u2026$";
    QTest::newRow("writing a CSV file, Esc")
        << Step::WritingFile << Press::Escape << "out.csv" << kWritingText;
    QTest::newRow("writing a workbook, Cancel")
        << Step::WritingFile << Press::CancelButton << "out.xlsx" << kWritingText;
}

void tst_ResultsWindowCancel::cancelLeavesWindowAsItWas() {
    // Each row runs the same start twice: once held at the step and cancelled, then once
    // unhindered, to show that the cancelled run left nothing behind that blocks the next.
    QFETCH(Step, step);
    QFETCH(Press, press);
    QFETCH(QString, target);
    QFETCH(QString, text);
    KESTRIX_FIXTURE(path, "big.mdb");
    ResultsWindow* report = OpenBig(path);
    QVERIFY2(report, qPrintable(prompts_->describe()));
    if (target.endsWith(".xlsx")) {
        // A workbook of the Sig rows only: made in a moment.
        report->cmdRefresh_Click();
        SETTLED(report);
        QCOMPARE(report->grid().Rows(), kSigRows + 1);
        // Sets the search apart from the rows in the grid again, as OpenBig does for the other
        // cases.
        search_.state = ClassSearch({"Up", "Down"});
    }
    const QByteArray before = GridDigest(report->grid());
    const QString caption = report->windowTitle();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(target.isEmpty() ? QStringLiteral("none") : target);
    // For an export this is the file about to be replaced, and its old content must survive the
    // cancel. For a search it is a bystander named "none".
    QVERIFY(WriteFile(file, "kept"));
    if (step == Step::ReadingTable) {
        // The table is read again, by a reader of its own.
        kestrix::SnapshotCache::instance().clear();
    }
    // Taken before the start, so that a process seen later and not in this set belongs to the work
    // under test.
    const QSet<qint64> childrenBefore = ChildProcesses();
    StepGate gate(step);
    report->backgroundTask().setPacer(gate.pacer());
    const auto start = [&] {
        if (target.isEmpty()) {
            report->cmdRefresh_Click();
        } else {
            // The answer has to be in place before the click, which asks for the file name; each
            // start therefore gives it anew.
            prompts_->AnswerSave(file);
            report->cmdExport_Click();
        }
    };

    start();
    // The wait keeps the event loop turning, so the window's thread can go on handling what the
    // worker sends.
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), kWaitMs);
    if (step == Step::ReadingTable) {
        QVERIFY(!(ChildProcesses() - childrenBefore).isEmpty());
    }
    ProgressDialog* dialog = DialogOf(report);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // Tried repeatedly, since the dialog may be up before its label has the text of this step.
    QTRY_VERIFY2(QRegularExpression(text).match(dialog->lblStep->text()).hasMatch(),
                 qPrintable(dialog->lblStep->text()));
    QVERIFY(kestrix::isBusyCursor());
    PressCancel(dialog, press);
    SETTLED(report);

    // The test never calls release(): the cancel alone has to get the work out of the step where
    // the gate holds it.
    QVERIFY(gate.left());
    QVERIFY(!dialog->isVisible());
    QVERIFY(!kestrix::isBusyCursor());
    // A cancel is silent; neither an error nor a completion message may come up.
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    QCOMPARE(GridDigest(report->grid()), before);
    QCOMPARE(report->windowTitle(), caption);
    // No reader is left reading: the one that was is gone, and no other came.
    const QSet<qint64> childrenAfter = ChildProcesses();
    // True when every process still there was there before. One that has ended in the meantime
    // does no harm, a new one fails the check.
    QVERIFY(childrenBefore.contains(childrenAfter));
    QCOMPARE(ReadAll(file), QByteArray("kept"));
    // Hidden files are listed too, so a half-written temporary file next to the target would show
    // up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({target.isEmpty() ? "none" : target}));

    // The window goes on working.
    report->backgroundTask().setPacer({});
    start();
    SETTLED(report);
    if (target.isEmpty()) {
        QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
        QCOMPARE(report->grid().Rows(), kSigRows + 1);
        QCOMPARE(report->windowTitle(), QStringLiteral("Results - %1 Records Found").arg(kSigRows));
    } else {
        QCOMPARE(prompts_->messages().size(), 1);
        QCOMPARE(prompts_->messages()[0].text, "Export Completed");
        // The old "kept" must be gone now: a workbook is a zip package and starts with "PK", a CSV
        // file starts with its quoted ID heading.
        QVERIFY(ReadAll(file).startsWith(target.endsWith(".xlsx") ? "PK" : "\"ID\","));
    }
}

// Cancel once the rows have reached the window's thread, before the grid takes them.
void tst_ResultsWindowCancel::cancelAfterRowsArrived() {
    KESTRIX_FIXTURE(path, "big.mdb");
    ResultsWindow* report = OpenBig(path);
    QVERIFY2(report, qPrintable(prompts_->describe()));
    const QByteArray before = GridDigest(report->grid());
    StepGate gate(Step::FillingGrid);
    report->backgroundTask().setPacer(gate.pacer());
    ProgressDialog* dialog = DialogOf(report);
    QString shownAtEsc;
    // Esc is pressed from inside the finished signal, when the work is done and can no longer be
    // stopped at a step. The label is copied first, to prove that the dialog was still at its last
    // step. The lambda refers to locals, so the signal must come before the test returns.
    connect(&report->backgroundTask(), &kestrix::BackgroundTask::finished, this, [&] {
        shownAtEsc = dialog->lblStep->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });

    report->cmdRefresh_Click();
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), kWaitMs);
    QTRY_VERIFY(dialog->isVisible());
    // Here the work has to run to its end, so the gate is opened and Esc left to the handler
    // above.
    gate.release();
    SETTLED(report);

    QCOMPARE(shownAtEsc, "Filling the grid\u2026");
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    QCOMPARE(GridDigest(report->grid()), before);
    // Still the count of the old search. The title writes 40000 without a comma, since a plain %1
    // does not group digits.
    QCOMPARE(report->windowTitle(), QStringLiteral("Results - %1 Records Found").arg(kBigRows));
}

void tst_ResultsWindowCancel::startWhileRunningDoesNothing() {
    KESTRIX_FIXTURE(path, "big.mdb");
    ResultsWindow* report = OpenBig(path);
    QVERIFY2(report, qPrintable(prompts_->describe()));
    kestrix::SnapshotCache::instance().clear();
    StepGate gate(Step::ReadingTable);
    report->backgroundTask().setPacer(gate.pacer());
    // Attached after OpenBig, so the search that filled the window is not counted.
    QSignalSpy searches(report, &ResultsWindow::searchFinished);
    QSignalSpy exports(report, &ResultsWindow::exportFinished);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("never.csv"));

    report->cmdRefresh_Click();
    // One search for opening the window and one for this refresh. The count rises with the click
    // itself, and the calls below must leave it at 2.
    QCOMPARE(search_.searches, 2);
    report->cmdRefresh_Click();
    report->RunSearch(QStringLiteral("Results.*"));
    // A real click, so it passes through the button as a user's would; the next line tries the
    // export without the button.
    QTest::mouseClick(report->cmdExport, Qt::LeftButton);
    report->ExportCSV(file);
    // "&View Results" in the search window only brings the window up.
    ResultsWindow::showResults(&search_);
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), kWaitMs);
    gate.release();
    SETTLED(report);

    QCOMPARE(search_.searches, 2);
    QCOMPARE(searches.count(), 1);
    QCOMPARE(exports.count(), 0);
    // The export was turned down before it even asked for a file name.
    QVERIFY(prompts_->saveFilters().isEmpty());
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    QCOMPARE(report->grid().Rows(), kSigRows + 1);
    QVERIFY(!QFile::exists(file));
}

// Two clicks on "&View Results" while the window loads: one window, one search.
void tst_ResultsWindowCancel::viewResultsTwiceSearchesOnce() {
    KESTRIX_FIXTURE(path, "big.mdb");
    search_.connect = kestrix::connectionStringFor(path);
    search_.state = ClassSearch({"Sig"});
    ResultsWindow::showResults(&search_);
    ResultsWindow* report = ResultsWindow::current();
    QVERIFY(report);
    // The window has to exist before a spy can be attached; the count of 1 below also shows that
    // its search had not finished by then.
    QSignalSpy searches(report, &ResultsWindow::searchFinished);

    ResultsWindow::showResults(&search_);
    QCOMPARE(ResultsWindow::current(), report);
    SETTLED(report);

    QCOMPARE(searches.count(), 1);
    QCOMPARE(search_.searches, 1);
    QCOMPARE(report->grid().Rows(), kSigRows + 1);
}

void tst_ResultsWindowCancel::closingStopsTheWork_data() {
    QTest::addColumn<bool>("quit");
    QTest::newRow("&Close") << false;
    // What ending the program does first.
    QTest::newRow("every window closed") << true;
}

void tst_ResultsWindowCancel::closingStopsTheWork() {
    QFETCH(bool, quit);
    KESTRIX_FIXTURE(path, "big.mdb");
    // Becomes null when the window is deleted, which the end of the test waits for.
    QPointer<ResultsWindow> report = OpenBig(path);
    QVERIFY2(report, qPrintable(prompts_->describe()));
    kestrix::SnapshotCache::instance().clear();
    // With no child process at the start, any seen during the reading is the reader, and an empty
    // set after the close proves that it is gone.
    QVERIFY(ChildProcesses().isEmpty());
    StepGate gate(Step::ReadingTable);
    report->backgroundTask().setPacer(gate.pacer());
    report->cmdRefresh_Click();
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), kWaitMs);
    QVERIFY(!ChildProcesses().isEmpty());

    if (quit) {
        QApplication::closeAllWindows();
    } else {
        report->cmdClose_Click();
    }

    // The close waited for the work: it went on from the step and stopped, its reader with it.
    QVERIFY(gate.left());
    QVERIFY(ChildProcesses().isEmpty());
    // The worker thread outlives the window and goes idle; 'S' is Linux's letter for a sleeping
    // thread. It may need a moment to get there, hence the retry.
    QTRY_COMPARE(ThreadState("kestrix-worker"), 'S');
    QVERIFY(!kestrix::isBusyCursor());
    QVERIFY(!ResultsWindow::current());
    // The deletion may come only with a later turn of the event loop, after the close has
    // returned.
    QTRY_VERIFY(report.isNull());
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

void tst_ResultsWindowCancel::dialogForSlowReading() {
    KESTRIX_FIXTURE(path, "big.mdb");
    ResultsWindow* report = OpenBig(path);
    QVERIFY2(report, qPrintable(prompts_->describe()));
    ProgressDialog* dialog = DialogOf(report);
    // Counts from before the start, so that the 1 expected at the end covers the whole search: the
    // dialog may not close and reopen between steps or between the two tables.
    const ShowCounter counter(dialog);
    kestrix::SnapshotCache::instance().clear();
    StepGate gate(Step::ReadingTable);
    report->backgroundTask().setPacer(gate.pacer());

    report->cmdRefresh_Click();
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), kWaitMs);
    QTRY_VERIFY(dialog->isVisible());

    QCOMPARE(dialog->parentWidget(), report);
    // Blocks input to the results window and leaves unrelated windows, such as the search window,
    // usable.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QTRY_VERIFY2(QRegularExpression(kReadingText).match(dialog->lblStep->text()).hasMatch(),
                 qPrintable(dialog->lblStep->text()));
    QCOMPARE(dialog->barProgress->value(), 0);
    // A maximum of 0 would turn the bar into Qt's endless busy display, with no share of the work
    // to read from it.
    QVERIFY(dialog->barProgress->maximum() > 0);
    QVERIFY(dialog->cmdCancel->isEnabled());
    gate.release();
    SETTLED(report);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(counter.shows, 1);
    QCOMPARE(report->grid().Rows(), kSigRows + 1);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

void tst_ResultsWindowCancel::noDialogForQuickSearch() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"OddRows"}));
    QVERIFY2(report, qPrintable(prompts_->describe()));
    ProgressDialog* dialog = DialogOf(report);
    // Attached after Open, so only the refresh is measured. No gate is set, as holding the work
    // would make it slow.
    const ShowCounter counter(dialog);
    search_.state = ClassSearch({"AllRows"});

    report->cmdRefresh_Click();
    SETTLED(report);

    // Six records and the extra row. It shows that the refresh really ran, without which a count
    // of no shows would mean nothing.
    QCOMPARE(report->grid().Rows(), 7);
    QCOMPARE(counter.shows, 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ResultsWindowCancel)
#include "tst_ResultsWindowCancel.moc"
