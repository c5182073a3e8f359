/*
 * Drives the program from splash to selection window to search window, and along the ways out
 * again, with RecordingPrompts answering the file dialog and keeping the messages shown.
 * DatabaseSelectionWindow::load() returns after the modal splash has ended; OK then asks for a
 * path, puts it into strConnect and opens the search window, and the selection window goes once
 * that has worked. What happens during the splash is seen by a probe queued beforehand. The
 * connection string and the splash interval are static and outlast a test, so they are reset
 * between uses. The last test runs the built program as a process of its own.
 */
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "ResultsWindowTesting.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "results/ResultsWindow.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/SplashScreen.h"
#include "ui/DialogFolders.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::ResultsWindow;
using kestrix::SearchWindow;
using kestrix::SplashScreen;

using kestrix::MessageIcon;

namespace {

// What the selection window puts in front of the chosen path; the tests compare the whole of
// strConnect against this plus the path.
const QString kPrefix = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");

// What the windows look like while the splash is up, taken from inside its modal loop.
struct DuringSplash {
    // The starting values are the opposite of what the tests expect, so a probe that never ran
    // makes them fail.
    bool splashShown = false;
    bool selectionVisible = true;
    bool searchVisible = false;
};

// Arms a probe that runs once the next modal splash is on screen.
void ProbeSplash(DuringSplash& seen) {
    // A zero timer fires on the next pass of an event loop, and the caller enters none until the
    // splash runs its own. The lambda writes through a reference, so `seen` has to live until the
    // splash has ended.
    QTimer::singleShot(0, [&seen] {
        // The cast gives null when no window is modal or the modal one is not a splash, and
        // splashShown then becomes false.
        auto* splash = qobject_cast<SplashScreen*>(QApplication::activeModalWidget());
        seen.splashShown = splash && splash->isVisible();
        // current() is null while there is no such window, which counts as not visible here.
        seen.selectionVisible =
            DatabaseSelectionWindow::current() && DatabaseSelectionWindow::current()->isVisible();
        seen.searchVisible = SearchWindow::current() && SearchWindow::current()->isVisible();
    });
}

// Top-level widgets include hidden ones, so this asks that the splash was destroyed and not merely
// hidden.
bool SplashGone() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<SplashScreen*>(w))
            return false;
    }
    return true;
}

// Objects passed to deleteLater() normally go when control returns to an event loop, which a test
// function does not do by itself. This delivers the pending deletions at once, for every receiver,
// so that a QPointer can be checked right after.
void RunPendingDeletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class tst_DatabaseSelectionWindow : public GuiTestBase {
    Q_OBJECT

public:
    // The splash of each start-up and "&New Database" is cut short.
    tst_DatabaseSelectionWindow() { SplashScreen::setTimerInterval(1); }

private slots:
    // The string outlives its window, so a database chosen in one test would still be there when
    // startUpShowsSplashFirst expects none.
    void init() { DatabaseSelectionWindow::strConnect.clear(); }
    // A test that loads a window has to see it closed before it ends, or it fails here.
    void cleanup() { KESTRIX_VERIFY_NO_WINDOW_LEFT(); }

    void splashWindow();
    void splashEndsOnlyByTimer();
    void startUpShowsSplashFirst();
    void cancelKeepsSelection();
    void chooseDatabase();
    void unreadableDatabase_data();
    void unreadableDatabase();
    void emptyProjectStillOpens();
    void enterAndEscape();
    void exitEndsProgram();
    void newDatabase();
    void searchWindowExit();
    void lastWindowClosed();
    void commandLine_data();
    void commandLine();
};

// Examines a splash that is built but never shown. No event loop runs, so its timer is active
// without firing.
void tst_DatabaseSelectionWindow::splashWindow() {
    // The interval is taken when a splash is constructed: this one keeps 2000 ms although the
    // setting goes back to 1 straight after, for the tests that follow.
    SplashScreen::setTimerInterval(SplashScreen::kDefaultInterval);
    SplashScreen splash;
    SplashScreen::setTimerInterval(1);
    QCOMPARE(splash.Timer1->interval(), 2000);
    QVERIFY(splash.Timer1->isActive());
    QCOMPARE(splash.size(), QSize(603, 257));
    QCOMPARE(splash.palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(splash.splashImage->geometry(), QRect(0, 0, 140, 73));
    QVERIFY(!splash.splashImage->pixmap().isNull());
    QCOMPARE(splash.versionLabel->text(), QStringLiteral("Kestrix V2.1"));
    QVERIFY(splash.versionLabel->font().bold() && splash.versionLabel->font().italic());
    QCOMPARE(splash.versionLabel->font().pointSizeF(), 27.75);
    QCOMPARE(splash.versionLabel->palette().color(QPalette::WindowText), QColor(148, 36, 82));
    QCOMPARE(splash.companyLabel->text(), QStringLiteral("Orvanta"));
    QVERIFY(splash.companyLabel->font().bold() && !splash.companyLabel->font().italic());
    QCOMPARE(splash.companyLabel->palette().color(QPalette::WindowText), QColor(0, 138, 156));
    // The image is 140 wide from x = 0 and QRect::right() is the last column inside, so the label
    // may start at 139 or beyond.
    QVERIFY(splash.companyLabel->x() >= splash.splashImage->geometry().right());
    QVERIFY(splash.versionLabel->y() >= splash.height() / 2);
    // Calling the timer's handler directly saves the two seconds. The splash was not visible
    // before either, so it is the Accepted result that shows the handler ended it.
    splash.Timer1_Timer();
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.result(), int(QDialog::Accepted));
}

// Neither Esc nor a close request cuts the splash short; its timer ends it.
void tst_DatabaseSelectionWindow::splashEndsOnlyByTimer() {
    // With the 1 ms interval the timer could end the splash between the steps below; the default
    // one leaves time to try Esc and close() first.
    SplashScreen::setTimerInterval(SplashScreen::kDefaultInterval);
    SplashScreen splash;
    SplashScreen::setTimerInterval(1);
    splash.show();
    QTest::keyClick(&splash, Qt::Key_Escape);
    QVERIFY(splash.isVisible());
    // QWidget::close() returns false when the window refuses the close event.
    QVERIFY(!splash.close());
    QVERIFY(splash.isVisible());
    splash.Timer1_Timer();
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.result(), int(QDialog::Accepted));
}

void tst_DatabaseSelectionWindow::startUpShowsSplashFirst() {
    RecordingPrompts prompts;
    DuringSplash seen;
    // Armed before load(), which comes back only when the splash is over; later there would be
    // nothing left to look at.
    ProbeSplash(seen);
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    QVERIFY(seen.splashShown);
    QVERIFY(!seen.selectionVisible);
    QCOMPARE(DatabaseSelectionWindow::current(), selection);
    QVERIFY(selection->isVisible());
    QVERIFY(SplashGone());
    QCOMPARE(selection->windowTitle(), QStringLiteral("Database Selection"));
    QCOMPARE(selection->size(), QSize(282, 183));
    QCOMPARE(selection->promptLabel->text(), QStringLiteral("Please Select A Database"));
    QCOMPARE(selection->cmdOK->text(), QStringLiteral("&OK"));
    QCOMPARE(selection->cmdExit->text(), QStringLiteral("&Exit"));
    // The default button is the one that Return presses, which enterAndEscape relies on.
    QVERIFY(selection->cmdOK->isDefault());
    QVERIFY(DatabaseSelectionWindow::strConnect.isEmpty());
    QVERIFY(prompts.messages().isEmpty());
    selection->close();
}

void tst_DatabaseSelectionWindow::cancelKeepsSelection() {
    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    prompts.AnswerOpen(QString());
    selection->cmdOK->click();
    // One entry in the list means that the file dialog was asked for exactly once.
    QCOMPARE(prompts.openFilters(), QStringList{DatabaseSelectionWindow::kOpenFilter});
    // In Qt's filter strings ";;" separates the entries, so this pins the combined entry as the
    // first and the .mdb one as the second.
    QVERIFY(DatabaseSelectionWindow::kOpenFilter.startsWith(
        QStringLiteral("Access files (*.mdb *.accdb);;Access file (*.mdb);;")));
    // A cancelled dialog still sets strConnect, to the prefix with no path behind it.
    QCOMPARE(DatabaseSelectionWindow::strConnect, kPrefix);
    QVERIFY(selection->isVisible());
    QCOMPARE(SearchWindow::current(), nullptr);
    QVERIFY(prompts.messages().isEmpty());
    selection->close();
}

// The path goes into the connection string as the dialog gave it, spaces and all; the search
// window opens on it and the selection window is unloaded, its strConnect kept.
void tst_DatabaseSelectionWindow::chooseDatabase() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("my results/hypoxia demo.mdb"));
    // QFile::copy() does not create folders, so the one with the space in its name is made first.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(QFile::copy(demo, path));

    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    // Follows the object itself: current() is already null after the click, while the window is
    // deleted only when its pending deletion runs.
    QPointer<DatabaseSelectionWindow> watch(selection);
    prompts.AnswerOpen(path);
    selection->cmdOK_Click();
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.describe()));
    QCOMPARE(DatabaseSelectionWindow::strConnect, kPrefix + path);
    SearchWindow* search = SearchWindow::current();
    QVERIFY(search);
    QVERIFY(search->isVisible());
    QCOMPARE(search->strConnect, kPrefix + path);
    QCOMPARE(search->lblProject->text(), QStringLiteral("HUVEC Hypoxia Time Course"));
    QCOMPARE(DatabaseSelectionWindow::current(), nullptr);
    // The file dialogs not used yet start in the database's folder.
    QCOMPARE(kestrix::DialogFolders::startFolder(QStringLiteral("CSV (*.csv)")),
             QFileInfo(path).absolutePath());
    // The remembered folder is shared by the whole program and lies in a temporary directory that
    // goes with this test, so it is forgotten here.
    kestrix::DialogFolders::reset();
    RunPendingDeletions();
    QVERIFY(watch.isNull());
    search->close();
}

void tst_DatabaseSelectionWindow::unreadableDatabase_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("text file") << "not-a-database.mdb";
    QTest::newRow("empty file") << "empty-file.mdb";
    QTest::newRow("missing file") << "gone.mdb";
}

// The database layer's message, under "Kestrix" with the critical icon; the user can pick again.
void tst_DatabaseSelectionWindow::unreadableDatabase() {
    QFETCH(QString, fixture);
    KESTRIX_FIXTURE(demo, "demo.mdb");
    const QString path = QFileInfo(demo).dir().filePath(fixture);
    QString expected;
    // The expected text comes from opening the same path directly through the database layer. The
    // test thus checks that the window passes the message on unchanged, without fixing its
    // wording.
    try {
        kestrix::Recordset rs;
        rs.Open(QStringLiteral("Select * from [Kestrix Display] "), kPrefix + path);
    } catch (const kestrix::DbError& error) {
        expected = error.message();
    }
    // Stays empty if Open() did not throw, and the test then stops here instead of comparing with
    // nothing.
    QVERIFY(!expected.isEmpty());

    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    prompts.AnswerOpen(path);
    selection->cmdOK_Click();
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().constFirst().text, expected);
    QCOMPARE(prompts.messages().constFirst().title, QStringLiteral("Kestrix"));
    QCOMPARE(prompts.messages().constFirst().icon, MessageIcon::Critical);
    // The string is set before the database proves readable, so it holds the failed path too.
    QCOMPARE(DatabaseSelectionWindow::strConnect, kPrefix + path);
    QCOMPARE(DatabaseSelectionWindow::current(), selection);
    QVERIFY(selection->isVisible());
    QCOMPARE(SearchWindow::current(), nullptr);

    // The second pick is made in the same selection window, which shows that a failure leaves it
    // usable.
    prompts.AnswerOpen(demo);
    selection->cmdOK_Click();
    QVERIFY(SearchWindow::current());
    QCOMPARE(DatabaseSelectionWindow::current(), nullptr);
    SearchWindow::current()->close();
}

// Only the project information is missing: its message, then the search window opens anyway.
void tst_DatabaseSelectionWindow::emptyProjectStillOpens() {
    KESTRIX_FIXTURE(path, "empty-project.mdb");
    RecordingPrompts prompts;
    // Starts as true so that the check below fails if the callback never ran.
    bool searchVisibleAtMessage = true;
    // Called as the message is shown, so it sees the windows at that moment; after cmdOK_Click()
    // returns the search window is up and the order could not be told.
    prompts.onMessage = [&](const RecordingPrompts::Shown&) {
        searchVisibleAtMessage = SearchWindow::current() && SearchWindow::current()->isVisible();
    };
    prompts.AnswerOpen(path);
    DatabaseSelectionWindow::load()->cmdOK_Click();
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().constFirst().text,
             QStringLiteral("Unable To Find Project Information"));
    QVERIFY(!searchVisibleAtMessage);
    QVERIFY(SearchWindow::current());
    QVERIFY(SearchWindow::current()->isVisible());
    QCOMPARE(DatabaseSelectionWindow::current(), nullptr);
    SearchWindow::current()->close();
}

void tst_DatabaseSelectionWindow::enterAndEscape() {
    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    QVERIFY(QTest::qWaitForWindowActive(selection));
    prompts.AnswerOpen(QString());
    // Return presses OK, whose file dialog is answered with a cancel, so the window stays.
    QTest::keyClick(selection, Qt::Key_Return);
    QCOMPARE(prompts.openFilters().size(), 1);
    QVERIFY(selection->isVisible());
    QTest::keyClick(selection, Qt::Key_Escape);
    QCOMPARE(DatabaseSelectionWindow::current(), nullptr);
    // Still one: Esc closed the window without asking for a file.
    QCOMPARE(prompts.openFilters().size(), 1);
}

// The exit is judged by what it leaves behind: no selection window, no file dialog asked for and
// no search window.
void tst_DatabaseSelectionWindow::exitEndsProgram() {
    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    selection->cmdExit->click();
    QCOMPARE(DatabaseSelectionWindow::current(), nullptr);
    QVERIFY(prompts.openFilters().isEmpty());
    QCOMPARE(SearchWindow::current(), nullptr);
}

// The splash comes back in front of the search window, which goes only after it; another
// window (the results window) stays open; the last connection string is kept.
void tst_DatabaseSelectionWindow::newDatabase() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    prompts.AnswerOpen(demo);
    DatabaseSelectionWindow::load()->cmdOK_Click();
    SearchWindow* search = SearchWindow::current();
    QVERIFY(search);
    search->cmdReport->click();
    // The pointer turns null if the window is destroyed, so the later check can tell that before
    // isVisible() is called on it.
    QPointer<ResultsWindow> results(ResultsWindow::current());
    QVERIFY(results);
    QVERIFY(Settled(results));
    QVERIFY(results->isVisible());

    DuringSplash seen;
    // The click below runs the splash's modal loop and returns after it, so the probe has to be
    // waiting by then.
    ProbeSplash(seen);
    search->cmdNewDB->click();
    QVERIFY(seen.splashShown);
    QVERIFY(!seen.selectionVisible);
    QVERIFY(seen.searchVisible);
    QVERIFY(SplashGone());
    QVERIFY(DatabaseSelectionWindow::current());
    QVERIFY(DatabaseSelectionWindow::current()->isVisible());
    QCOMPARE(SearchWindow::current(), nullptr);
    QVERIFY(results);
    QVERIFY(results->isVisible());
    // The new selection window starts with the old string; clicking OK is what replaces it.
    QCOMPARE(DatabaseSelectionWindow::strConnect, kPrefix + demo);
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.describe()));
    DatabaseSelectionWindow::current()->close();
    results->close();
}

// Unlike "&New Database", leaving through the search window's Exit takes the results window along.
void tst_DatabaseSelectionWindow::searchWindowExit() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    prompts.AnswerOpen(demo);
    DatabaseSelectionWindow::load()->cmdOK_Click();
    QVERIFY(SearchWindow::current());
    SearchWindow::current()->cmdReport->click();
    QPointer<ResultsWindow> results(ResultsWindow::current());
    QVERIFY(results);
    SearchWindow::current()->cmdExit->click();
    QCOMPARE(SearchWindow::current(), nullptr);
    // The results window is deleted later, not within the click, so its pointer is null only after
    // this.
    RunPendingDeletions();
    QVERIFY(results.isNull());
}

// Closing a window with its close button only unloads it; the program ends with the last one.
// This runs the application's own event loop, which only then ends the program.
void tst_DatabaseSelectionWindow::lastWindowClosed() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    prompts.AnswerOpen(demo);
    DatabaseSelectionWindow::load()->cmdOK_Click();
    QVERIFY(SearchWindow::current());
    // A second visible window, so that the search window is not the last one to close.
    QWidget other;
    other.show();

    QSignalSpy last(qApp, &QGuiApplication::lastWindowClosed);
    // Not 0, because 0 is the expected count and a lambda that never ran would then pass.
    int afterSearchWindow = -1;
    bool searchWindowGone = false;
    // Queued now and run on the first pass of exec(). The signal is counted between the two
    // closes: 0 after the search window, 1 once `other` has closed too.
    QTimer::singleShot(0, [&] {
        SearchWindow::current()->close();
        searchWindowGone = SearchWindow::current() == nullptr && other.isVisible();
        afterSearchWindow = int(last.count());
        other.close();
    });
    // Only a fault keeps the loop running; this ends it then.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    // Qt quits with 0 when the last window closes, while the guard exits with 1 after 30 seconds,
    // so a loop that hangs shows up as a failed comparison.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(searchWindowGone);
    QCOMPARE(afterSearchWindow, 0);
    QCOMPARE(last.count(), 1);
}

void tst_DatabaseSelectionWindow::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("printed");
    // The version macro is a string literal that the compiler joins to its neighbours, so the line
    // end is part of the expected text.
    QTest::newRow("version") << QStringList{"--version"} << "Kestrix " KESTRIX_VERSION "\n";
    QTest::newRow("help") << QStringList{"--help"} << "DATABASE";
}

// Runs the built program separately, as its exit code and standard output are what is checked.
void tst_DatabaseSelectionWindow::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, printed);
    QProcess process;
    process.start(QStringLiteral(KESTRIX_BIN_DIR "/kestrix"), arguments);
    // Also false when the program could not be started or ran past the default 30 seconds;
    // errorString() says which.
    QVERIFY2(process.waitForFinished(), qPrintable(process.errorString()));
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Looks for a part of the output, so the help text has to name DATABASE but may otherwise
    // change.
    QVERIFY2(output.contains(printed), qPrintable(output));
}

QTEST_MAIN(tst_DatabaseSelectionWindow)
#include "tst_DatabaseSelectionWindow.moc"
