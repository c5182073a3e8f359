// Columns of the results grid moved by dragging their headers: the grid, the exports, the copy
// and the plot's table follow the order shown, and later results keep it.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "ResultsWindowTesting.h"
#include "TestHelpers.h"
#include "WorkbookSheet.h"
#include "db/Recordset.h"
#include "plot/PlotTable.h"
#include "results/GridModel.h"
#include "results/GridView.h"
#include "results/ResultsWindow.h"

using kestrix::GridModel;
using kestrix::ResultsWindow;

namespace {

// The result is in viewport coordinates, which is what the simulated mouse events below need. A
// section starting at x = 100 and 60 wide gives x = 130, far enough from both edges that a press
// there grabs the section and not a resize handle.
QPoint SectionMiddle(const QHeaderView* header, int section) {
    return {header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
            header->height() / 2};
}

// Drags the header of column `from` onto the left half of column `to`, as the user does.
void DragHeader(const ResultsWindow* report, int from, int to) {
    QHeaderView* header = report->grdResults->horizontalHeader();
    QWidget* viewport = header->viewport();
    const QPoint start = SectionMiddle(header, from);
    // The drop point depends on the direction: moving left it lies 3 pixels inside the target's
    // left edge, moving right 3 pixels inside its right edge. Either way the cursor passes the
    // target's middle, which the header needs before it takes the place as the drop position.
    const QPoint end(
        header->sectionViewportPosition(to) + (to < from ? 3 : header->sectionSize(to) - 3),
        header->height() / 2);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    const int steps = 6;
    // The path is cut into six moves, so the header sees a gradual drag and not one jump. From x =
    // 130 to x = 10 the moves land on 110, 90, 70, 50, 30 and 10; the last is exactly the end
    // point, where the button is then released.
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = start + (end - start) * i / steps;
        // A move changes no button, hence NoButton first, but the left one must be given as held:
        // a header view ends its drag on a move that comes with no button down.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    // The header carries out the move on release; until then it only shows where the section would
    // go.
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
}

// A file that can't be opened yields a marker text, so a failed comparison tells it apart from an
// export that is there but empty.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The results window on ID, Probe ID and Count, with Count dragged to the front.
ResultsWindow* CountFirst(ResultsWindow* report) {
    // Each box is set one way or the other, so fields checked by default are switched off too. The
    // columns then come as ID, Probe ID, Count, which is why Count is dragged from index 2.
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(box->text() == "ID" || box->text() == "Probe ID" || box->text() == "Count");
    }
    report->cmdRefresh_Click();
    // The drag needs the new columns in place. When the window doesn't settle the result is null,
    // which callers test with QVERIFY.
    if (!Settled(report)) {
        return nullptr;
    }
    DragHeader(report, 2, 0);
    return report;
}

// Each line ends in a comma and CRLF, and empty cells are written as a quoted empty string, as in
// the fourth row.
const QByteArray kUnmovedCsv(
    "\"ID\",\"Probe ID\",\"Count\",\r\n\"1\",\"00123\",\"7\",\r\n\"2\",\"1-Mar\",\"0\",\r\n"
    "\"3\",\"DEC1\",\"-3\",\r\n\"4\",\"\",\"\",\r\n\"5\",\"0x1F\",\"2\",\r\n");
const QByteArray kMovedCsv(
    "\"Count\",\"ID\",\"Probe ID\",\r\n\"7\",\"1\",\"00123\",\r\n\"0\",\"2\",\"1-Mar\",\r\n"
    "\"-3\",\"3\",\"DEC1\",\r\n\"\",\"4\",\"\",\r\n\"2\",\"5\",\"0x1F\",\r\n");

}  // namespace

// Each test opens its own window on the same packed data and waits for it to settle before
// touching the header. The column numbers given to DragHeader are places as shown at that moment,
// so successive drags must count from the result of the one before.
class tst_ResultsWindowColumns : public ResultsWindowTestBase {
    Q_OBJECT

private slots:
    void dragMovesColumn();
    void exportsFollowOrderShown_data();
    void exportsFollowOrderShown();
    void copyAndPlotFollowOrderShown();
    void sortFollowsMovedColumn();
    void refreshKeepsOrder();
};

void tst_ResultsWindowColumns::dragMovesColumn() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    SETTLED(report);
    // The reference is taken before CountFirst refreshes and is read afterwards, so the test
    // relies on the grid keeping one model object across a refresh.
    const GridModel& grid = *qobject_cast<GridModel*>(report->grdResults->model());
    const QHeaderView* header = report->grdResults->horizontalHeader();
    QVERIFY(CountFirst(report));
    // A move resizes no column, so no width counts as set by hand for its field.
    QSignalSpy resized(header, &QHeaderView::sectionResized);
    // The first drag gives ID, Count, Probe ID and the second brings Count back to the front, so a
    // move in each direction is watched for resizes.
    DragHeader(report, 0, 1);
    DragHeader(report, 1, 0);
    QVERIFY(resized.isEmpty());
    QCOMPARE(Header(grid), (QStringList{"Count", "ID", "Probe ID"}));
    // Data rows count from 1 here, so row 1 is the first record and row 3 the one with DEC1.
    QCOMPARE(grid.cellText(1, 0), "7");
    QCOMPARE(grid.cellText(3, 2), "DEC1");
    // Each entry names the stored column behind a shown one: the first shown column reads stored
    // column 2, the next ones 0 and 1.
    QCOMPARE(grid.storedColumns(), (std::vector<int>{2, 0, 1}));
    // The header shows the grid's own order: nothing is left moved in the view alone.
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(header->logicalIndex(c), c);
        QCOMPARE(report->grdResults->model()->headerData(c, Qt::Horizontal).toString(),
                 Header(grid).at(c));
        // Widths go with their columns.
        QCOMPARE(header->sectionSize(c), grid.ColWidth(c) / 15);
    }
    // Dragged back, it is as it was.
    DragHeader(report, 0, 2);
    QCOMPARE(Header(grid), (QStringList{"ID", "Probe ID", "Count"}));
    // The unmoved order is held as an empty list, not as 0, 1, 2.
    QVERIFY(grid.storedColumns().empty());
    QVERIFY(prompts_->messages().isEmpty());
}

void tst_ResultsWindowColumns::exportsFollowOrderShown_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "moved.csv";
    QTest::newRow("workbook") << "moved.xlsx";
}

void tst_ResultsWindowColumns::exportsFollowOrderShown() {
    QFETCH(QString, name);
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    SETTLED(report);
    QVERIFY(CountFirst(report));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(name);
    // The answer to the save prompt has to be set before the click that asks for it.
    prompts_->AnswerSave(file);
    report->cmdExport_Click();
    SETTLED(report);
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "Export Completed");
    if (name.endsWith(".csv")) {
        QCOMPARE(ReadAll(file), kMovedCsv);
        // Moved back, every byte is as an export with no move writes it.
        DragHeader(report, 0, 2);
        const QString again = dir.filePath(QStringLiteral("back.csv"));
        prompts_->AnswerSave(again);
        report->cmdExport_Click();
        SETTLED(report);
        QCOMPARE(ReadAll(again), kUnmovedCsv);
        return;
    }
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    // Values keep their types as the columns move: 00123 and 1-Mar stay text. In the fourth record
    // the empty Count holds its place before ID, while the empty Probe ID at the end leaves no
    // cell.
    QCOMPARE(sheet.rows, QList<QStringList>({{"s:Count", "s:ID", "s:Probe ID"},
                                             {"n:7", "n:1", "s:00123"},
                                             {"n:0", "n:2", "s:1-Mar"},
                                             {"n:-3", "n:3", "s:DEC1"},
                                             {"", "n:4"},
                                             {"n:2", "n:5", "s:0x1F"}}));
}

void tst_ResultsWindowColumns::copyAndPlotFollowOrderShown() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    SETTLED(report);
    QVERIFY(CountFirst(report));
    const QAbstractItemModel* model = report->grdResults->model();
    // Model rows count from 0, unlike those of cellText, so this selects Count and ID of the first
    // two records.
    report->grdResults->selectionModel()->select(
        QItemSelection(model->index(0, 0), model->index(1, 1)), QItemSelectionModel::Select);
    // Emptying the clipboard first keeps text left from before from passing as the copy.
    QApplication::clipboard()->clear();
    report->grdResults->setFocus();
    QTest::keyClick(report->grdResults, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), "7\t1\n0\t2\n");
    // With Shift held the copy gains a line of column names, in the shown order as well.
    QTest::keyClick(report->grdResults, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), "Count\tID\n7\t1\n0\t2\n");

    // The plot reads the grid's model: its columns in the order shown, numbers with them.
    const kestrix::ModelPlotTable table(*model);
    QCOMPARE(table.columnNames(), (QStringList{"Count", "ID", "Probe ID"}));
    const std::vector<double> counts = table.numbers(0);
    QCOMPARE(counts.size(), std::size_t(5));
    QCOMPARE(counts[0], 7.0);
    QCOMPARE(counts[2], -3.0);
    // An empty cell becomes NaN and is not dropped, so the numbers stay in step with the rows.
    QVERIFY(std::isnan(counts[3]));
    QCOMPARE(table.text(4, 2), "0x1F");
}

void tst_ResultsWindowColumns::sortFollowsMovedColumn() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    SETTLED(report);
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(box->text() == "ID" || box->text() == "Probe ID" || box->text() == "Count");
    }
    // CountFirst is not used here because the sort has to be in place before the column moves.
    report->cmdRefresh_Click();
    SETTLED(report);
    const GridModel& grid = *qobject_cast<GridModel*>(report->grdResults->model());
    QHeaderView* header = report->grdResults->horizontalHeader();
    // Press and release at one point make a click, which sorts; only a drag moves the column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, SectionMiddle(header, 2));
    QCOMPARE(grid.sortColumn(), 2);
    // The IDs are read from column 0 now and from column 1 after the drag, so equal lists prove
    // that no row changed place.
    const QStringList sortedIds{grid.cellText(1, 0), grid.cellText(2, 0), grid.cellText(3, 0),
                                grid.cellText(4, 0), grid.cellText(5, 0)};
    DragHeader(report, 2, 0);
    // Still sorted on Count, now the first column; the rows stay in their order.
    QCOMPARE(grid.sortColumn(), 0);
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE((QStringList{grid.cellText(1, 1), grid.cellText(2, 1), grid.cellText(3, 1),
                          grid.cellText(4, 1), grid.cellText(5, 1)}),
             sortedIds);
    // A click on the ID header now sorts on ID.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, SectionMiddle(header, 1));
    QCOMPARE(grid.sortColumn(), 1);
    // Checking the first and last rows is enough to tell an ascending sort on ID from a descending
    // one.
    QCOMPARE((QStringList{grid.cellText(1, 1), grid.cellText(5, 1)}), (QStringList{"1", "5"}));
}

// Refresh Data keeps the order moved to; a column checked since comes at its place.
void tst_ResultsWindowColumns::refreshKeepsOrder() {
    PACKED_FIXTURE(path, "gene-names");
    ResultsWindow* report = Open(path, ClassSearch({"Every"}));
    QVERIFY(report);
    SETTLED(report);
    const GridModel& grid = *qobject_cast<GridModel*>(report->grdResults->model());
    QVERIFY(CountFirst(report));
    // This second refresh fetches the same fields again, with the order known only from the
    // earlier drag.
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(Header(grid), (QStringList{"Count", "ID", "Probe ID"}));
    QCOMPARE(grid.cellText(1, 0), "7");
    for (QCheckBox* box : report->chkFields) {
        if (box->text() == "Gene Symbol") {
            box->setChecked(true);
        }
    }
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(Header(grid), (QStringList{"Count", "ID", "Gene Symbol", "Probe ID"}));
    // The values are checked along with the headers: Gene Symbol takes column 2 and pushes Probe
    // ID, with its 00123, to column 3.
    QCOMPARE(grid.cellText(1, 2), "SEPT2");
    QCOMPARE(grid.cellText(1, 3), "00123");
}

QTEST_MAIN(tst_ResultsWindowColumns)
#include "tst_ResultsWindowColumns.moc"
