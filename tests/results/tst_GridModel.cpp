#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "TestHelpers.h"

#include "results/GridModel.h"

using kestrix::GridModel;
using kestrix::TextTable;

namespace {

void Write(GridModel& grid, qsizetype row, int col, const QString& text) {
    QVERIFY(grid.setRow(row));
    QVERIFY(grid.setCol(col));
    grid.setText(text);
}

// A grid of a header and `rows` data rows of three columns, filled call by call.
void Fill(GridModel& grid, int rows) {
    grid.setCols(3);
    for (int c = 0; c < 3; ++c) {
        Write(grid, 0, c, QStringLiteral("H%1").arg(c));
    }
    for (int r = 1; r <= rows; ++r) {
        grid.AddItem({QStringLiteral("r%1c0").arg(r), QStringLiteral("r%1c1").arg(r),
                      QStringLiteral("r%1c2").arg(r)});
    }
}

TextTable Records(int rows, int cols) {
    TextTable table(cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            table.appendCell(QStringLiteral("n%1.%2").arg(r).arg(c).toStdString());
        }
    }
    return table;
}

}  // namespace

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
    void showResultKeepsOtherWidths();
    void nullCellsAreEmpty();
};

void tst_GridModel::designState() {
    GridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(grid.Rows(), 1);
    QCOMPARE(grid.Cols(), 2);
    QCOMPARE(GridCells(grid), QList<QStringList>({{"", ""}}));
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.columnCount(), 2);
}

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

    QVERIFY(!grid.RemoveItem(0));
    QVERIFY(!grid.RemoveItem(2));
    QCOMPARE(grid.Rows(), 2);
}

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
    QCOMPARE(grid.data(grid.index(1, 1)), QVariant("middle, longer than before"));
    QCOMPARE(grid.headerData(2, Qt::Horizontal), QVariant("Gene Symbol"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(headerChanged.count(), 1);

    QVERIFY(!grid.setRow(4));
    QVERIFY(!grid.setCol(3));
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Col(), 1);
}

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

void tst_GridModel::showResultReplacesEveryRow() {
    GridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.showResult({"A", "B", "C", "D"}, Records(500, 4));
    QCOMPARE(grid.Rows(), 501);
    QCOMPARE(grid.cellText(500, 3), "n499.3");
    QVERIFY(grid.setRow(500));

    grid.showResult({"X", "Y"}, Records(1, 2));

    QCOMPARE(GridCells(grid), QList<QStringList>({{"X", "Y"}, {"n0.0", "n0.1"}}));
    QVERIFY(grid.Row() < grid.Rows());
    QCOMPARE(grid.rowCount(), 1);
}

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
    grid.showResult({"ID", name}, Records(1, 2));
    QTEST(grid.ColWidth(1), "width");
    QCOMPARE(grid.ColWidth(0), GridModel::kDefaultColWidth);
}

void tst_GridModel::showResultKeepsOtherWidths() {
    GridModel grid;
    grid.showResult({"ID", "Function", "Name"}, Records(2, 3));
    QCOMPARE(grid.ColWidth(1), 12000);

    grid.showResult({"ID", "Score", "Name", "Extra"}, Records(2, 4));

    QCOMPARE(grid.ColWidth(1), 12000);
    QCOMPARE(grid.ColWidth(2), 10000);
    QCOMPARE(grid.ColWidth(3), GridModel::kDefaultColWidth);
}

void tst_GridModel::nullCellsAreEmpty() {
    TextTable rows(2);
    rows.appendCell("x");
    rows.appendCell({}, true);
    rows.appendCell({}, true);
    rows.appendCell("y");
    GridModel grid;
    grid.showResult({"A", "B"}, std::move(rows));
    QCOMPARE(GridCells(grid), QList<QStringList>({{"A", "B"}, {"x", ""}, {"", "y"}}));
    QCOMPARE(grid.data(grid.index(0, 1)), QVariant(QString()));
}

QTEST_GUILESS_MAIN(tst_GridModel)
#include "tst_GridModel.moc"
