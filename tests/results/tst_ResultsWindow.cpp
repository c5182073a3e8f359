/*
 * Drives the results window through load, refresh, resize, export and close, with a fake search
 * source and recorded prompts in place of the user's dialogs. Open() gives the window a FakeSearch
 * holding the connection string and the search state; the window goes on reading that object, so a
 * test changes search_.state and then refreshes. The outcome is read back from the grid, the
 * caption, the check boxes and the prompts. init() sets up the prompts before a window opens, and
 * cleanup() closes the window before they go. The last test uses the real search and database
 * windows instead.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "TestHelpers.h"

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "db/Recordset.h"
#include "project/SearchSource.h"
#include "results/GridModel.h"
#include "results/ReportLayout.h"
#include "results/ResultsWindow.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/Program.h"
#include "ui/BusyCursor.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::ResultsWindow;
using kestrix::SearchWindow;

using kestrix::MessageIcon;
using kestrix::QueryResult;
using kestrix::SearchState;

// A fixture packed from tests/data at build time; missing means the build is incomplete.
#define PACKED_FIXTURE(var, name)                         \
    const QString var = GuiTestBase::PackedFixture(name); \
    QVERIFY2(!var.isEmpty(), "tests/data/" name " was not packed")

namespace {

// The search window as the results window sees it, with a state each test sets.
class FakeSearch : public kestrix::SearchSource {
public:
    // With false, a refresh stops at a message and leaves the grid as it was.
    bool hasDatabase() const override { return open; }
    QString connectionString() const override { return connect; }
    // Counts the calls and notes the cursor at the moment the state is read, so a test can tell
    // whether a search was begun and whether the busy cursor was up by then. The method is const,
    // hence the mutable fields.
    SearchState currentSearch() const override {
        ++searches;
        busyWhileSearching = kestrix::IsBusyCursor();
        return state;
    }
    // Keeps the text of a refusal, so a failed validation shows up here and not among the recorded
    // prompts.
    void showValidationFailure(const QueryResult& result) override {
        refused << result.message;
        busyWhenRefused = kestrix::IsBusyCursor();
    }

    bool open = true;  // false: no search window is loaded
    QString connect;
    SearchState state;
    mutable int searches = 0;
    // Starts false, as busyWhenRefused starts true, so that a check on either one fails if the
    // method that sets it was not called.
    mutable bool busyWhileSearching = false;
    QStringList refused;
    bool busyWhenRefused = true;
};

// classChecked runs parallel to classIds and is all true here; a test that wants a class unchecked
// overwrites it with as many flags. The criteria are conditions in SQL text, such as PValue > 100,
// that narrow the rows further.
SearchState ClassSearch(const QStringList& ids, const QStringList& criteria = {}) {
    SearchState state;
    state.filterMode = true;
    state.filtered.classIds = ids;
    state.filtered.classChecked = std::vector<bool>(std::size_t(ids.size()), true);
    state.filtered.criteria = criteria;
    return state;
}

// The other mode of a search: rows whose `column` holds one of the values. matchChecked pairs with
// matchValues as classChecked does with classIds.
SearchState MatchSearch(const QString& column, const QStringList& values) {
    SearchState state;
    state.filterMode = false;
    state.sequence.column = column;
    state.sequence.matchValues = values;
    state.sequence.matchChecked = std::vector<bool>(std::size_t(values.size()), true);
    return state;
}

// The column names of a fixture's Results table, from the first line of its CSV source.
QStringList ResultsColumns(const QString& fixture) {
    QFile csv(SharedFiles::path(QStringLiteral("fixtures/%1/Results.csv").arg(fixture)));
    // Without the file the list is empty, and the comparison with the window's captions then
    // fails.
    if (!csv.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Cuts the line at the commas and then takes the first and last character, the quote marks,
    // off each name. This holds as long as no column name contains a comma.
    QStringList names = QString::fromUtf8(csv.readLine()).trimmed().split(u',');
    for (QString& name : names) {
        name = name.mid(1, name.size() - 2);
    }
    return names;
}

// The columns of tests/data/results-grid/Results.csv.
QStringList ResultsHeader() {
    return {"ID",           "Probe ID",   "Gene Symbol", "Name", "GeneName",
            "FunctionName", "func_lower", "Func",        "Score"};
}

// GridCells gives the header as its first row. constFirst needs that row to exist, and a grid has
// it even without data.
QStringList Header(const kestrix::GridModel& grid) {
    return GridCells(grid).constFirst();
}

QStringList Captions(const ResultsWindow& report) {
    QStringList captions;
    for (const QCheckBox* box : report.chkFields) {
        captions << box->text();
    }
    return captions;
}

// A pixel is 15 twips at 96 dots to the inch. Because 15 is odd, a whole number of twips can't
// fall on half a pixel, so the way qRound treats halves doesn't matter: 2000 gives 133 and 255
// gives 17.
int Px(int twips) {
    return qRound(twips / 15.0);
}

// A file that can't be opened reads as empty, so a caller has to compare with content that isn't
// empty to tell the two apart.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// init() and cleanup() run around each test function, and around each data row of one, so a test
// starts with no results window, new prompts and a fresh fake.
class tst_ResultsWindow : public GuiTestBase {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadBuildsChooserAndRunsSearch_data();
    void loadBuildsChooserAndRunsSearch();
    void firstRunFindingNothingKeepsDesignGrid();
    void loadFailureStopsBeforeSearch();
    void refillLeavesNoOldRow();
    void refreshRunsCheckedColumns();
    void funcAndNameWidths();
    void nullCellsAreEmpty();
    void runFindingNothingKeepsGrid();
    void validationStopsLeaveNoBusyCursor();
    void rejectedStatement_data();
    void rejectedStatement();
    void refreshWithNoBoxChecked();
    void showResultsOnlyRaisesLoadedWindow();
    void resizeFollowsWindow();
    void exportWritesGrid();
    void exportCancelled();
    void exportAccessKey();
    void exportFailure();
    void exportEncodingNote_data();
    void exportEncodingNote();
    void noSearchWindow();
    void newDatabaseKeepsResultsWindow();

private:
    // Opens the results window on a fixture as "&View Results" does.
    ResultsWindow* Open(const QString& path, const SearchState& state);

    // Owned here: made by init() and deleted by cleanup().
    RecordingPrompts* prompts_ = nullptr;
    // A member and not a local of Open(), since the window goes on asking it for the state after
    // Open() has returned. It has to outlive the window.
    FakeSearch search_;
};

void tst_ResultsWindow::init() {
    prompts_ = new RecordingPrompts;
    // Assigned over in place, so its address stays the same while the counts, the flags and the
    // state start anew.
    search_ = FakeSearch();
}

void tst_ResultsWindow::cleanup() {
    // The window goes first, while the prompts are still there for it. The checks come last
    // because a failed QVERIFY returns at once and would skip the closing and the delete.
    if (ResultsWindow* report = ResultsWindow::Current()) {
        report->cmdClose_Click();
    }
    delete prompts_;
    prompts_ = nullptr;
    QVERIFY(!QGuiApplication::overrideCursor());
    KESTRIX_VERIFY_NO_WINDOW_LEFT();
}

// Connection and state are set before ShowResults, as loading reads the table's columns and runs
// the first search at once. No results window may be loaded yet, because ShowResults would only
// raise it. Callers verify the returned pointer before they use it.
ResultsWindow* tst_ResultsWindow::Open(const QString& path, const SearchState& state) {
    search_.connect = kestrix::ConnectionStringFor(path);
    search_.state = state;
    ResultsWindow::ShowResults(&search_);
    return ResultsWindow::Current();
}

void tst_ResultsWindow::loadBuildsChooserAndRunsSearch_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("lastLeft");
    QTest::addColumn<int>("lastTop");
    QTest::addColumn<int>("refreshTop");
    QTest::addColumn<int>("gridTop");

    // The numbers are twips and agree with the table in tst_ReportLayout: 20 fields stand four to
    // a column, the last box at 9240, 1150, with the grid at 2075.
    QTest::newRow("1 column") << "cols-1" << 240 << 400 << 800 << 1325;
    QTest::newRow("5 columns") << "cols-5" << 4740 << 400 << 1050 << 1575;
    QTest::newRow("12 columns") << "cols-12" << 11490 << 650 << 1050 << 1575;
    QTest::newRow("20 columns") << "cols-20" << 9240 << 1150 << 1550 << 2075;
    QTest::newRow("36 columns") << "cols-36" << 11490 << 1650 << 2050 << 2575;
}

void tst_ResultsWindow::loadBuildsChooserAndRunsSearch() {
    QFETCH(QString, fixture);
    QFETCH(int, lastLeft);
    QFETCH(int, lastTop);
    QFETCH(int, refreshTop);
    QFETCH(int, gridTop);
    KESTRIX_FIXTURE(path, fixture + ".mdb");
    const QStringList columns = ResultsColumns(fixture);

    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    QVERIFY(report->isVisible());

    QCOMPARE(Captions(*report), columns);
    for (const QCheckBox* box : report->chkFields) {
        QVERIFY(box->isChecked());
        QVERIFY(box->isVisible());
        QCOMPARE(box->size(), QSize(Px(2000), Px(255)));
    }
    // The layout is worked out in twips and the widgets stand in pixels, so the expected places go
    // through Px(); lngGridTop itself stays in twips.
    QCOMPARE(report->chkFields.back()->pos(), QPoint(Px(lastLeft), Px(lastTop)));
    QCOMPARE(report->cmdRefresh->pos(), QPoint(Px(240), Px(refreshTop)));
    QCOMPARE(report->lngGridTop, gridTop);
    QCOMPARE(report->grdResults->y(), Px(gridTop));

    QCOMPARE(report->windowTitle(), "Results - 6 Records Found");
    // Six records and the header make seven rows.
    QCOMPARE(report->Grid().Rows(), 7);
    QCOMPARE(Header(report->Grid()), columns);
    QCOMPARE(report->Grid().CellText(6, 0), "6");
    // Loading runs one search, and the busy cursor is already up when the state is read.
    QCOMPARE(search_.searches, 1);
    QVERIFY(search_.busyWhileSearching);
}

void tst_ResultsWindow::firstRunFindingNothingKeepsDesignGrid() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    // The criterion matches no row. The boxes come from the table's columns and not from the
    // result, so all five are there, while the grid keeps the single empty header row of a new
    // GridModel.
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}, {"PValue > 100"}));
    QVERIFY(report);

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "No Records Found");
    QCOMPARE(prompts_->messages()[0].title, "No Records Found");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Exclamation);
    QCOMPARE(report->windowTitle(), "Results");
    QCOMPARE(GridCells(report->Grid()), QList<QStringList>({{"", ""}}));
    QCOMPARE(int(report->chkFields.size()), 5);
}

void tst_ResultsWindow::loadFailureStopsBeforeSearch() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name inside a new, empty temporary directory is sure not to exist.
    const QString missing = dir.filePath("gone.mdb");
    ResultsWindow* report = Open(missing, ClassSearch({"Up"}));
    QVERIFY(report);
    QVERIFY(report->isVisible());

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Critical);
    QVERIFY2(prompts_->messages()[0].text.contains(missing),
             qPrintable(prompts_->messages()[0].text));
    // The columns can't be read, so the search state isn't even asked for. The window stays as it
    // was before the chooser was built: one unchecked box with the caption Check1, the grid at the
    // top and no count in the title.
    QCOMPARE(search_.searches, 0);
    QCOMPARE(Captions(*report), QStringList({"Check1"}));
    QVERIFY(!report->chkFields[0]->isChecked());
    QCOMPARE(report->lngGridTop, 0);
    QCOMPARE(report->grdResults->y(), 0);
    QCOMPARE(report->windowTitle(), "Results");
}

void tst_ResultsWindow::refillLeavesNoOldRow() {
    PACKED_FIXTURE(path, "results-grid");
    ResultsWindow* report = Open(path, ClassSearch({"Big"}));
    QVERIFY2(report && report->Grid().Rows() == 501, qPrintable(prompts_->Describe()));
    QCOMPARE(report->windowTitle(), "Results - 500 Records Found");

    // From 500 rows down to one: anything the old result left behind would show in the full
    // comparison below. The new row also has a line break inside a cell, which has to come through
    // as \r\n.
    search_.state = ClassSearch({"Small"});
    report->cmdRefresh_Click();

    QCOMPARE(GridCells(report->Grid()),
             QList<QStringList>({ResultsHeader(),
                                 {"7", "RG_007", "G007", "gene 7", "GN7", "fn 7", "lower 7",
                                  "line one\r\nline two", "-29.125"}}));
    QCOMPARE(report->grdResults->model()->rowCount(), 1);
    QCOMPARE(report->windowTitle(), "Results - 1 Records Found");
    QVERIFY(prompts_->messages().isEmpty());
}

void tst_ResultsWindow::refreshRunsCheckedColumns() {
    KESTRIX_FIXTURE(path, "demo.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"Up", "Down", "Sig"}));
    QVERIFY(report);
    QCOMPARE(report->windowTitle(), "Results - 347 Records Found");
    const QList<QStringList> afterLoad = GridCells(report->Grid());
    QCOMPARE(afterLoad.first().size(), 11);

    // Every box checked: the columns by name give the same grid as "Results.*".
    report->cmdRefresh_Click();
    QCOMPARE(GridCells(report->Grid()), afterLoad);
    QCOMPARE(search_.searches, 2);

    // Sets the boxes both ways, two checked and the rest cleared. The mouse click, unlike the
    // direct call above, also tests that the button is connected.
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(box->text() == "Gene Symbol" || box->text() == "PValue");
    }
    search_.state = ClassSearch({"Sig"});
    QTest::mouseClick(report->cmdRefresh, Qt::LeftButton);

    QCOMPARE(report->Grid().Cols(), 2);
    QCOMPARE(Header(report->Grid()), QStringList({"Gene Symbol", "PValue"}));
    // 309 records and the header.
    QCOMPARE(report->Grid().Rows(), 310);
    QCOMPARE(report->windowTitle(), "Results - 309 Records Found");
}

void tst_ResultsWindow::funcAndNameWidths() {
    PACKED_FIXTURE(path, "results-grid");
    ResultsWindow* report = Open(path, ClassSearch({"Nulls"}));
    QVERIFY(report);
    const kestrix::GridModel& grid = report->Grid();
    const QHeaderView* header = report->grdResults->horizontalHeader();
    const int unset = kestrix::GridModel::kDefaultColWidth;
    // ID, Probe ID, Gene Symbol, Name, GeneName, FunctionName, func_lower, Func, Score
    const QList<int> widths = {unset, unset, unset, 10000, unset, 12000, unset, 12000, unset};
    for (int c = 0; c < grid.Cols(); ++c) {
        // The model holds twips and the view pixels, and the two have to agree: 10000 is 667
        // pixels and 12000 is 800.
        QCOMPARE(grid.ColWidth(c), widths[c]);
        QCOMPARE(header->sectionSize(c), Px(widths[c]));
    }

    // A width dragged by hand, as the header's resize handle does.
    report->grdResults->horizontalHeader()->resizeSection(1, 150);

    // On a run whose fields match neither prefix, columns 3 and 5 keep their widths.
    const QStringList keep = {"ID", "Probe ID", "Gene Symbol", "GeneName", "func_lower", "Score"};
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(keep.contains(box->text()));
    }
    report->cmdRefresh_Click();

    QCOMPARE(Header(grid), keep);
    // The drag reached the model as 150 * 15 = 2250 twips and stays with Probe ID, which is column
    // 1 in both results.
    QCOMPARE(grid.ColWidth(1), 150 * 15);
    QCOMPARE(header->sectionSize(1), 150);
    QCOMPARE(grid.ColWidth(3), 10000);
    QCOMPARE(header->sectionSize(3), Px(10000));
    QCOMPARE(grid.ColWidth(4), unset);
    QCOMPARE(grid.ColWidth(5), 12000);
    QCOMPARE(header->sectionSize(5), Px(12000));
}

void tst_ResultsWindow::nullCellsAreEmpty() {
    PACKED_FIXTURE(path, "results-grid");
    // IDs 3 and 9 hold a Null Gene Symbol: row 1 and an appended row.
    ResultsWindow* report = Open(path, ClassSearch({"Nulls"}));
    QVERIFY(report);
    const QList<QStringList> cells = GridCells(report->Grid());
    // Three records and the header. The record with G005 stands between the two Nulls, so text
    // carried over from a neighbouring row would be noticed.
    QCOMPARE(cells.size(), 4);
    QCOMPARE(cells[1].mid(0, 4), QStringList({"3", "RG_003", "", "gene 3"}));
    QCOMPARE(cells[2].mid(0, 4), QStringList({"5", "RG_005", "G005", "say \"hi\", twice"}));
    QCOMPARE(cells[3].mid(0, 4), QStringList({"9", "RG_009", "", "gene 9"}));

    // A sequence search whose Null cell lands in an appended row.
    search_.state = MatchSearch("Probe ID", {"RG_009", "RG_004"});
    report->cmdRefresh_Click();
    QCOMPARE(report->Grid().Rows(), 3);
    // The rows come in the table's order and not in that of the values given: RG_004 is row 1, and
    // the Null of RG_009 is in row 2.
    QCOMPARE(report->Grid().CellText(1, 2), "G004");
    QCOMPARE(report->Grid().CellText(2, 2), "");
}

void tst_ResultsWindow::runFindingNothingKeepsGrid() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"OddRows"}));
    QVERIFY(report);
    QCOMPARE(report->windowTitle(), "Results - 3 Records Found");
    const QList<QStringList> before = GridCells(report->Grid());

    search_.state = ClassSearch({"AllRows"}, {"PValue > 100"});
    // Starts true, so the check below fails if no message appears. The hook runs at the moment of
    // the message, when the busy cursor has to be gone already.
    bool busyAtMessage = true;
    prompts_->onMessage = [&](const RecordingPrompts::Shown&) {
        busyAtMessage = kestrix::IsBusyCursor();
    };
    report->cmdRefresh_Click();

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].title, "No Records Found");
    QVERIFY(!busyAtMessage);
    // A run that finds nothing touches neither the grid nor the count in the title, so the three
    // old rows stay.
    QCOMPARE(GridCells(report->Grid()), before);
    QCOMPARE(report->windowTitle(), "Results - 3 Records Found");
}

void tst_ResultsWindow::validationStopsLeaveNoBusyCursor() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    SearchState noClass = ClassSearch({"AllRows", "OddRows"});
    // Two classes and neither checked, with as many flags as there are IDs. The search is refused
    // during the first load, so the grid is left with its header row only.
    noClass.filtered.classChecked = {false, false};
    ResultsWindow* report = Open(path, noClass);
    QVERIFY(report);
    QCOMPARE(search_.refused, QStringList({"You Must Select A Function"}));
    QVERIFY(!search_.busyWhenRefused);
    QCOMPARE(report->windowTitle(), "Results");
    QCOMPARE(report->Grid().Rows(), 1);

    search_.state = ClassSearch({"AllRows"});
    report->cmdRefresh_Click();
    QCOMPARE(report->Grid().Rows(), 7);

    // The same stop in the other mode, now with a filled grid, whose six records have to stay.
    search_.state = MatchSearch("Gene Symbol", {"ZNF178"});
    search_.state.sequence.matchChecked = {false};
    report->cmdRefresh_Click();
    QCOMPARE(search_.refused.size(), 2);
    QVERIFY(!search_.busyWhenRefused);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(report->Grid().Rows(), 7);
    // Both refusals went to the search source; no message box was shown by the results window.
    QVERIFY(prompts_->messages().isEmpty());
}

void tst_ResultsWindow::rejectedStatement_data() {
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<bool>("gridKept");

    // The column doesn't exist, so the statement fails before it gives a row and the old result is
    // kept.
    QTest::newRow("refused before any row") << "NoSuchColumn > 1" << true;
    // Rows 1 and 2 pass on ID < 3; row 3 overflows abs() once the first rows are found.
    QTest::newRow("fails after the first rows")
        << "(Results.ID < 3 or abs(-9223372036854775805 - Results.ID) > 0)" << false;
}

void tst_ResultsWindow::rejectedStatement() {
    QFETCH(QString, criterion);
    QFETCH(bool, gridKept);
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    const QList<QStringList> before = GridCells(report->Grid());

    search_.state = ClassSearch({"AllRows"}, {criterion});
    report->cmdRefresh_Click();

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].title, "Kestrix");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Critical);
    QVERIFY2(prompts_->messages()[0].text.contains("cols-5.mdb"),
             qPrintable(prompts_->messages()[0].text));
    QVERIFY(!QGuiApplication::overrideCursor());
    // The old rows go once the new statement has given its first ones. A failure before that keeps
    // both rows and count; a failure after it leaves the header alone, so the expected grid is cut
    // to its first row.
    if (gridKept) {
        QCOMPARE(GridCells(report->Grid()), before);
        QCOMPARE(report->windowTitle(), "Results - 6 Records Found");
    } else {
        // The old rows are gone, so the caption gives no count of them.
        QCOMPARE(GridCells(report->Grid()), before.mid(0, 1));
        QCOMPARE(report->windowTitle(), "Results");
    }
}

void tst_ResultsWindow::refreshWithNoBoxChecked() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    const QList<QStringList> before = GridCells(report->Grid());
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(false);
    }

    report->cmdRefresh_Click();

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "You must select at least one field.");
    QCOMPARE(prompts_->messages()[0].title, "Kestrix");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::None);
    // Still the one search from loading: the boxes are checked before the state is read, so this
    // stop costs no query.
    QCOMPARE(search_.searches, 1);
    QCOMPARE(GridCells(report->Grid()), before);
}

void tst_ResultsWindow::showResultsOnlyRaisesLoadedWindow() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    // The cleared box serves as a mark: a second load would check it again, while raising the
    // window leaves it alone and only undoes the minimizing.
    report->chkFields[1]->setChecked(false);
    report->showMinimized();
    QTRY_VERIFY(report->isMinimized());

    ResultsWindow::ShowResults(&search_);

    QCOMPARE(ResultsWindow::Current(), report);
    QTRY_VERIFY(!report->isMinimized());
    QCOMPARE(search_.searches, 1);
    QVERIFY(!report->chkFields[1]->isChecked());

    // Closing gives up the loaded window, so the next Open() builds another one, with a second
    // search and its boxes checked again.
    QTest::mouseClick(report->cmdClose, Qt::LeftButton);
    QVERIFY(!ResultsWindow::Current());
    QVERIFY(GuiTestBase::LeftoverWindows().isEmpty());

    ResultsWindow* again = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(again);
    QCOMPARE(search_.searches, 2);
    QCOMPARE(int(again->chkFields.size()), 5);
    for (const QCheckBox* box : again->chkFields) {
        QVERIFY(box->isChecked());
    }
    QCOMPARE(Header(again->Grid()), ResultsColumns("cols-5"));
}

void tst_ResultsWindow::resizeFollowsWindow() {
    KESTRIX_FIXTURE(path, "cols-12.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    QCOMPARE(report->lngGridTop, 1575);

    report->resize(600, 400);
    // The window system may apply the new size later, so this waits for it before measuring.
    QTRY_COMPARE(report->size(), QSize(600, 400));
    // The layout works from the outer size, frame included, so the expected values are taken from
    // there and not from 600 x 400. With a frame of no thickness, 9000 x 6000 twips would give a
    // grid of 8800 x 2925, or 587 x 195 pixels, and a panel at 2505, 4650.
    const QSize outer = report->frameGeometry().size();
    const int w = outer.width() * 15;
    const int h = outer.height() * 15;
    QCOMPARE(report->grdResults->geometry(), QRect(0, Px(1575), Px(w - 200), Px(h - 1500 - 1575)));
    QCOMPARE(report->picButtons->pos(),
             QPoint(Px(kestrix::RoundHalfEven(w / 2.0 - 3990 / 2.0)), Px(h - 1350)));

    // Too low for the chooser band: the grid shrinks to nothing, never below.
    report->resize(600, 140);
    // Before the frame is added, 140 pixels are 2100 twips; less 1500 and 1575 that makes -975,
    // held at 0. The width goes on following the window.
    QTRY_COMPARE(report->grdResults->height(), 0);
    QCOMPARE(report->grdResults->width(), Px(report->frameGeometry().width() * 15 - 200));
}

void tst_ResultsWindow::exportWritesGrid() {
    PACKED_FIXTURE(path, "results-grid");
    ResultsWindow* report = Open(path, ClassSearch({"Nulls"}));
    QVERIFY(report);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("three rows");
    // An older, longer file under the same name: if the export wrote over it without cutting it,
    // x's would be left at the end.
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));
    old.close();

    // The answer has to be in place before the click, because the save prompt comes up while the
    // click is handled.
    prompts_->AnswerSave(file);
    QTest::mouseClick(report->cmdExport, Qt::LeftButton);

    // The form of the export: the header first, each field in quotes, quotes within a field
    // doubled, a comma after the last field too, and \r\n at the end of a row. The two Null cells
    // become empty quotes.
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
    QCOMPARE(prompts_->saveFilters(), QStringList({"Excel File (*.CSV)"}));
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "Export Completed");
    QCOMPARE(prompts_->messages()[0].title, "Export Complete");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Information);

    // A second export after a search of one row asks again and replaces the file, asking nothing.
    search_.state = ClassSearch({"Small"});
    report->cmdRefresh_Click();
    prompts_->AnswerSave(file);
    report->cmdExport_Click();
    QCOMPARE(prompts_->saveFilters().size(), 2);
    QCOMPARE(prompts_->messages().size(), 2);
    QVERIFY(ReadAll(file).endsWith("\"line one\r\nline two\",\"-29.125\",\r\n"));
    // One break ends the header, one is inside the cell with "line one" and "line two", and one
    // ends the row. The first export's three records would give more.
    QCOMPARE(ReadAll(file).count("\r\n"), 3);
    QCOMPARE(prompts_->unansweredDialogs(), 0);
}

void tst_ResultsWindow::exportCancelled() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    // An empty path stands for Cancel. The one recorded filter shows that the prompt came up, and
    // the lack of messages that no export was reported.
    prompts_->AnswerSave(QString());
    report->cmdExport_Click();
    QCOMPARE(prompts_->saveFilters().size(), 1);
    QVERIFY(prompts_->messages().isEmpty());
}

void tst_ResultsWindow::exportAccessKey() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    // The access key is handled by the active window, and focusWidget() can be null while no
    // window of the program is active, so the test waits for that first.
    report->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(report));

    // "&E&xport Results": E is the access key (both marked letters are drawn underlined).
    prompts_->AnswerSave(QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    // The prompt is answered with Cancel, so its recorded filter is the sign that the key reached
    // the export.
    QTRY_COMPARE(prompts_->saveFilters().size(), 1);
    QVERIFY(prompts_->messages().isEmpty());
}

void tst_ResultsWindow::exportFailure() {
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
    // The path goes through a regular file as if it were a directory, so it can't be created
    // whatever rights the user has. The content "kept" has to survive the attempt.
    const QString target = blocker + "/results.csv";

    prompts_->AnswerSave(target);
    // Starts true for the same reason as in runFindingNothingKeepsGrid(): without a message the
    // check below fails.
    bool busyAtMessage = true;
    prompts_->onMessage = [&](const RecordingPrompts::Shown&) {
        busyAtMessage = kestrix::IsBusyCursor();
    };
    report->cmdExport_Click();

    QVERIFY(!busyAtMessage);
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].title, "Kestrix");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Critical);
    QVERIFY2(prompts_->messages()[0].text.contains(target),
             qPrintable(prompts_->messages()[0].text));
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(ReadAll(blocker), QByteArray("kept"));
}

void tst_ResultsWindow::exportEncodingNote_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("utf8");

    // The flag says whether the file has to be UTF-8 with a byte order mark and the message has to
    // mention it. Plain text gets the bare message and no mark.
    QTest::newRow("plain text") << "cols-5"
                                << "AllRows" << false;
    QTest::newRow("Greek, CJK and emoji") << "unicode"
                                          << "Up" << true;
}

void tst_ResultsWindow::exportEncodingNote() {
    QFETCH(QString, fixture);
    QFETCH(QString, className);
    QFETCH(bool, utf8);
    KESTRIX_FIXTURE(path, fixture + ".mdb");
    ResultsWindow* report = Open(path, ClassSearch({className}));
    QVERIFY2(report && report->Grid().Rows() > 1, qPrintable(prompts_->Describe()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("out.csv");

    prompts_->AnswerSave(file);
    report->cmdExport_Click();

    QCOMPARE(prompts_->messages().size(), 1);
    const QString text = prompts_->messages()[0].text;
    QVERIFY(text.startsWith("Export Completed"));
    // Comparing with the flag checks both directions: a note where one is due, and none where it
    // isn't.
    QCOMPARE(text != "Export Completed", utf8);
    QCOMPARE(text.contains("UTF-8"), utf8);
    // EF BB BF is the byte order mark in UTF-8.
    QCOMPARE(ReadAll(file).startsWith("\xEF\xBB\xBF"), utf8);
}

void tst_ResultsWindow::noSearchWindow() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    const QList<QStringList> before = GridCells(report->Grid());
    // The results window stays open while its source reports no database any more; the refresh
    // then ends in a message, with the grid unchanged and no busy cursor left.
    search_.open = false;

    report->cmdRefresh_Click();

    QCOMPARE(prompts_->messages().size(), 1);
    QVERIFY2(prompts_->messages()[0].text.contains("Open a database first"),
             qPrintable(prompts_->messages()[0].text));
    QCOMPARE(GridCells(report->Grid()), before);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_ResultsWindow::newDatabaseKeepsResultsWindow() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    KESTRIX_FIXTURE(other, "cols-5.mdb");
    // This test works with the real windows, so the connection string goes through the static
    // field and Program, and search_ is not used.
    DatabaseSelectionWindow::strConnect = kestrix::ConnectionStringFor(demo);
    SearchWindow* search =
        kestrix::Program::instance().openSearchWindow(DatabaseSelectionWindow::strConnect);
    search->show();

    // "&View Results" with the search window's own state: every class checked, no criteria.
    QTest::mouseClick(search->cmdReport, Qt::LeftButton);
    ResultsWindow* report = ResultsWindow::Current();
    QVERIFY(report);
    QCOMPARE(report->windowTitle(), "Results - 347 Records Found");
    const QList<QStringList> before = GridCells(report->Grid());

    // Choosing a new database closes the search window and brings up the selection window. The
    // results window keeps its rows but has no search to run, which the refresh below reports.
    search->cmdNewDB_Click();
    QTRY_VERIFY(!SearchWindow::Current());
    QVERIFY(DatabaseSelectionWindow::Current());
    QVERIFY(DatabaseSelectionWindow::Current()->isVisible());
    QVERIFY(report->isVisible());
    QCOMPARE(ResultsWindow::Current(), report);

    report->cmdRefresh_Click();
    QCOMPARE(prompts_->messages().size(), 1);
    QVERIFY(prompts_->messages()[0].text.contains("Open a database first"));
    QCOMPARE(GridCells(report->Grid()), before);

    // A database whose Results lacks the boxes' columns: the db layer's message, grid kept.
    DatabaseSelectionWindow::Current()->OpenDatabase(other);
    // A second search window is now current, and the refresh works with it although the results
    // window was opened from the first. The boxes are still those of demo.mdb, hence the failure.
    QVERIFY(SearchWindow::Current());
    report->cmdRefresh_Click();
    QCOMPARE(prompts_->messages().size(), 2);
    QCOMPARE(prompts_->messages()[1].icon, MessageIcon::Critical);
    QCOMPARE(GridCells(report->Grid()), before);

    // Only the columns both tables have: the new database's rows.
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(box->text() == "ID" || box->text() == "Gene Symbol");
    }
    report->cmdRefresh_Click();
    QCOMPARE(report->windowTitle(), "Results - 6 Records Found");
    QCOMPARE(Header(report->Grid()), QStringList({"ID", "Gene Symbol"}));

    // cleanup() itself closes only the results window, so the search window is closed here, ahead
    // of the check for windows left over.
    SearchWindow::Current()->close();
}

// Makes a full QApplication, as the tests show real widgets.
QTEST_MAIN(tst_ResultsWindow)
#include "tst_ResultsWindow.moc"
