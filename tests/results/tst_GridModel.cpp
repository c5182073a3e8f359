/*
 * Drives a GridModel through its two faces at once: grid calls, which count the header as row 0,
 * and Qt model calls, where data starts at row 0. Grids are filled cell by cell, from generated
 * records, or from a small typed table with Nulls and ties. The tests then sort, move, resize and
 * edit them, and compare what is shown with what is stored. Many attach a QAbstractItemModelTester
 * before the changes, so wrong model signals fail the test as well as wrong cells.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "GridCells.h"
#include "TestHelpers.h"

#include "plot/PlotTable.h"
#include "results/GridModel.h"

using kestrix::GridModel;
using kestrix::JetType;
using kestrix::TextTable;

namespace {

// Writes through the current cell: setRow and setCol choose it, then setText fills it, so the grid
// is left standing on that cell. A failed QVERIFY returns from this helper only; the calling test
// is marked failed but runs on.
void Write(GridModel& grid, qsizetype row, int col, const QString& text) {
    QVERIFY(grid.setRow(row));
    QVERIFY(grid.setCol(col));
    grid.setText(text);
}

// A grid of a header and `rows` data rows of three columns, filled call by call.
void Fill(GridModel& grid, int rows) {
    // The column count has to come first: a new grid has two columns, so writing header cell 2
    // would be refused.
    grid.setCols(3);
    for (int c = 0; c < 3; ++c) {
        Write(grid, 0, c, QStringLiteral("H%1").arg(c));
    }
    for (int r = 1; r <= rows; ++r) {
        grid.AddItem({QStringLiteral("r%1c0").arg(r), QStringLiteral("r%1c1").arg(r),
                      QStringLiteral("r%1c2").arg(r)});
    }
}

// Cells are appended row by row, and the text tells where a cell came from: "n499.3" is row 499,
// column 3, both counted from 0.
TextTable Records(int rows, int cols) {
    TextTable table(cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            table.appendCell(QStringLiteral("n%1.%2").arg(r).arg(c).toStdString());
        }
    }
    return table;
}

// Typed columns with Nulls and mixed case; "~" stands for Null.
const QStringList kTypedHeader{"ID", "Sym", "Count", "Score", "Price", "When", "Flag"};
// One type per header entry, in the same order. The texts in the rows below are compared by these
// types when a column is sorted.
const std::vector<JetType> kTypes{JetType::LongInteger, JetType::Text,     JetType::LongInteger,
                                  JetType::Double,      JetType::Currency, JetType::DateTime,
                                  JetType::Boolean};
// IDs rise from 1 to 6 in the given order, so a list of IDs reads as a permutation of it. Ties are
// built in, such as 9 twice in Count and 2.5 twice in Score, and row 3 is Null in every column but
// ID.
const QList<QStringList> kTypedRows{
    {"1", "beta", "10", "2.5", "18.5", "2003-01-31", "True"},
    {"2", "Alpha", "9", "-1E-05", "-0.0001", "14:05:09", "False"},
    {"3", "~", "~", "~", "~", "~", "~"},
    {"4", "alpha", "100", "1.23456789012346E+15", "100", "1899-12-29 12:00:00", "True"},
    {"5", "Beta", "9", "3", "18.5001", "2003-01-31 14:05:09", "False"},
    {"6", "gamma", "-3", "2.5", "2", "0100-01-01", "True"},
};

// The caller owns the grid, through the parent or, with a null parent, through a unique_ptr.
GridModel* TypedGrid(QObject* parent) {
    TextTable table(int(kTypedHeader.size()));
    for (const QStringList& row : kTypedRows) {
        for (const QString& cell : row) {
            // The second argument marks the cell as Null. The text is empty too, so "~" itself
            // never reaches the table.
            table.appendCell(cell == "~" ? std::string() : cell.toStdString(), cell == "~");
        }
    }
    auto* grid = new GridModel(parent);
    grid->showResult(kTypedHeader, std::move(table), kTypes);
    return grid;
}

// The IDs in the order shown.
QStringList Ids(const GridModel& grid) {
    QStringList ids;
    // Starts at 1 to skip the header row. Column 0 is the first one shown, so this gives IDs only
    // while the ID column has not been moved.
    for (qsizetype r = 1; r < grid.Rows(); ++r) {
        ids << grid.cellText(r, 0);
    }
    return ids;
}

}  // namespace

// Runs with one fresh grid or more per test; no state passes from one slot to the next.
class tst_GridModel : public QObject {
    Q_OBJECT

private slots:
    void designState();
    void setColsKeepsRowsAndCutsCells_data();
    void setColsKeepsRowsAndCutsCells();
    void removeItemMovesRowsUp();
    void addItemPadsShortRows();
    void currentCellAddressesHeaderAndData();
    void colWidths();
    void showResultReplacesEveryRow();
    void showResultFixedWidths_data();
    void showResultFixedWidths();
    void widthsFollowFields();
    void nullCellsAreEmpty();
    void sortByType_data();
    void sortByType();
    void sortStartsFromOrderShown();
    void gridOperationsFollowOrderShown();
    void alignmentByType();
    void movedColumnsFollowEverywhere();
    void movedOrderKeptByName();
    void resultShownAgain();
    void changedGridNotShownAgain_data();
    void changedGridNotShownAgain();
    void sharedRowsStayAsTaken();
};

// A new grid has a header row and two columns of empty text. Rows() counts that header, so it is 1
// while the Qt rowCount() is 0.
void tst_GridModel::designState() {
    GridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(grid.Rows(), 1);
    QCOMPARE(grid.Cols(), 2);
    QCOMPARE(GridCells(grid), QList<QStringList>({{"", ""}}));
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.columnCount(), 2);
}

// The grid starts with three columns. Fewer columns cut the cells at the right, more add empty
// ones, and a count of 0 is raised to 1 so that a column remains.
void tst_GridModel::setColsKeepsRowsAndCutsCells_data() {
    QTest::addColumn<int>("cols");
    QTest::addColumn<QList<QStringList>>("cells");

    QTest::newRow("fewer") << 1 << QList<QStringList>{{"H0"}, {"r1c0"}, {"r2c0"}};
    QTest::newRow("more") << 4
                          << QList<QStringList>{{"H0", "H1", "H2", ""},
                                                {"r1c0", "r1c1", "r1c2", ""},
                                                {"r2c0", "r2c1", "r2c2", ""}};
    QTest::newRow("zero is one") << 0 << QList<QStringList>{{"H0"}, {"r1c0"}, {"r2c0"}};
}

void tst_GridModel::setColsKeepsRowsAndCutsCells() {
    GridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Fill(grid, 2);
    // Puts the current cell in the last column before the grid shrinks. When one column is left,
    // the grid has to pull the current column back into range.
    QVERIFY(grid.setCol(2));
    QFETCH(int, cols);

    grid.setCols(cols);

    QTEST(GridCells(grid), "cells");
    QVERIFY(grid.Col() < grid.Cols());
    QCOMPARE(grid.headerData(0, Qt::Horizontal), QVariant("H0"));
}

void tst_GridModel::removeItemMovesRowsUp() {
    GridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Fill(grid, 2);

    QVERIFY(grid.RemoveItem(1));
    QCOMPARE(GridCells(grid), QList<QStringList>({{"H0", "H1", "H2"}, {"r2c0", "r2c1", "r2c2"}}));

    // Row 0 is the header and cannot be removed. Row 2 existed before the first removal, but now
    // Rows() is 2 and the last row is 1.
    QVERIFY(!grid.RemoveItem(0));
    QVERIFY(!grid.RemoveItem(2));
    QCOMPARE(grid.Rows(), 2);
}

// The row's length need not match the three columns: a short one is filled up with empty cells,
// and a fourth cell is dropped.
void tst_GridModel::addItemPadsShortRows() {
    GridModel grid;
    Fill(grid, 0);
    grid.AddItem({"only"});
    grid.AddItem({"a", "b", "c", "dropped"});
    QCOMPARE(GridCells(grid),
             QList<QStringList>({{"H0", "H1", "H2"}, {"only", "", ""}, {"a", "b", "c"}}));
}

void tst_GridModel::currentCellAddressesHeaderAndData() {
    GridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Fill(grid, 3);
    // The spies are created after Fill, so they count only the two writes that follow.
    QSignalSpy changed(&grid, &GridModel::dataChanged);
    QSignalSpy headerChanged(&grid, &GridModel::headerDataChanged);

    Write(grid, 2, 1, "middle, longer than before");
    Write(grid, 0, 2, "Gene Symbol");

    QCOMPARE(grid.Text(), "Gene Symbol");
    QVERIFY(grid.setRow(2));
    QVERIFY(grid.setCol(1));
    QCOMPARE(grid.Text(), "middle, longer than before");
    // Neighbours of a rewritten cell keep their text.
    QCOMPARE(GridCells(grid)[3], QStringList({"r3c0", "r3c1", "r3c2"}));
    // Grid row 2 is model row 1, since the model leaves the header to headerData.
    QCOMPARE(grid.data(grid.index(1, 1)), QVariant("middle, longer than before"));
    QCOMPARE(grid.headerData(2, Qt::Horizontal), QVariant("Gene Symbol"));
    // A data cell and a header cell are announced by different signals, so the two writes give one
    // of each.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(headerChanged.count(), 1);

    // The grid has rows 0 to 3 and columns 0 to 2, so both moves are refused. A refused move must
    // leave the current cell where it was, at row 2, column 1.
    QVERIFY(!grid.setRow(4));
    QVERIFY(!grid.setCol(3));
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Col(), 1);
}

// The spy is in place before setCols, so the count of 1 also shows that changing the column count
// does not emit colWidthChanged. The signal's first argument is the column.
void tst_GridModel::colWidths() {
    GridModel grid;
    QSignalSpy widthChanged(&grid, &GridModel::colWidthChanged);
    grid.setCols(3);
    grid.setColWidth(1, 4500);

    QCOMPARE(grid.ColWidth(0), GridModel::kDefaultColWidth);
    QCOMPARE(grid.ColWidth(1), 4500);
    QCOMPARE(widthChanged.count(), 1);
    QCOMPARE(widthChanged.first().first().toInt(), 1);

    // A removed column's width goes with it.
    grid.setCols(1);
    grid.setCols(3);
    QCOMPARE(grid.ColWidth(1), GridModel::kDefaultColWidth);
}

// Goes from 500 records in four columns to one record in two, so leftovers of the larger result
// would show.
void tst_GridModel::showResultReplacesEveryRow() {
    GridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.showResult({"A", "B", "C", "D"}, Records(500, 4));
    QCOMPARE(grid.Rows(), 501);
    QCOMPARE(grid.cellText(500, 3), "n499.3");
    // The current row is set to the last one, which the next result does not have; the grid must
    // bring it back within range.
    QVERIFY(grid.setRow(500));

    grid.showResult({"X", "Y"}, Records(1, 2));

    QCOMPARE(GridCells(grid), QList<QStringList>({{"X", "Y"}, {"n0.0", "n0.1"}}));
    QVERIFY(grid.Row() < grid.Rows());
    QCOMPARE(grid.rowCount(), 1);
}

// The rule is a case-sensitive prefix: "Func" gives 12000 and "Name" gives 10000. "GeneName" holds
// the word but not at its start, and "Fun" is too short, so both keep the default.
void tst_GridModel::showResultFixedWidths_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");

    const int unset = GridModel::kDefaultColWidth;
    QTest::newRow("FunctionName") << "FunctionName" << 12000;
    QTest::newRow("Func exactly") << "Func" << 12000;
    QTest::newRow("func_lower") << "func_lower" << unset;
    QTest::newRow("FUNCTION") << "FUNCTION" << unset;
    QTest::newRow("Name exactly") << "Name" << 10000;
    QTest::newRow("Names") << "Names" << 10000;
    QTest::newRow("GeneName") << "GeneName" << unset;
    QTest::newRow("name") << "name" << unset;
    QTest::newRow("Fun") << "Fun" << unset;
}

void tst_GridModel::showResultFixedWidths() {
    QFETCH(QString, name);
    GridModel grid;
    // The column under test stands second. The "ID" beside it must keep the default, so a width
    // meant for one column does not spill over.
    grid.showResult({"ID", name}, Records(1, 2));
    QTEST(grid.ColWidth(1), "width");
    QCOMPARE(grid.ColWidth(0), GridModel::kDefaultColWidth);
}

// Widths set by hand go with their field to later results; every other width is set afresh:
// fixed for Func and Name, open (for the view to fit) otherwise.
void tst_GridModel::widthsFollowFields() {
    GridModel grid;
    grid.showResult({"ID", "Function", "Score", "Name"}, Records(2, 4));
    QCOMPARE(QList<bool>({grid.widthIsOpen(0), grid.widthIsOpen(1), grid.widthIsOpen(2),
                          grid.widthIsOpen(3)}),
             QList<bool>({true, false, true, false}));
    // Two ways to set a width are mixed here. Score and Name are set by hand; ID is set with the
    // plain call, which closes its width for now but is not remembered for the next result.
    grid.setColWidthByHand(2, 3000);
    grid.setColWidthByHand(3, 1500);
    grid.setColWidth(0, 900);
    QVERIFY(!grid.widthIsOpen(0));

    // The fields come back in another order with a new one among them. Score brings 3000 to column
    // 0 and Name brings 1500 to column 4, ahead of its 10000, while ID forgets its 900 and is open
    // again.
    grid.showResult({"Score", "ID", "Function", "Extra", "Name"}, Records(2, 5));

    QCOMPARE(grid.ColWidth(0), 3000);
    QCOMPARE(grid.ColWidth(1), GridModel::kDefaultColWidth);
    QCOMPARE(grid.ColWidth(2), 12000);
    QCOMPARE(grid.ColWidth(3), GridModel::kDefaultColWidth);
    QCOMPARE(grid.ColWidth(4), 1500);
    QCOMPARE(QList<bool>({grid.widthIsOpen(0), grid.widthIsOpen(1), grid.widthIsOpen(2),
                          grid.widthIsOpen(3), grid.widthIsOpen(4)}),
             QList<bool>({false, true, false, true, false}));
    // Only Function has the fixed width: Name's was set by hand.
    QCOMPARE(QList<bool>({grid.widthIsFixed(0), grid.widthIsFixed(1), grid.widthIsFixed(2),
                          grid.widthIsFixed(3), grid.widthIsFixed(4)}),
             QList<bool>({false, false, true, false, false}));
    // The same number is set again, yet the width no longer counts as fixed: the state records how
    // the width came about, not its value.
    grid.setColWidth(2, 12000);
    QVERIFY(!grid.widthIsFixed(2));
}

// Nulls stand in both columns, one of them at the start of a row, so a skipped Null would shift
// the later cells.
void tst_GridModel::nullCellsAreEmpty() {
    TextTable rows(2);
    rows.appendCell("x");
    rows.appendCell({}, true);
    rows.appendCell({}, true);
    rows.appendCell("y");
    GridModel grid;
    grid.showResult({"A", "B"}, std::move(rows));
    QCOMPARE(GridCells(grid), QList<QStringList>({{"A", "B"}, {"x", ""}, {"", "y"}}));
    // The model answers with an empty string for a Null, not with an invalid QVariant.
    QCOMPARE(grid.data(grid.index(0, 1)), QVariant(QString()));
}

void tst_GridModel::sortByType_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::addColumn<QStringList>("descending");

    // Ties keep the order shown (here the search's) in both directions; Nulls stay last.
    QTest::newRow("text, case ignored") << 1 << QStringList{"2", "4", "1", "5", "6", "3"}
                                        << QStringList{"6", "1", "5", "2", "4", "3"};
    // As text, "10" and "100" would come before "9". As numbers the order is -3, 9, 9, 10, 100,
    // and the tie leaves ID 2 before ID 5.
    QTest::newRow("long integer as numbers") << 2 << QStringList{"6", "2", "5", "1", "4", "3"}
                                             << QStringList{"4", "1", "2", "5", "6", "3"};
    // The values hold exponents: -1E-05 is just below zero and goes first, and
    // 1.23456789012346E+15 goes last, where a text sort would put it before 2.5.
    QTest::newRow("double as numbers") << 3 << QStringList{"2", "1", "6", "5", "4", "3"}
                                       << QStringList{"4", "5", "1", "6", "2", "3"};
    // 18.5 and 18.5001 differ in the fourth decimal place, the finest that the Currency type
    // holds, and must not be taken as a tie.
    QTest::newRow("currency exactly") << 4 << QStringList{"2", "6", "1", "5", "4", "3"}
                                      << QStringList{"4", "5", "1", "6", "2", "3"};
    // A bare time counts as that time on 1899-12-30. So 14:05:09 falls after noon on 1899-12-29
    // and before the dates in 2003.
    QTest::newRow("dates, times on 1899-12-30") << 5 << QStringList{"6", "4", "2", "1", "5", "3"}
                                                << QStringList{"5", "1", "2", "4", "6", "3"};
    // Jet stores True as -1 and False as 0, so the True rows 1, 4 and 6 come first when ascending.
    QTest::newRow("yes/no as Jet holds it") << 6 << QStringList{"1", "4", "6", "2", "5", "3"}
                                            << QStringList{"2", "5", "1", "4", "6", "3"};
}

void tst_GridModel::sortByType() {
    QFETCH(int, column);
    // The test object is the parent, so the grid is still freed if a failed comparison leaves the
    // test before the delete.
    GridModel* grid = TypedGrid(this);
    QAbstractItemModelTester tester(grid, QAbstractItemModelTester::FailureReportingMode::QtTest);

    grid->sort(column, Qt::AscendingOrder);
    QTEST(Ids(*grid), "ascending");
    QCOMPARE(grid->sortColumn(), column);

    // Goes back to the search's order first, so that the descending sort is judged from there and
    // not from the ascending order just shown.
    grid->sort(-1);
    grid->sort(column, Qt::DescendingOrder);
    QTEST(Ids(*grid), "descending");
    QCOMPARE(grid->sortOrder(), Qt::DescendingOrder);
    delete grid;
}

// A sort starts from the order shown, so ties keep the order of the sort before; -1 and a new
// result bring back the search's order.
void tst_GridModel::sortStartsFromOrderShown() {
    GridModel* grid = TypedGrid(this);
    // The Flag sort gives 1, 4, 6, 2, 5, 3. The Sym sort then finds 4 ahead of 2 and keeps them
    // so, giving 4, 2; sorted straight from the search's order they would be 2, 4.
    grid->sort(6, Qt::AscendingOrder);
    grid->sort(1, Qt::AscendingOrder);
    QCOMPARE(Ids(*grid), QStringList({"4", "2", "1", "5", "6", "3"}));

    grid->sort(-1);
    QCOMPARE(Ids(*grid), QStringList({"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(grid->sortColumn(), -1);

    // Leaves a sort active on column 3, which the next result does not have. The new rows must
    // appear as appended, "z" before "a", with the sort gone.
    grid->sort(3, Qt::DescendingOrder);
    TextTable again(1);
    again.appendCell("z");
    again.appendCell("a");
    grid->showResult({"ID"}, std::move(again));
    QCOMPARE(Ids(*grid), QStringList({"z", "a"}));
    QCOMPARE(grid->sortColumn(), -1);
    delete grid;
}

void tst_GridModel::gridOperationsFollowOrderShown() {
    GridModel* grid = TypedGrid(this);
    QAbstractItemModelTester tester(grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Model row 4 holds ID 5. A persistent index follows its record, so it moves to row 3 with the
    // sort and to row 2 once a row above it is removed.
    const QPersistentModelIndex five = grid->index(4, 1);
    grid->sort(2, Qt::DescendingOrder);  // 4, 1, 2, 5, 6, 3

    QCOMPARE(five.row(), 3);
    QCOMPARE(five.data().toString(), "Beta");
    // Grid row 2 is the second data row shown, which is ID 1 after the sort. It would be ID 2 if
    // the stored order were used.
    QVERIFY(grid->setRow(2));
    QVERIFY(grid->setCol(1));
    QCOMPARE(grid->Text(), "beta");
    grid->setText("BETA");
    // The same cell read in two ways: cellText counts the header row, shownCell starts at the
    // first data row.
    QCOMPARE(grid->cellText(2, 1), "BETA");
    QCOMPARE(grid->shownCell(1, 1), "BETA");

    // Removes ID 4, the first row shown. The added row then goes to the end and is not sorted into
    // place, although its Count is missing.
    QVERIFY(grid->RemoveItem(1));
    grid->AddItem({"7", "delta"});
    QCOMPARE(Ids(*grid), QStringList({"1", "2", "5", "6", "3", "7"}));
    QCOMPARE(five.row(), 2);

    // The export sees the rows as shown, and the chosen ones in the order given.
    const kestrix::ResultRows shown = grid->shownRows();
    QCOMPARE(shown.rowCount(), 6);
    QCOMPARE(shown.cell(0, 1), "BETA");
    QVERIFY(shown.isNull(4, 1));
    QCOMPARE(shown.type(3), JetType::Double);
    // The chosen numbers are rows as shown, counted from 0. They are first turned into stored
    // rows, which rowsOf then reads; {5, 2} gives IDs 7 and 5 in that order, not sorted.
    const std::vector<qsizetype> stored = grid->storedRows({5, 2});
    const kestrix::ResultRows chosen = grid->rowsOf(stored);
    QCOMPARE(chosen.rowCount(), 2);
    QCOMPARE(chosen.cell(0, 0), "7");
    QCOMPARE(chosen.cell(1, 0), "5");
    delete grid;
}

void tst_GridModel::alignmentByType() {
    GridModel* grid = TypedGrid(this);
    const auto alignment = [grid](int column) {
        return Qt::Alignment(grid->data(grid->index(0, column), Qt::TextAlignmentRole).toInt());
    };
    for (int c = 0; c < grid->Cols(); ++c) {
        // Long integer, double and currency columns align right. Text, dates and yes/no align
        // left, although the last two sort by number. The mask drops the vertical part of the
        // alignment.
        const bool number = c == 0 || c == 2 || c == 3 || c == 4;
        QCOMPARE(alignment(c) & Qt::AlignHorizontal_Mask, number ? Qt::AlignRight : Qt::AlignLeft);
    }
    // A grid filled without types shows text.
    GridModel plain;
    Fill(plain, 1);
    QCOMPARE(Qt::Alignment(plain.data(plain.index(0, 0), Qt::TextAlignmentRole).toInt()) &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);
    delete grid;
}

// A moved column takes its cells, header, type and width along; the grid operations, the export
// rows and the Qt model read the order shown; setCols shows the stored order again.
void tst_GridModel::movedColumnsFollowEverywhere() {
    std::unique_ptr<GridModel> grid(TypedGrid(nullptr));
    QAbstractItemModelTester tester(grid.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Gives Count a width of its own before the move, to see that the width follows the column and
    // does not stay at position 2.
    grid->setColWidth(2, 3000);
    QSignalSpy moved(grid.get(), &QAbstractItemModel::columnsMoved);
    // The seven columns are numbered 0 to 6, so 7 is refused, and the single signal counted below
    // shows that the refusal emits none.
    QVERIFY(!grid->moveColumn(2, 7));
    QVERIFY(grid->moveColumn(2, 0));  // Count first
    QCOMPARE(moved.size(), 1);
    QCOMPARE(grid->headerCells(),
             (QStringList{"Count", "ID", "Sym", "Score", "Price", "When", "Flag"}));
    QCOMPARE(grid->columnType(0), JetType::LongInteger);
    QCOMPARE(grid->columnType(1), JetType::LongInteger);
    QCOMPARE(grid->columnType(2), JetType::Text);
    QCOMPARE(grid->ColWidth(0), 3000);
    QCOMPARE(grid->cellText(1, 0), "10");
    // Model row 3 is ID 4, whose Count is 100. The number role must look up the moved column just
    // as the text does.
    QCOMPARE(grid->data(grid->index(3, 0), kestrix::kCellNumberRole).toDouble(), 100.0);
    QVERIFY(grid->moveColumn(1, 6));  // ID last
    // The list is read by shown position and gives the stored column there: position 0 shows
    // stored column 2, Count, and position 6 shows stored column 0, ID.
    QCOMPARE(grid->storedColumns(), (std::vector<int>{2, 1, 3, 4, 5, 6, 0}));

    // The export rows: header, types and cells in the order shown.
    const kestrix::ResultRows rows = grid->shownRows();
    QCOMPARE(rows.columnCount(), 7);
    QCOMPARE(rows.header().first(), "Count");
    QCOMPARE(rows.type(1), JetType::Text);
    QCOMPARE(rows.cell(0, 6), "1");
    QCOMPARE(rows.cell(1, 1), "Alpha");
    // Row 2 is ID 3. The Null mark has to follow the moved column as well, or an empty Count would
    // be exported as a value.
    QVERIFY(rows.isNull(2, 0));
    QCOMPARE(*rows.number(3, 0), 100.0);

    // Grid operations address the columns shown.
    grid->AddItem({"c", "s", "sc", "p", "w", "f", "7"});
    // The new row's cells are given in shown order, so "c" lands under Count, and "7" under ID
    // even though ID is stored first.
    QCOMPARE(grid->cellText(grid->Rows() - 1, 0), "c");
    QCOMPARE(grid->cellText(grid->Rows() - 1, 6), "7");
    Write(*grid, 1, 6, "99");
    QCOMPARE(grid->cellText(1, 6), "99");
    // dataRows() is the stored table: shown column 6 is stored column 0, so the 99 written above
    // turns up there.
    QCOMPARE(grid->dataRows().cellText(0, 0), "99");

    // The sort compares the column's own values.
    grid->sort(0, Qt::DescendingOrder);
    // The largest Count, 100, comes first, and the ID in the last column shows that whole rows
    // moved.
    QCOMPARE(grid->cellText(1, 0), "100");
    QCOMPARE(grid->cellText(1, 6), "4");

    // Changing the column count ends the moved order, and an empty storedColumns() stands for
    // that. The row order stays sorted, so ID 4 is still first, and Count keeps its width at its
    // stored place 2.
    grid->setCols(8);
    QCOMPARE(grid->headerCells().first(), "ID");
    QCOMPARE(grid->cellText(1, 0), "4");
    QVERIFY(grid->storedColumns().empty());
    QCOMPARE(grid->ColWidth(2), 3000);
}

// A later result shows the columns moved before in their moved order, at the places such
// columns take in it; a column new to it stays at its own place.
void tst_GridModel::movedOrderKeptByName() {
    GridModel grid;
    grid.showResult({"A", "B", "C"}, Records(2, 3));
    QVERIFY(grid.moveColumn(2, 0));  // C A B
    grid.showResult({"A", "B", "C"}, Records(2, 3));
    QCOMPARE(grid.headerCells(), (QStringList{"C", "A", "B"}));
    QCOMPARE(grid.cellText(1, 0), "n0.2");
    // A and C were in the moved order C, A, and they take places 0 and 2 of this result. So C goes
    // to 0 and A to 2, while the new N stays at 1.
    grid.showResult({"A", "N", "C"}, Records(2, 3));
    QCOMPARE(grid.headerCells(), (QStringList{"C", "N", "A"}));
    // The cells follow the headers: A is stored at 0 but shown at 2, so its first cell reads
    // "n0.0".
    QCOMPARE(grid.cellText(1, 2), "n0.0");
    QCOMPARE(grid.cellText(2, 1), "n1.1");
    // No move yet: a result shows as it comes.
    GridModel fresh;
    fresh.showResult({"A", "B", "C"}, Records(1, 3));
    QVERIFY(fresh.storedColumns().empty());
    // Moving a column onto itself succeeds but leaves no order behind, so the list stays empty.
    QVERIFY(fresh.moveColumn(1, 1));
    QVERIFY(fresh.storedColumns().empty());
}

// A result shown again is shown as it was given: the search's order and no sort, the columns
// in their moved order, widths set by hand kept and the others as a new result has them.
void tst_GridModel::resultShownAgain() {
    std::unique_ptr<GridModel> grid(TypedGrid(nullptr));
    QAbstractItemModelTester tester(grid.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The yardstick: it gets the same column move and the same width by hand, and later a plain
    // showResult in place of showResultAgain. The two grids must then agree.
    std::unique_ptr<GridModel> fresh(TypedGrid(nullptr));
    QVERIFY(grid->holdsResultAsGiven());
    QVERIFY(grid->moveColumn(3, 0));  // Score first
    QVERIFY(fresh->moveColumn(3, 0));
    grid->setColWidthByHand(1, 2345);  // ID
    fresh->setColWidthByHand(1, 2345);
    // A width set with the plain call must not survive. fresh is not given one, so a leftover 999
    // would show in the comparison of widths.
    grid->setColWidth(2, 999);  // Sym, not by hand
    grid->sort(2, Qt::DescendingOrder);
    QVERIFY(grid->setRow(4));
    // Moves, widths, sorting and the current row change only the view, so the rows still count as
    // the result given.
    QVERIFY(grid->holdsResultAsGiven());
    // Created after the sort, so it counts just the reset of showResultAgain, which must be a
    // single one.
    QSignalSpy reset(grid.get(), &QAbstractItemModel::modelReset);

    QVERIFY(grid->showResultAgain());
    QCOMPARE(reset.size(), 1);
    const std::unique_ptr<GridModel> given(TypedGrid(nullptr));
    fresh->showResult(kTypedHeader, given->dataRows(), kTypes);
    QCOMPARE(GridCells(*grid), GridCells(*fresh));
    QCOMPARE(grid->headerCells().first(), "Score");
    QCOMPARE(grid->sortColumn(), -1);
    QCOMPARE(grid->cellText(0, 1), "ID");
    // ID stands at column 1 after Score was moved to the front. Its values must again run 1 to 6,
    // which is the search's order.
    for (qsizetype r = 1; r < grid->Rows(); ++r) {
        QCOMPARE(grid->cellText(r, 1), QString::number(r));
    }
    QCOMPARE(grid->storedColumns(), fresh->storedColumns());
    // The current row stays at 4 through the reset; it is a position and not tied to the record
    // that was there.
    QCOMPARE(grid->Row(), 4);
    for (int c = 0; c < grid->Cols(); ++c) {
        QCOMPARE(grid->ColWidth(c), fresh->ColWidth(c));
        QCOMPARE(grid->widthIsOpen(c), fresh->widthIsOpen(c));
        QCOMPARE(grid->columnType(c), fresh->columnType(c));
    }
    QCOMPARE(grid->ColWidth(1), 2345);
    QVERIFY(grid->widthIsOpen(2));
    QVERIFY(grid->holdsResultAsGiven());
}

// Rows or header cells changed through the grid's operations are no result as given.
void tst_GridModel::changedGridNotShownAgain_data() {
    // A row carries just the name of a change; the test turns that name into the grid call.
    QTest::addColumn<QString>("change");
    QTest::newRow("cell set") << "cell";
    QTest::newRow("header cell set") << "header";
    QTest::newRow("row added") << "add";
    QTest::newRow("row removed") << "remove";
    QTest::newRow("columns changed") << "columns";
    QTest::newRow("rows released") << "release";
}

void tst_GridModel::changedGridNotShownAgain() {
    QFETCH(QString, change);
    std::unique_ptr<GridModel> grid(TypedGrid(nullptr));
    if (change == "cell" || change == "header") {
        // Row 2 is a data row and row 0 the header. Either write is enough to end the state of a
        // result as given.
        Write(*grid, change == "cell" ? 2 : 0, 1, "changed");
    } else if (change == "add") {
        grid->AddItem({"7"});
    } else if (change == "remove") {
        QVERIFY(grid->RemoveItem(1));
    } else if (change == "columns") {
        grid->setCols(3);
    } else {
        // The remaining name, "release", takes the stored rows out of the grid, so there is
        // nothing left to show again.
        grid->releaseDataRows();
    }
    // Taken after the change, so that it can be shown that a refused showResultAgain leaves the
    // grid's cells alone.
    const QList<QStringList> changed = GridCells(*grid);
    QVERIFY(!grid->holdsResultAsGiven());
    QVERIFY(!grid->showResultAgain());
    QCOMPARE(GridCells(*grid), changed);
    // A new result is one as given again.
    grid->showResult({"A", "B"}, Records(2, 2));
    QVERIFY(grid->holdsResultAsGiven());
}

// Rows taken to be read elsewhere stay as they were while the grid changes.
void tst_GridModel::sharedRowsStayAsTaken() {
    std::unique_ptr<GridModel> grid(TypedGrid(nullptr));
    const std::shared_ptr<const TextTable> taken = grid->sharedDataRows();
    // The same address shows that taking the rows makes no copy. The copy is put off until the
    // grid is first changed while someone else holds them.
    QCOMPARE(taken.get(), &grid->dataRows());
    Write(*grid, 1, 1, "changed");
    grid->AddItem({"7", "delta"});
    QVERIFY(grid->RemoveItem(2));
    QCOMPARE(grid->cellText(1, 1), "changed");
    // Six rows plus one added and one removed, with the header counted, give 7. The table taken
    // earlier still has its six.
    QCOMPARE(grid->Rows(), 7);
    QCOMPARE(taken->rowCount(), 6);
    QCOMPARE(taken->cellText(0, 1), "beta");
    // This is the row that RemoveItem(2) took out of the grid, still present in the table taken.
    QCOMPARE(taken->cellText(1, 1), "Alpha");
    // Not taken, the rows are changed where they are.
    const TextTable* before = &grid->dataRows();
    // The earlier changes gave the grid a table of its own, which taken does not share. This write
    // needs no copy, so the address stays the same.
    Write(*grid, 1, 1, "again");
    QCOMPARE(&grid->dataRows(), before);
}

// Creates a QCoreApplication without a GUI, which is enough because the model is tested with no
// view attached.
QTEST_GUILESS_MAIN(tst_GridModel)
#include "tst_GridModel.moc"
