// The results grid as analysts use it: sorting on a header click, selecting and copying,
// the context menu and widths that follow their field.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "TestHelpers.h"

#include "ResultsWindowTesting.h"
#include "WorkbookSheet.h"
#include "db/Recordset.h"
#include "results/CellViewer.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"

using kestrix::GridModel;
using kestrix::ResultsWindow;

using kestrix::MessageIcon;

namespace {

// The IDs of the rows shown, in order.
QStringList Ids(const GridModel& grid) {
    QStringList ids;
    // Row 0 of the grid holds the headers and column 0 the ID, so the data starts at row 1. A grid
    // of headers alone gives an empty list.
    for (qsizetype r = 1; r < grid.Rows(); ++r) {
        ids << grid.cellText(r, 0);
    }
    return ids;
}

// Clicks the middle of a column's header, away from the edges where a press would start a resize.
// The position is in viewport coordinates, which is why the click goes to the header's viewport
// and not to the header.
void ClickHeader(const ResultsWindow* report, int column,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QHeaderView* header = report->grdResults->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, at);
}

// Both corners are included. Rows here are those of the view's model, which does not count the
// header: model row 0 is grid row 1. The default flag adds to what is selected already, so several
// calls build up a selection of separate ranges.
void Select(const ResultsWindow* report, int top, int left, int bottom, int right,
            QItemSelectionModel::SelectionFlags how = QItemSelectionModel::Select) {
    const QAbstractItemModel* model = report->grdResults->model();
    report->grdResults->selectionModel()->select(
        QItemSelection(model->index(top, left), model->index(bottom, right)), how);
}

// A file that cannot be opened gives a marker text rather than an empty array, so it cannot be
// mistaken for an empty export.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The context menu now open, or nullptr.
QMenu* OpenMenu(const ResultsWindow* report) {
    // A closed menu may still be a child of the window under the same name, so visibility decides
    // which one counts.
    for (QMenu* menu : report->findChildren<QMenu*>(QStringLiteral("mnuGrid"))) {
        if (menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

}  // namespace

class tst_ResultsWindowGrid : public ResultsWindowTestBase {
    Q_OBJECT

private slots:
    void escapeCloses();
    void headerClickSorts();
    void exportWritesOrderShown_data();
    void exportWritesOrderShown();
    void copiedText_data();
    void copiedText();
    void selectRowsAndColumns();
    void contextMenu();
    void exportSelectedRows();
    void workbookRefusedCsvWrites();
    void widthsFollowFieldAcrossRefresh();
    void valuesShowWhole_data();
    void valuesShowWhole();
    void refreshKeepsWidths_data();
    void refreshKeepsWidths();
    void cellToolTipAndViewer();
};

// Follows one window through an ascending sort, a descending sort, a sort on another column and a
// refresh, checking the order of IDs and the header's indicator as it goes.
void tst_ResultsWindowGrid::headerClickSorts() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    // Six rows are the header and the five records.
    QVERIFY2(report && report->grid().Rows() == 6, qPrintable(prompts_->describe()));
    const QHeaderView* header = report->grdResults->horizontalHeader();
    // Section -1 means that no column is marked as sorted, which is how the window must open.
    QCOMPARE(header->sortIndicatorSection(), -1);
    QCOMPARE(Ids(report->grid()), QStringList({"1", "2", "3", "4", "5"}));

    // Score: -2.5, 1E-05, 1.2E+15, Null, 3.
    ClickHeader(report, 5);
    // Numbers sort by value, not as text: 3 (ID 5) comes before 1.2E+15 (ID 3), and 1E-05 (ID 2)
    // comes before both. The Null of ID 4 goes last.
    QCOMPARE(Ids(report->grid()), QStringList({"1", "2", "5", "3", "4"}));
    QCOMPARE(header->sortIndicatorSection(), 5);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(header->isSortIndicatorShown());

    ClickHeader(report, 5);
    // Not simply the ascending order reversed: the values turn round, but the Null of ID 4 stays
    // at the end.
    QCOMPARE(Ids(report->grid()), QStringList({"3", "5", "2", "1", "4"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Gene Symbol as text, letter case aside: -1, DEC1, MARCH1, SEPT2, TRUE, Null.
    ClickHeader(report, 2);
    // The new column starts ascending although the last sort was descending. By ID the values are
    // -1 (3), MARCH1 (2), SEPT2 (1), TRUE (5) and Null (4).
    QCOMPARE(Ids(report->grid()), QStringList({"3", "2", "1", "5", "4"}));

    // Refresh Data starts again from the search's order.
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(Ids(report->grid()), QStringList({"1", "2", "3", "4", "5"}));
    // The indicator has to go together with the order, or the header would mark a sort that the
    // rows no longer follow.
    QCOMPARE(header->sortIndicatorSection(), -1);
    QVERIFY(prompts_->messages().isEmpty());
}

// The two rows differ in the extension alone, which is what picks the format of the export.
void tst_ResultsWindowGrid::exportWritesOrderShown_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "sorted.csv";
    QTest::newRow("workbook") << "sorted.xlsx";
}

void tst_ResultsWindowGrid::exportWritesOrderShown() {
    QFETCH(QString, name);
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    // Leaves ID and Count checked. The boxes take effect at the refresh below, after which Count
    // is column 1 instead of column 6.
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(box->text() == "ID" || box->text() == "Count");
    }
    report->cmdRefresh_Click();
    SETTLED(report);
    // The first click sorts ascending and the second turns it to descending, so the order shown
    // differs from the order the search returned.
    ClickHeader(report, 1);
    ClickHeader(report, 1);  // Count descending: 7, 2, 0, -3, Null
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(name);

    prompts_->AnswerSave(file);
    report->cmdExport_Click();
    SETTLED(report);

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "Export Completed");
    if (name.endsWith(".csv")) {
        // The rows follow the grid's order, IDs 1, 5, 2, 3, 4, and the Null Count of ID 4 is
        // written as an empty quoted field.
        QCOMPARE(ReadAll(file), QByteArray("\"ID\",\"Count\",\r\n\"1\",\"7\",\r\n\"5\",\"2\",\r\n"
                                           "\"2\",\"0\",\r\n\"3\",\"-3\",\r\n\"4\",\"\",\r\n"));
        // Ends the CSV case; the checks below read the file as a workbook.
        return;
    }
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    // ReadWorkbook marks text cells with "s:" and numeric ones with "n:", so this checks the cell
    // types as well as the values. The last row has one entry because the Null Count of ID 4
    // yields no cell.
    QCOMPARE(sheet.rows, QList<QStringList>({{"s:ID", "s:Count"},
                                             {"n:1", "n:7"},
                                             {"n:5", "n:2"},
                                             {"n:2", "n:0"},
                                             {"n:3", "n:-3"},
                                             {"n:4"}}));
}

// Each group of four numbers in ranges is one rectangle, both corners included, in model rows that
// leave out the header. Row 0 is therefore ID 1.
void tst_ResultsWindowGrid::copiedText_data() {
    QTest::addColumn<QList<int>>("ranges");  // top, left, bottom, right, ...
    QTest::addColumn<bool>("headers");
    QTest::addColumn<QString>("text");

    // Cells are joined by tabs, and a line feed follows the last row too.
    QTest::newRow("block") << QList<int>{0, 1, 1, 2} << false << "00123\tSEPT2\n1-Mar\tMARCH1\n";
    QTest::newRow("block with headers")
        << QList<int>{0, 1, 1, 2} << true << "Probe ID\tGene Symbol\n00123\tSEPT2\n1-Mar\tMARCH1\n";
    QTest::newRow("one cell") << QList<int>{1, 4, 1, 4} << false << "@SUM(A1)\n";
    // A cell holding a line break is put in quotes, so that a paste does not split it into two
    // rows; its neighbour, the number 3, stays bare.
    QTest::newRow("a line break is quoted")
        << QList<int>{4, 4, 4, 5} << false << "\"line one\nline two\"\t3\n";
    // ID 4 has Nulls in columns 1 to 7. They are copied as empty cells with their tabs kept, so
    // the date still lands in column 8.
    QTest::newRow("row") << QList<int>{3, 0, 3, 9} << false
                         << "4\t\t\t\t\t\t\t\t1900-02-28\tFalse\n";
    // The Null Count of ID 4 gives an empty line between -3 and 2, which keeps the later values on
    // their own rows.
    QTest::newRow("column") << QList<int>{0, 6, 4, 6} << true << "Count\n7\n0\n-3\n\n2\n";
    // Two cells apart: their rows and columns, the cells between them empty.
    QTest::newRow("cells apart") << QList<int>{0, 0, 0, 0, 2, 2, 2, 2} << false << "1\t\n\t-1\n";
}

void tst_ResultsWindowGrid::copiedText() {
    QFETCH(QList<int>, ranges);
    QFETCH(bool, headers);
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    // Takes four numbers at a time; the bound i + 3 keeps the last index inside the list. The
    // ranges add up to one selection.
    for (qsizetype i = 0; i + 3 < ranges.size(); i += 4) {
        Select(report, ranges[i], ranges[i + 1], ranges[i + 2], ranges[i + 3]);
    }
    // Cleared first, so that text left by an earlier row of the table cannot satisfy the
    // comparison.
    QApplication::clipboard()->clear();

    // Ctrl+C copies the cells alone and Ctrl+Shift+C puts the column headers above them.
    QTest::keyClick(report->grdResults, Qt::Key_C,
                    headers ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);

    // QTEST compares with the "text" column of the current data row, which is why that column is
    // not fetched above.
    QTEST(QApplication::clipboard()->text(), "text");
}

// A click on a row's number selects the row; a Ctrl+click on a header selects the column and
// leaves the order alone; Ctrl+Space and Shift+Space do the same from the keyboard.
void tst_ResultsWindowGrid::selectRowsAndColumns() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    const QHeaderView* numbers = report->grdResults->verticalHeader();
    // The click below is aimed by the header's geometry, so the window has to be on screen and
    // laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(report));
    QVERIFY(numbers->isVisible());
    // Section 1 of the row numbers is the second record, ID 2. The point is the middle of that
    // section, clear of the edges between rows.
    QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {},
                      QPoint(numbers->width() / 2,
                             numbers->sectionViewportPosition(1) + numbers->sectionSize(1) / 2));
    QCOMPARE(report->grdResults->selectedText(false),
             "2\t1-Mar\tMARCH1\t+44 20\t@SUM(A1)\t1E-05\t0\t-0.0001\t14:05:09\tFalse\n");

    // A plain click here would sort; with Ctrl held the indicator and the order of IDs must stay
    // as they were.
    ClickHeader(report, 2, Qt::ControlModifier);
    QCOMPARE(report->grdResults->horizontalHeader()->sortIndicatorSection(), -1);
    QCOMPARE(Ids(report->grid()), QStringList({"1", "2", "3", "4", "5"}));
    QVERIFY(report->grdResults->selectionModel()->isColumnSelected(2));

    report->grdResults->clearSelection();
    report->grdResults->setCurrentIndex(report->grdResults->model()->index(2, 6));
    // Making a cell current also selects it. Clearing again leaves cell (2, 6) current with
    // nothing selected, so the selections below can come from the keys alone.
    report->grdResults->clearSelection();
    QTest::keyClick(report->grdResults, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(report->grdResults->selectionModel()->isColumnSelected(6));
    // The current cell is still (2, 6), so the same starting point gives column 6 with Ctrl and
    // row 2 with Shift.
    QTest::keyClick(report->grdResults, Qt::Key_Space, Qt::ShiftModifier);
    QVERIFY(report->grdResults->selectionModel()->isRowSelected(2));
}

// Opens the menu twice, first with nothing selected and then with the whole grid selected, to see
// the entries follow the selection.
void tst_ResultsWindowGrid::contextMenu() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    report->grdResults->clearSelection();

    // The handler is called directly with a position, so the test does not depend on how a
    // platform delivers a right click.
    report->grdResults_ContextMenu(QPoint(20, 20));
    QMenu* menu = OpenMenu(report);
    QVERIFY(menu);
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        // Separators have no text of their own to compare, so they are written as "|" to check
        // their places as well.
        entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    QCOMPARE(entries, QStringList({"&Copy", "Copy with &Headers", "|", "Select &All", "|",
                                   "&Export Selected Rows\u2026"}));
    // Nothing is selected yet: only Select All does anything.
    QVERIFY(!report->mnuCopy->isEnabled());
    QVERIFY(!report->mnuExportSelected->isEnabled());
    QVERIFY(report->mnuSelectAll->isEnabled());
    report->mnuSelectAll->trigger();
    menu->close();
    // The first menu must be gone before the second opens, or OpenMenu might return the old one.
    QTRY_VERIFY(!OpenMenu(report));

    report->grdResults_ContextMenu(QPoint(20, 20));
    QVERIFY(report->mnuCopy->isEnabled());
    QApplication::clipboard()->clear();
    report->mnuCopyWithHeaders->trigger();
    // The header and five rows, one of them holding a quoted line break.
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    // The header, five records, one extra piece from the quoted line break and the empty piece
    // after the final line feed: 1 + 5 + 1 + 1 = 8.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0],
             "ID\tProbe ID\tGene Symbol\tAccession\tAnnotation\tScore\tCount\tPrice\t"
             "Seen\tValid");
    report->mnuCopy->trigger();
    // The plain copy replaces the clipboard's text and begins with the first record, so the
    // headers of the copy before it are gone.
    QVERIFY(QApplication::clipboard()->text().startsWith("1\t00123\tSEPT2\t2310009E13\t=1+1\t"));
    // Triggering an action from code does not close the menu, so it is still open here and
    // OpenMenu finds it.
    OpenMenu(report)->close();
}

void tst_ResultsWindowGrid::exportSelectedRows() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    ClickHeader(report, 1);  // Probe ID: 00123, 0x1F, 1-Mar, DEC1, Null (IDs 1, 5, 2, 3, 4)
    // One cell is enough to choose its whole row. After the sort, model row 1 is ID 5 and row 3 is
    // ID 3, so the selection also shows that rows are taken in the order shown and not in the
    // search's order.
    Select(report, 1, 3, 1, 3);
    Select(report, 3, 0, 3, 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("chosen.xlsx");

    prompts_->AnswerSave(file);
    report->mnuExportSelected_Click();
    SETTLED(report);

    QCOMPARE(prompts_->saveFilters(), QStringList({"Excel File (*.CSV);;Excel Workbook (*.xlsx)"}));
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "Export Completed");
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    // The header and the two chosen rows.
    QCOMPARE(sheet.rows.size(), 3);
    // 0x1F and TRUE are stored as text although they look like a number and a truth value; the ID
    // beside them is a number.
    QCOMPARE(sheet.rows[1].mid(0, 3), QStringList({"n:5", "s:0x1F", "s:TRUE"}));
    QCOMPARE(sheet.rows[2].mid(0, 3), QStringList({"n:3", "s:DEC1", "s:-1"}));

    // A name without an extension, the dialog's choice unknown: CSV.
    const QString csv = dir.filePath("chosen");
    prompts_->AnswerSave(csv);
    // The selection is untouched by the first export, so the same two rows are written again.
    report->mnuExportSelected_Click();
    SETTLED(report);
    QVERIFY(ReadAll(csv).startsWith("\"ID\",\"Probe ID\","));
    // The header and two records end in CRLF, which makes three. The line break inside the
    // Annotation of ID 5 is not a CRLF and adds none.
    QCOMPARE(ReadAll(csv).count("\r\n"), 3);
}

// Over Excel's 32,767 characters in a cell: the workbook is refused with the row and column named
// and nothing is written; CSV takes the same rows.
void tst_ResultsWindowGrid::workbookRefusedCsvWrites() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    // The rows are put straight into the grid, so no database with such a long value is needed.
    // The second one holds 40,000 characters, above the limit of 32,767.
    kestrix::TextTable rows(2);
    rows.appendRow({"1", "short"});
    rows.appendRow({"2", QString(40000, u'x')});
    // Replaces the rows found by the search. The table is moved in, so rows must not be read after
    // this call.
    report->grid().showResult({"ID", "Annotation"}, std::move(rows),
                              {kestrix::JetType::LongInteger, kestrix::JetType::Memo});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    prompts_->AnswerSave(dir.filePath("long.xlsx"));
    report->cmdExport_Click();
    SETTLED(report);
    QCOMPARE(prompts_->messages().size(), 1);
    const RecordingPrompts::Shown refused = prompts_->messages()[0];
    QCOMPARE(refused.icon, MessageIcon::Critical);
    // The row number in the message counts records and not the header: the long value is in the
    // second record.
    QVERIFY2(
        refused.text.contains("row 2, column \"Annotation\"") && refused.text.contains("32,767"),
        qPrintable(refused.text));
    // A refused workbook must not leave an empty or partial file behind.
    QVERIFY(!QFile::exists(dir.filePath("long.xlsx")));

    prompts_->AnswerSave(dir.filePath("long.csv"));
    report->cmdExport_Click();
    SETTLED(report);
    QCOMPARE(prompts_->messages().size(), 2);
    QCOMPARE(prompts_->messages()[1].text, "Export Completed");
    // The long value alone takes 40,000 bytes, so a larger file shows that CSV wrote it without
    // cutting it short.
    QVERIFY(ReadAll(dir.filePath("long.csv")).size() > 40000);
}

// A width dragged by hand stays with its field when unchecking a field before it moves the
// column; the column that takes the old place gets a width of its own.
void tst_ResultsWindowGrid::widthsFollowFieldAcrossRefresh() {
    PACKED_FIXTURE(path, "results-grid");
    ResultsWindow* report = Open(path, ClassSearch({"Nulls"}));
    QVERIFY(report);
    QHeaderView* header = report->grdResults->horizontalHeader();
    // Confirms which field sits at position 2 before the widths are set by position; otherwise the
    // checks after the refresh would prove nothing.
    QCOMPARE(report->grid().cellText(0, 2), "Gene Symbol");
    header->resizeSection(2, 150);
    header->resizeSection(3, 333);  // Name, whose fixed width gives way to the hand's

    // Without Probe ID the later fields move one place left: Gene Symbol from 2 to 1, Name from 3
    // to 2, GeneName from 4 to 3.
    report->chkFields[1]->setChecked(false);  // Probe ID
    report->cmdRefresh_Click();
    SETTLED(report);

    QCOMPARE(report->grid().cellText(0, 1), "Gene Symbol");
    QCOMPARE(header->sectionSize(1), 150);
    // The grid keeps its widths in twips, 15 to the pixel, so 150 pixels are 2250. It must agree
    // with the header's width in pixels.
    QCOMPARE(report->grid().ColWidth(1), 150 * 15);
    QCOMPARE(report->grid().cellText(0, 2), "Name");
    QCOMPARE(header->sectionSize(2), 333);
    QCOMPARE(report->grid().cellText(0, 3), "GeneName");
    // Position 3 was 333 pixels wide before the refresh. GeneName now stands there and must not
    // inherit that width.
    QVERIFY(header->sectionSize(3) != 333);
    QVERIFY(header->sectionSize(3) < 150);
}

// Row 150 of wide-values holds the widest value of every column, far below the first screenful.
// Numbers, dates and the identifier show whole in any order; the long Memo is cut at the limit.
void tst_ResultsWindowGrid::valuesShowWhole_data() {
    QTest::addColumn<int>("firstFitRows");
    QTest::newRow("all rows at once") << 5000;
    // The first 50 rows at once, the widest number (row 150) found afterwards off the thread.
    QTest::newRow("the rest afterwards") << 50;
}

void tst_ResultsWindowGrid::valuesShowWhole() {
    QFETCH(int, firstFitRows);
    ResultsWindow::setFirstFitRows(firstFitRows);
    const auto restore = qScopeGuard([] { ResultsWindow::setFirstFitRows(5000); });
    PACKED_FIXTURE(path, "wide-values");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY2(report && report->grid().Rows() == 201, qPrintable(prompts_->describe()));
    const GridModel& grid = report->grid();
    QCOMPARE(Header(grid), QStringList({"ID", "Probe ID", "Score", "Seen", "Note"}));
    QCOMPARE(grid.cellText(150, 2), "-1.23456789012346E+15");
    const kestrix::GridView* view = report->grdResults;
    const QFontMetrics metrics(view->font());
    // Numbers and dates over all rows; the identifier, a text, within the rows fitted at once.
    const QList<int> whole = firstFitRows > 150 ? QList<int>{0, 1, 2, 3} : QList<int>{0, 2, 3};
    const auto allShowWhole = [&] {
        for (const int c : whole) {
            for (qsizetype r = 1; r < grid.Rows(); ++r) {
                if (metrics.horizontalAdvance(grid.cellText(r, c)) + 4 >= view->columnWidth(c)) {
                    return false;
                }
            }
        }
        return true;
    };
    QTRY_VERIFY(allShowWhole());
    const QList<int> widths = {view->columnWidth(0), view->columnWidth(1), view->columnWidth(2),
                               view->columnWidth(3), view->columnWidth(4)};
    if (whole.size() == 4) {
        QCOMPARE(widths[4], 320);
    }

    // Sorted, the widest values come first: same widths, nothing cut, no tooltip needed.
    ClickHeader(report, 2);
    QCOMPARE(grid.cellText(1, 2), "-1.23456789012346E+15");
    QCOMPARE(view->columnWidth(2), widths[2]);
    for (const int c : whole) {
        QCOMPARE(view->cellToolTip(view->model()->index(0, c)), QString());
    }
    QVERIFY(view->cellToolTip(view->model()->index(0, 4)).startsWith("A long annotation: "));
}

// Refresh Data of the same search fits the columns as the search did, whether the widest
// values of the rows shown were found by then or are still being found.
void tst_ResultsWindowGrid::refreshKeepsWidths_data() {
    QTest::addColumn<bool>("widestFound");
    QTest::newRow("after the widest values") << true;
    QTest::newRow("while they are found") << false;
}

void tst_ResultsWindowGrid::refreshKeepsWidths() {
    QFETCH(bool, widestFound);
    ResultsWindow::setFirstFitRows(50);
    const auto restore = qScopeGuard([] { ResultsWindow::setFirstFitRows(5000); });
    PACKED_FIXTURE(path, "wide-values");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY2(report && report->grid().Rows() == 201, qPrintable(prompts_->describe()));
    const kestrix::GridView* view = report->grdResults;
    const auto shownWidths = [&view] {
        QList<int> shown;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            shown << view->columnWidth(c);
        }
        return shown;
    };
    // Score's widest value, in row 150, lies beyond the rows fitted at once.
    const int scoreFitted = view->columnWidth(2);
    QTRY_VERIFY(view->columnWidth(2) > scoreFitted);
    const QList<int> found = shownWidths();

    if (!widestFound) {
        report->cmdClose_Click();
        report = Open(path, ClassSearch({"Every"}));
        QVERIFY(report);
        view = report->grdResults;
    }
    report->cmdRefresh_Click();
    SETTLED(report);
    QTRY_COMPARE(shownWidths(), found);
    report->cmdRefresh_Click();
    SETTLED(report);
    QTRY_COMPARE(shownWidths(), found);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

void tst_ResultsWindowGrid::cellToolTipAndViewer() {
    PACKED_FIXTURE(path, "wide-values");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    QVERIFY(QTest::qWaitForWindowExposed(report));
    kestrix::GridView* view = report->grdResults;
    const QString note = report->grid().cellText(150, 4);
    QVERIFY(note.endsWith("hypoxia; \nsecond line"));
    const QModelIndex longNote = view->model()->index(149, 4);
    const QModelIndex shortNote = view->model()->index(0, 4);

    // The tooltip: the text of a cell that does not show whole, up to its limit.
    QCOMPARE(view->cellToolTip(shortNote), QString());
    const QString tip = view->cellToolTip(longNote);
    QVERIFY(tip.startsWith(note.left(kestrix::GridView::kToolTipChars)));
    QVERIFY(tip.size() < note.size());
    QVERIFY(tip.contains("whole cell"));
    view->scrollTo(longNote);
    const QPoint at = view->visualRect(longNote).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains("A long annotation: cell migration;"));
    // In lines of readable length, the text as it is once they are joined.
    const QStringList lines = QToolTip::text().split(u'\n');
    QVERIFY(lines.size() > 10);
    for (const QString& line : lines) {
        QVERIFY2(line.size() <= 81, qPrintable(line));
    }
    QCOMPARE(QToolTip::text().replace(u'\n', u' '), QString(tip).replace(u'\n', u' '));
    QToolTip::hideText();

    // A double-click shows the whole cell, read-only; Copy takes it all.
    QVERIFY(!report->cellViewer);
    // A double-click as the window system gives it: a click, then the second press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    kestrix::CellViewer* viewer = report->cellViewer;
    QVERIFY(viewer);
    QTRY_VERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), "Note, row 150");
    QCOMPARE(viewer->txtCell->toPlainText(), note);
    QVERIFY(viewer->txtCell->isReadOnly());
    QApplication::clipboard()->clear();
    QTest::mouseClick(viewer->cmdCopyCell, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), note);
    // A selection of it: only that.
    QTextCursor cursor = viewer->txtCell->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    viewer->txtCell->setTextCursor(cursor);
    viewer->cmdCopyCell_Click();
    QCOMPARE(QApplication::clipboard()->text(), "long");

    // Enter on another cell shows that one in the same viewer.
    view->setCurrentIndex(view->model()->index(1, 1));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(report->cellViewer, viewer);
    QCOMPARE(viewer->windowTitle(), "Probe ID, row 2");
    QCOMPARE(viewer->txtCell->toPlainText(), "P2");
    QTest::mouseClick(viewer->cmdCloseCell, Qt::LeftButton);
    QVERIFY(!viewer->isVisible());
}

// Esc closes the window as "&Close" does; the next "&View Results" loads it afresh.
void tst_ResultsWindowGrid::escapeCloses() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    SETTLED(report);
    report->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(report));
    QPointer<ResultsWindow> watched(report);
    report->grdResults->setFocus();
    QTest::keyClick(report->grdResults, Qt::Key_Escape);
    QTRY_VERIFY(!watched);
    QVERIFY(!ResultsWindow::current());
}

QTEST_MAIN(tst_ResultsWindowGrid)
#include "tst_ResultsWindowGrid.moc"
