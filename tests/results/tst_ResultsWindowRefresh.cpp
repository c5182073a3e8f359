// The results window's refresh, and how it goes on when the search window is closed or
// another database is opened.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>
#include <utility>

#include "GridCells.h"
#include "TestHelpers.h"

#include "ResultsWindowTesting.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "project/BackgroundTask.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/Program.h"
#include "shell/SplashScreen.h"
#include "ui/BusyCursor.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::ResultsWindow;
using kestrix::SearchWindow;

using kestrix::CompareOperator;
using kestrix::MessageIcon;
using kestrix::SearchState;

namespace {

// The columns of tests/data/results-grid/Results.csv.
QStringList ResultsHeader() {
    // Row 0 of the grid holds the column names, so this list is the first row expected when whole
    // grids are compared.
    return {"ID",           "Probe ID",   "Gene Symbol", "Name", "GeneName",
            "FunctionName", "func_lower", "Func",        "Score"};
}

// The texts come in the order of chkFields, so a comparison with a list of columns checks their
// order too.
QStringList Captions(const ResultsWindow* report) {
    QStringList captions;
    for (const QCheckBox* box : report->chkFields) {
        captions << box->text();
    }
    return captions;
}

// The notice beside Refresh Data, or empty text when it is hidden.
QString Notice(const ResultsWindow* report) {
    // isVisibleTo() tells whether the label would show if the report did, so the answer does not
    // depend on the report itself being in sight. The tool tip is read, not the label's text.
    return report->lblSearchChanged->isVisibleTo(report) ? report->lblSearchChanged->toolTip()
                                                         : QString();
}

// The search window on `path`, shown, as the program loads it.
SearchWindow* OpenSearchWindow(const QString& path) {
    // The static connection string is set first because the call below takes it from there.
    DatabaseSelectionWindow::strConnect = kestrix::connectionStringFor(path);
    SearchWindow* search =
        kestrix::Program::instance().openSearchWindow(DatabaseSelectionWindow::strConnect);
    search->show();
    return search;
}

// A real click on the middle of the row, sent to the viewport because visualRect() gives viewport
// coordinates and item views take their mouse events there. The row has to be scrolled into sight.
void ClickItem(kestrix::CheckList* list, int row) {
    const QRect item = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
}

}  // namespace

// Most tests drive a ResultsWindow through `search_`, which holds the composed search, the
// connection and the counts of what was asked of it; two use the real search window. `prompts_`
// records the messages shown. A refresh can still be working when cmdRefresh_Click() returns, so
// SETTLED stands between the click and any look at the grid.
class tst_ResultsWindowRefresh : public ResultsWindowTestBase {
    Q_OBJECT

public:
    // "&New Database" shows the splash; it is cut short.
    tst_ResultsWindowRefresh() { kestrix::SplashScreen::setTimerInterval(1); }

private slots:
    void refillLeavesNoOldRow();
    void refreshReadsChangedFile_data();
    void refreshReadsChangedFile();
    void refreshAfterGridChanged_data();
    void refreshAfterGridChanged();
    void refreshOfShownRowsRunsNothing();
    void refreshRunsCheckedColumns();
    void runFindingNothingKeepsGrid();
    void validationStopsLeaveNoBusyCursor();
    void rejectedStatement_data();
    void rejectedStatement();
    void refreshWithNoBoxChecked();
    void refreshRefusesBracketInColumnName();
    void textStatisticCriterionRefused();
    void showResultsOnlyRaisesLoadedWindow();
    void noSearchWindow();
    void newDatabaseKeepsResultsWindow();
    void searchNotice_data();
    void searchNotice();
    void searchNoticeFollowsSearchWindow();
};

// Goes from a long result to a short one, 500 records to 1, and compares the whole grid, so that
// any row or cell left from the first result shows up as a difference.
void tst_ResultsWindowRefresh::refillLeavesNoOldRow() {
    PACKED_FIXTURE(path, "results-grid");
    ResultsWindow* report = Open(path, ClassSearch({"Big"}));
    // Rows() counts the header row: 500 records give 501.
    QVERIFY2(report && report->grid().Rows() == 501, qPrintable(prompts_->describe()));
    QCOMPARE(report->windowTitle(), "Results - 500 Records Found");

    // Only the composed search changes here; the rows on the screen stay those of "Big" until the
    // refresh runs.
    search_.state = ClassSearch({"Small"});
    report->cmdRefresh_Click();
    SETTLED(report);

    // The last text but one holds a line break, which has to come through as part of one cell and
    // not as a second row.
    QCOMPARE(GridCells(report->grid()),
             QList<QStringList>({ResultsHeader(),
                                 {"7", "RG_007", "G007", "gene 7", "GN7", "fn 7", "lower 7",
                                  "line one\r\nline two", "-29.125"}}));
    // The view's model leaves the header row out: one record is 1 here, where Rows() would give 2.
    QCOMPARE(report->grdResults->model()->rowCount(), 1);
    QCOMPARE(report->windowTitle(), "Results - 1 Records Found");
    QVERIFY(prompts_->messages().isEmpty());
}

// The same search again finds what the file holds now: a file replaced or rewritten in place
// since the rows shown were read gives its own rows.
void tst_ResultsWindowRefresh::refreshReadsChangedFile_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replaced") << false;
    QTest::newRow("rewritten in place") << true;
}

// The expected cells come from the second fixture opened on its own. The test then puts that
// fixture's content at the path of a file already shown, and a refresh has to give the same cells.
void tst_ResultsWindowRefresh::refreshReadsChangedFile() {
    QFETCH(bool, inPlace);
    PACKED_FIXTURE(before, "huge-class-id");
    PACKED_FIXTURE(after, "huge-id");
    // One search serves both files, so a difference in the cells can only come from the file.
    const SearchState search = ClassSearch({"Up", "Down"});
    ResultsWindow* report = Open(after, search);
    QVERIFY2(report, qPrintable(prompts_->describe()));
    const QList<QStringList> afterCells = GridCells(report->grid());
    // Closed so that the next Open() loads a new window; while one is loaded, showResults() just
    // raises it.
    report->cmdClose_Click();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("project.mdb"));
    // The test works on a copy because it overwrites or removes the file later, and the fixture
    // must stay as it is.
    QVERIFY(QFile::copy(before, path));
    report = Open(path, search);
    QVERIFY2(report, qPrintable(prompts_->describe()));
    const QList<QStringList> beforeCells = GridCells(report->grid());
    // Guards the test itself: if both files gave the same cells, the last comparison would pass
    // even with stale rows.
    QVERIFY(beforeCells != afterCells);
    // A refresh with the file untouched comes first, so the later one starts from a state where
    // the same search has already been repeated.
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(GridCells(report->grid()), beforeCells);

    // Rewriting in place keeps the file and changes its content; the other branch puts a different
    // file under the same name. A check that notices one of these could miss the other.
    if (inPlace) {
        QFile source(after);
        QFile target(path);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A short write would leave a damaged database. Both files close at the end of this block,
        // so the bytes are flushed before the refresh reads them.
        QCOMPARE(target.write(source.readAll()), source.size());
    } else {
        const QString next = dir.filePath(QStringLiteral("next.mdb"));
        // The new file is copied in full under another name first. QFile::rename() does not
        // overwrite an existing file, so the old one has to be removed before the new one takes
        // its place.
        QVERIFY(QFile::copy(after, next));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(next, path));
    }
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(GridCells(report->grid()), afterCells);
    // The header row is taken off the count, as the caption gives records.
    QCOMPARE(report->windowTitle(),
             QStringLiteral("Results - %1 Records Found").arg(afterCells.size() - 1));
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

// Cells set, rows added or removed through the grid's operations are not the search's rows:
// the same search again shows the rows it finds, also when they change while it runs.
void tst_ResultsWindowRefresh::refreshAfterGridChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("whileSearching");
    QTest::newRow("cell set") << "cell" << false;
    QTest::newRow("header cell set") << "header" << false;
    QTest::newRow("row added") << "add" << false;
    QTest::newRow("row removed") << "remove" << false;
    QTest::newRow("columns changed") << "columns" << false;
    QTest::newRow("cell set while searching") << "cell" << true;
    QTest::newRow("row removed while searching") << "remove" << true;
}

// Each case spoils the grid in one way and expects the refresh to bring back exactly the cells
// found at the load. This matters because a refresh of rows already shown can skip the statement,
// and must not take a changed grid for the search's result.
void tst_ResultsWindowRefresh::refreshAfterGridChanged() {
    QFETCH(QString, change);
    QFETCH(bool, whileSearching);
    PACKED_FIXTURE(path, "results-grid");
    ResultsWindow* report = Open(path, ClassSearch({"Small"}));
    QVERIFY2(report && report->grid().Rows() == 2, qPrintable(prompts_->describe()));
    const QList<QStringList> found = GridCells(report->grid());
    kestrix::GridModel& grid = report->grid();
    // Here the refresh starts before the change. isWorking() makes sure that it has not finished
    // yet, so the change really falls into the run.
    if (whileSearching) {
        report->cmdRefresh_Click();
        QVERIFY(report->isWorking());
    }
    if (change == "cell" || change == "header") {
        // setRow() and setCol() choose the cell that setText() writes: row 0 is the header, row 1
        // the only record, and column 1 is "Probe ID" in both.
        QVERIFY(grid.setRow(change == "cell" ? 1 : 0));
        QVERIFY(grid.setCol(1));
        grid.setText(QStringLiteral("changed"));
    } else if (change == "add") {
        // Two values for a grid of nine columns; the row count alone already makes the grid differ
        // from what was found.
        grid.AddItem({QStringLiteral("8"), QStringLiteral("RG_008")});
    } else if (change == "remove") {
        // Row 1 is the only record, so just the header row is left.
        QVERIFY(grid.RemoveItem(1));
    } else {
        // Cuts the nine columns down to three, which changes the header and the record alike.
        grid.setCols(3);
    }
    // Makes sure the change took effect; otherwise the comparison after the refresh would prove
    // nothing.
    QVERIFY(GridCells(grid) != found);

    // In the cases that change the grid during a search, the run already started has to put things
    // right without a second click.
    if (!whileSearching) {
        report->cmdRefresh_Click();
    }
    SETTLED(report);
    QCOMPARE(GridCells(report->grid()), found);
    QCOMPARE(report->windowTitle(), "Results - 1 Records Found");
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

// Refresh Data of the search whose rows are shown, every column checked as at the load, reads
// nothing and runs no statement while the snapshot of the file is the same; once the snapshot
// cache let go of it, the table is read and the statement runs again.
void tst_ResultsWindowRefresh::refreshOfShownRowsRunsNothing() {
    // Records the steps the background task reports and compares them after each refresh. The
    // first two refreshes may only fill the grid; the third, with the cache emptied, has to read
    // and search again.
    PACKED_FIXTURE(path, "results-grid");
    ResultsWindow* report = Open(path, ClassSearch({"Big"}));
    QVERIFY2(report && report->grid().Rows() == 501, qPrintable(prompts_->describe()));
    const QList<QStringList> found = GridCells(report->grid());
    // The pacer may be called from the task's own thread while the test reads the list, so both
    // sides take this lock.
    std::mutex mutex;
    QList<kestrix::WorkProgress::Step> steps;
    // Set after Open(), so the steps of the first load are not in the list.
    report->backgroundTask().setPacer(
        [&](const kestrix::WorkProgress& progress, const std::atomic<bool>&) {
            const std::lock_guard<std::mutex> lock(mutex);
            steps << progress.step;
        });
    // Takes the steps and leaves the list empty, so each check sees just the steps since the one
    // before.
    const auto stepsTaken = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(steps, {});
    };
    using Step = kestrix::WorkProgress::Step;

    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(stepsTaken(), QList<Step>({Step::FillingGrid}));
    QCOMPARE(GridCells(report->grid()), found);
    // A second repeat, because the first refresh must not use up what allows the statement to be
    // skipped.
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(stepsTaken(), QList<Step>({Step::FillingGrid}));

    // Lets go of the file's snapshot while the file itself stays the same, so the steps below come
    // from the missing snapshot and not from a changed file.
    kestrix::SnapshotCache::instance().clear();
    report->cmdRefresh_Click();
    SETTLED(report);
    const QList<Step> again = stepsTaken();
    // The two steps are looked for rather than the whole list compared, so other or repeated steps
    // between them do not matter. Filling the grid still has to come last.
    QVERIFY(again.contains(Step::ReadingTable));
    QVERIFY(again.contains(Step::RunningStatement));
    QCOMPARE(again.last(), Step::FillingGrid);
    QCOMPARE(GridCells(report->grid()), found);
    // The pacer holds references to the local mutex and list, so it is taken off before they go
    // out of scope.
    report->backgroundTask().setPacer({});
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

// Two refreshes after the load: first with every box checked, then with two columns and a narrower
// class. The second has to change both the columns and the rows of the grid.
void tst_ResultsWindowRefresh::refreshRunsCheckedColumns() {
    KESTRIX_FIXTURE(path, "demo.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"Up", "Down", "Sig"}));
    QVERIFY(report);
    QCOMPARE(report->windowTitle(), "Results - 347 Records Found");
    const QList<QStringList> afterLoad = GridCells(report->grid());
    QCOMPARE(afterLoad.first().size(), 11);

    // Every box checked: the columns by name give the same grid as "Results.*".
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(GridCells(report->grid()), afterLoad);
    // One search from the load and one from the refresh.
    QCOMPARE(search_.searches, 2);

    // Leaves 2 of the 11 columns checked; the grid is expected to keep them in the table's order.
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(box->text() == "Gene Symbol" || box->text() == "PValue");
    }
    search_.state = ClassSearch({"Sig"});
    // Clicks the button itself, so its connection to the refresh is tested as well.
    QTest::mouseClick(report->cmdRefresh, Qt::LeftButton);
    SETTLED(report);

    QCOMPARE(report->grid().Cols(), 2);
    QCOMPARE(Header(report->grid()), QStringList({"Gene Symbol", "PValue"}));
    // 309 records and the header row.
    QCOMPARE(report->grid().Rows(), 310);
    QCOMPARE(report->windowTitle(), "Results - 309 Records Found");
}

// An empty result is announced by a message and does not replace the rows on the screen: the 3
// records of the load and their caption stay.
void tst_ResultsWindowRefresh::runFindingNothingKeepsGrid() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"OddRows"}));
    QVERIFY(report);
    QCOMPARE(report->windowTitle(), "Results - 3 Records Found");
    const QList<QStringList> before = GridCells(report->grid());

    // No row of the fixture has a PValue above 100, so the search is valid but finds nothing.
    search_.state = ClassSearch({"AllRows"}, {{"PValue", false, CompareOperator::Greater, "100"}});
    // Starts as true, so the check below also fails if no message is shown. The callback reads the
    // cursor at the moment of the message, when the user has to be able to answer it.
    bool busyAtMessage = true;
    prompts_->onMessage = [&](const RecordingPrompts::Shown&) {
        busyAtMessage = kestrix::isBusyCursor();
    };
    report->cmdRefresh_Click();
    SETTLED(report);

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].title, "No Records Found");
    QVERIFY(!busyAtMessage);
    QCOMPARE(GridCells(report->grid()), before);
    QCOMPARE(report->windowTitle(), "Results - 3 Records Found");
}

// A search that is refused for want of a selection must give the cursor back. It is tried twice:
// at the load, when the grid is still empty, and on a refresh, when it already holds rows.
void tst_ResultsWindowRefresh::validationStopsLeaveNoBusyCursor() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    SearchState noClass = ClassSearch({"AllRows", "OddRows"});
    // One entry for each of the two classes, both unchecked.
    noClass.filtered.classChecked = {false, false};
    ResultsWindow* report = Open(path, noClass);
    QVERIFY(report);
    // This refusal is recorded by `search_` and not by `prompts_`, which stays empty to the end of
    // the test.
    QCOMPARE(search_.refused, QStringList({"You Must Select A Function"}));
    QVERIFY(!search_.busyWhenRefused);
    // With no result yet, the caption has no count and the grid just its header row.
    QCOMPARE(report->windowTitle(), "Results");
    QCOMPARE(report->grid().Rows(), 1);

    // The window that was refused at its load stays usable: a valid search fills it, with 6
    // records and the header making 7 rows.
    search_.state = ClassSearch({"AllRows"});
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(report->grid().Rows(), 7);

    search_.state = MatchSearch("Gene Symbol", {"ZNF178"});
    // The only match value is unchecked, which leaves the other search mode without a selection
    // too.
    search_.state.sequence.matchChecked = {false};
    report->cmdRefresh_Click();
    SETTLED(report);
    // The list keeps the refusal of the load, so the second one makes two.
    QCOMPARE(search_.refused.size(), 2);
    QVERIFY(!search_.busyWhenRefused);
    QVERIFY(!QGuiApplication::overrideCursor());
    // The rows of the last valid search are still there.
    QCOMPARE(report->grid().Rows(), 7);
    QVERIFY(prompts_->messages().isEmpty());
}

void tst_ResultsWindowRefresh::rejectedStatement_data() {
    // Each row gives one criterion that fails at its own stage: before any row is found, or after
    // the first ones.
    QTest::addColumn<kestrix::Criterion>("criterion");

    QTest::newRow("refused before any row")
        << kestrix::Criterion{"NoSuchColumn", false, CompareOperator::Greater, "1"};
    // A criterion goes into the statement as it stands, so the statistic's place can hold an
    // expression: "(Results.ID < 3 or abs(-9223372036854775805 - Results.ID) > 0)". Rows 1 and 2
    // pass on ID < 3; row 3 overflows abs() once the first rows are found.
    QTest::newRow("fails after the first rows")
        << kestrix::Criterion{"(Results.ID < 3 or abs(-9223372036854775805 - Results.ID)", false,
                              CompareOperator::Greater, "0)"};
}

// The grid keeps its rows until a new result is complete, so a failure at any point leaves it
// and its caption as they were.
void tst_ResultsWindowRefresh::rejectedStatement() {
    QFETCH(kestrix::Criterion, criterion);
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    const QList<QStringList> before = GridCells(report->grid());

    // In the second case row 3 gives -9223372036854775805 - 3 = -9223372036854775808, the smallest
    // 64-bit integer. Its absolute value does not fit in 64 bits, so abs() fails there.
    search_.state = ClassSearch({"AllRows"}, {criterion});
    report->cmdRefresh_Click();
    SETTLED(report);

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].title, "Kestrix");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Critical);
    // The text has to name the database file, so the user can tell where the failure belongs.
    QVERIFY2(prompts_->messages()[0].text.contains("cols-5.mdb"),
             qPrintable(prompts_->messages()[0].text));
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(GridCells(report->grid()), before);
    QCOMPARE(report->windowTitle(), "Results - 6 Records Found");
}

// With no column there is no field list to search with, so the refresh stops at a message.
void tst_ResultsWindowRefresh::refreshWithNoBoxChecked() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    const QList<QStringList> before = GridCells(report->grid());
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(false);
    }

    report->cmdRefresh_Click();
    SETTLED(report);

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "You must select at least one field.");
    QCOMPARE(prompts_->messages()[0].title, "Kestrix");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::None);
    // Still the one search of the load: the boxes are checked before a search is asked for.
    QCOMPARE(search_.searches, 1);
    QCOMPARE(GridCells(report->grid()), before);
}

// A column name that would end its brackets in the field list is refused before any search.
void tst_ResultsWindowRefresh::refreshRefusesBracketInColumnName() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    const QList<QStringList> before = GridCells(report->grid());
    // The box's text serves as the column name. In brackets it would read [ID] || (SELECT 1) ||
    // [x], which is an expression and no longer one column.
    report->chkFields[1]->setText(QStringLiteral("ID] || (SELECT 1) || [x"));

    report->cmdRefresh_Click();
    SETTLED(report);

    QCOMPARE(prompts_->messages().size(), 1);
    // The message quotes the name in full, so the user sees which column was refused.
    QVERIFY2(prompts_->messages()[0].text.contains("ID] || (SELECT 1) || [x"),
             qPrintable(prompts_->messages()[0].text));
    QCOMPARE(prompts_->messages()[0].title, "Input Required");
    QCOMPARE(search_.searches, 1);
    QCOMPARE(GridCells(report->grid()), before);
}

// Jet does not compare a Text statistic with a number; neither does the search.
void tst_ResultsWindowRefresh::textStatisticCriterionRefused() {
    PACKED_FIXTURE(path, "text-statistic");
    ResultsWindow* report = Open(path, ClassSearch({"C1"}));
    QVERIFY(report);
    const QList<QStringList> before = GridCells(report->grid());
    // At least one record besides the header, so that the comparison at the end covers real rows.
    QVERIFY(before.size() > 1);

    search_.state = ClassSearch({"C1"}, {{"P", false, CompareOperator::GreaterOrEqual, "1"}});
    report->cmdRefresh_Click();
    SETTLED(report);

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Critical);
    QVERIFY2(prompts_->messages()[0].text.endsWith("Data type mismatch in criteria expression."),
             qPrintable(prompts_->messages()[0].text));
    // The details carry the criterion as it was searched, which the message text alone does not
    // show.
    QVERIFY(prompts_->messages()[0].details.contains("P >= 1"));
    QCOMPARE(GridCells(report->grid()), before);
}

// showResults() on a loaded window only brings it back into sight. A load happens again once the
// window has been closed.
void tst_ResultsWindowRefresh::showResultsOnlyRaisesLoadedWindow() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    // An unchecked box serves as a marker: a new load checks every box, so finding it still
    // unchecked shows that nothing was loaded again.
    report->chkFields[1]->setChecked(false);
    report->showMinimized();
    // Window state changes can arrive through the event loop, so the check is repeated until it
    // holds.
    QTRY_VERIFY(report->isMinimized());

    ResultsWindow::showResults(&search_);

    QCOMPARE(ResultsWindow::current(), report);
    QTRY_VERIFY(!report->isMinimized());
    QCOMPARE(search_.searches, 1);
    QVERIFY(!report->chkFields[1]->isChecked());

    QTest::mouseClick(report->cmdClose, Qt::LeftButton);
    // Checked directly after the click: a closed window must no longer be given out as the current
    // one.
    QVERIFY(!ResultsWindow::current());
    QVERIFY(GuiTestBase::LeftoverWindows().isEmpty());

    ResultsWindow* again = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(again);
    // The counter belongs to `search_` and runs on across windows: one search for each of the two
    // loads.
    QCOMPARE(search_.searches, 2);
    QCOMPARE(int(again->chkFields.size()), 5);
    for (const QCheckBox* box : again->chkFields) {
        QVERIFY(box->isChecked());
    }
    QCOMPARE(Header(again->grid()), ResultsColumns("cols-5"));
}

void tst_ResultsWindowRefresh::noSearchWindow() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    const QList<QStringList> before = GridCells(report->grid());
    // From here on `search_` acts as if no search window were open, while the results window stays
    // up with its rows.
    search_.open = false;

    report->cmdRefresh_Click();
    SETTLED(report);

    QCOMPARE(prompts_->messages().size(), 1);
    QVERIFY2(prompts_->messages()[0].text.contains("Open a database first"),
             qPrintable(prompts_->messages()[0].text));
    QCOMPARE(GridCells(report->grid()), before);
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Follows one results window through the real windows: a database is shown, closed, and replaced
// by one with other columns. The window must stay, say in its notice what no longer matches, and
// take over the new columns at the next refresh.
void tst_ResultsWindowRefresh::newDatabaseKeepsResultsWindow() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    KESTRIX_FIXTURE(other, "cols-5.mdb");
    SearchWindow* search = OpenSearchWindow(demo);

    // "&View Results" with the search window's own state: every class checked, no criteria.
    QTest::mouseClick(search->cmdReport, Qt::LeftButton);
    ResultsWindow* report = ResultsWindow::current();
    QVERIFY(report);
    SETTLED(report);
    QCOMPARE(report->windowTitle(), "Results - 347 Records Found");
    const QList<QStringList> before = GridCells(report->grid());
    QCOMPARE(Notice(report), QString());
    // Only the tick of PValue is taken off. No refresh follows yet, so the grid keeps that column,
    // and the tick matters once the other database is read.
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(box->text() != "PValue");
    }

    search->cmdNewDB_Click();
    // The search window goes while events are handled, so its end is waited for.
    QTRY_VERIFY(!SearchWindow::current());
    QVERIFY(DatabaseSelectionWindow::current());
    QVERIFY(DatabaseSelectionWindow::current()->isVisible());
    QVERIFY(report->isVisible());
    QCOMPARE(ResultsWindow::current(), report);
    QTRY_VERIFY(Notice(report).startsWith("No database is open"));

    report->cmdRefresh_Click();
    SETTLED(report);
    // One message now; the same count after the next refresh shows that it added none.
    QCOMPARE(prompts_->messages().size(), 1);
    QVERIFY(prompts_->messages()[0].text.contains("Open a database first"));
    QCOMPARE(GridCells(report->grid()), before);

    // A database whose Results has other columns: Refresh Data reads them first, so the search
    // never names the old table's columns. A column both tables have keeps its tick.
    DatabaseSelectionWindow::current()->openDatabase(other);
    QVERIFY(SearchWindow::current());
    QTRY_VERIFY(Notice(report).startsWith("Another database is open"));
    // The new table has 5 columns instead of 11, so the area of the boxes changes height. The
    // grid's lower edge and the button panel are noted here because they have to stay in place.
    const int gridBottom = report->grdResults->geometry().bottom();
    const QPoint panel = report->picButtons->pos();
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(Captions(report), ResultsColumns("cols-5"));
    QCOMPARE(report->grid().Rows(), 7);
    QCOMPARE(report->windowTitle(), "Results - 6 Records Found");
    // Four of the five columns: PValue is in both tables and was unchecked before the change, so
    // it stays out. FoldChange is shown as well.
    QCOMPARE(Header(report->grid()),
             QStringList({"ID", "Probe Set ID", "Gene Symbol", "FoldChange"}));
    // The same position in two units, fifteen to the pixel: 1575 / 15 = 105.
    QCOMPARE(report->lngGridTop, 1575);
    QCOMPARE(report->grdResults->y(), 105);
    QCOMPARE(report->grdResults->geometry().bottom(), gridBottom);
    QCOMPARE(report->picButtons->pos(), panel);
    QCOMPARE(Notice(report), QString());

    // The same database again: no second read of the columns, the boxes as they are.
    for (QCheckBox* box : report->chkFields) {
        // These ticks would not survive another reading of the columns that reset the boxes, so
        // the two-column header below shows that they were left alone.
        box->setChecked(box->text() == "ID" || box->text() == "Gene Symbol");
    }
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(report->windowTitle(), "Results - 6 Records Found");
    QCOMPARE(Header(report->grid()), QStringList({"ID", "Gene Symbol"}));
    QVERIFY(prompts_->messages().size() == 1);

    SearchWindow::current()->close();
}

// The second column holds the start of the expected notice; an empty text means that none may be
// shown.
void tst_ResultsWindowRefresh::searchNotice_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("notice");

    QTest::newRow("same search") << "none"
                                 << "";
    QTest::newRow("another class") << "class"
                                   << "The search has changed";
    QTest::newRow("a criterion") << "criterion"
                                 << "The search has changed";
    QTest::newRow("sorted") << "sort"
                            << "The search has changed";
    QTest::newRow("other mode") << "mode"
                                << "The search has changed";
    QTest::newRow("refused search") << "no class"
                                    << "The search has changed";
    QTest::newRow("another database") << "database"
                                      << "Another database is open";
    QTest::newRow("no database") << "closed"
                                 << "No database is open";
}

// The rows shown against the search composed now; Refresh Data makes them match again.
void tst_ResultsWindowRefresh::searchNotice() {
    QFETCH(QString, change);
    QFETCH(QString, notice);
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    KESTRIX_FIXTURE(other, "cols-12.mdb");
    // Two classes are checked, so that the "class" case can take one away and still leave a valid
    // search.
    ResultsWindow* report = Open(path, ClassSearch({"AllRows", "OddRows"}));
    QVERIFY(report);
    QVERIFY(!report->lblSearchChanged->isVisibleTo(report));

    if (change == "class") {
        search_.state.filtered.classChecked = {false, true};
    } else if (change == "no class") {
        search_.state.filtered.classChecked = {false, false};
    } else if (change == "criterion") {
        search_.state.filtered.criteria = {{"PValue", false, CompareOperator::Less, "0.5"}};
    } else if (change == "sort") {
        search_.state.filtered.sortColumns = {"PValue"};
        search_.state.filtered.sortIndex = 0;
    } else if (change == "mode") {
        // Only the sequence part is replaced. The filtered part stays as it was at the load, so
        // the difference lies in the mode and what belongs to it.
        search_.state.filterMode = false;
        search_.state.sequence = MatchSearch("Gene Symbol", {"ZNF178"}).sequence;
    } else if (change == "database") {
        // The search itself stays the same; the connection alone has to be enough for a notice,
        // and for one of its own.
        search_.connect = kestrix::connectionStringFor(other);
    } else if (change == "closed") {
        search_.open = false;
    }
    // Nothing ran: the state was only compared.
    report->updateSearchNotice();
    QCOMPARE(search_.searches, 1);
    // The empty case needs its own test, because startsWith() is true for an empty text whatever
    // the notice says.
    QVERIFY2(notice.isEmpty() ? Notice(report).isEmpty() : Notice(report).startsWith(notice),
             qPrintable(Notice(report)));
    if (!notice.isEmpty()) {
        // In sight beside Refresh Data, within the grid's width, leaving the button in place.
        const QRect box = report->lblSearchChanged->geometry();
        // Label, button and grid are compared by their own geometry, so the notice has to line up
        // with the button's top edge and end within the grid.
        QCOMPARE(box.top(), report->cmdRefresh->y());
        QVERIFY(box.left() > report->cmdRefresh->geometry().right());
        QVERIFY(box.right() <= report->grdResults->geometry().right());
        // The text has to be narrower than the label, or it would be cut off.
        QVERIFY(report->lblSearchChanged->fontMetrics().horizontalAdvance(
                    report->lblSearchChanged->text()) < box.width());
    }
    // A refresh cannot succeed without a database or a class, so these two cases end with the
    // notice.
    if (change == "closed" || change == "no class") {
        return;
    }
    report->cmdRefresh_Click();
    SETTLED(report);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    // The load and this refresh. The notice then goes because the rows shown belong to the
    // composed search again.
    QCOMPARE(search_.searches, 2);
    QCOMPARE(Notice(report), QString());
}

// Through the real search window: a class unchecked, a criterion that finds nothing, a second
// "View Results", and back to the search of the rows shown.
void tst_ResultsWindowRefresh::searchNoticeFollowsSearchWindow() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    SearchWindow* search = OpenSearchWindow(demo);
    // The clicks below need the window to be on the screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(search));
    QTest::mouseClick(search->cmdReport, Qt::LeftButton);
    ResultsWindow* report = ResultsWindow::current();
    QVERIFY(report);
    SETTLED(report);
    QCOMPARE(report->windowTitle(), "Results - 347 Records Found");
    QCOMPARE(Notice(report), QString());

    // Every class starts checked, so one click unchecks the first.
    ClickItem(search->lstClass, 0);
    QVERIFY(!search->lstClass->isChecked(0));
    QTRY_VERIFY(Notice(report).startsWith("The search has changed"));
    QVERIFY(report->lblSearchChanged->isVisible());

    // A second View Results only brings the window to the front.
    QTest::mouseClick(search->cmdReport, Qt::LeftButton);
    QCOMPARE(ResultsWindow::current(), report);
    // Asked right after the click, before events could finish a run: the second View Results has
    // not started one.
    QVERIFY(!report->isWorking());
    QCOMPARE(report->windowTitle(), "Results - 347 Records Found");
    // The old rows are still shown, so the notice has to stay as well.
    QVERIFY(Notice(report).startsWith("The search has changed"));

    QTest::mouseClick(report->cmdRefresh, Qt::LeftButton);
    SETTLED(report);
    // Kept as the expected caption for later, when a search finds nothing and must leave these
    // rows in place.
    const QString afterRefresh = report->windowTitle();
    QVERIFY(afterRefresh != "Results - 347 Records Found");
    QCOMPARE(Notice(report), QString());

    // The index is looked up in lstStatisticList and used in lstStatistic, so both have to list
    // the statistics in the same order.
    search->lstStatistic->setCurrentIndex(search->lstStatisticList->findText("PValue"));
    // findText() compares the whole text by default, so the leading spaces are part of what is
    // looked for.
    search->lstOperator->setCurrentIndex(search->lstOperator->findText("     >"));
    search->txtCutOff->setText("100");
    QTest::mouseClick(search->cmdAddCriteria, Qt::LeftButton);
    // A refused criterion would leave the list empty; the recorded prompts then say why.
    QVERIFY2(search->lstCriteria->count() == 1, qPrintable(prompts_->describe()));
    QTRY_VERIFY(Notice(report).startsWith("The search has changed"));
    QTest::mouseClick(report->cmdRefresh, Qt::LeftButton);
    SETTLED(report);
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "No Records Found");
    QCOMPARE(report->windowTitle(), afterRefresh);
    // The composed search is now the one last run, yet the rows belong to the search before it.
    // The notice has to tell this from a search that was merely changed.
    QVERIFY2(Notice(report).startsWith("The new search found no records"),
             qPrintable(Notice(report)));

    // Back to the search of the rows shown: the notice goes without a refresh.
    QTest::mouseClick(search->cmdRemoveAll, Qt::LeftButton);
    QTRY_COMPARE(Notice(report), QString());

    search->close();
}

// Creates the application object and runs the private slots as tests. The .moc include after it is
// needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_ResultsWindowRefresh)
#include "tst_ResultsWindowRefresh.moc"
