/*
 * Fills a TextTable cell by cell or row by row and compares what it returns with expected text.
 * The bulk test needs no stored copy, because the text of a cell follows from its row, column and
 * length. The edit test is one sequence on a single small table, so each step depends on the state
 * left by the one before it.
 */
#include <QTest>

#include <string>

#include "db/TextTable.h"

using kestrix::TextTable;

// Rows of text in blocks: cells must read back exactly, also across block boundaries and after
// the edits the result grid makes.
class tst_TextTable : public QObject {
    Q_OBJECT

private:
    // Text(2, 1, 4) is "1ddd": the letter comes from row + column, the leading digit from the
    // column alone. Neighbouring cells therefore differ, and a cell fetched from the wrong place
    // shows.
    static std::string Text(qsizetype row, int column, std::size_t size) {
        std::string s(size, char('a' + (row + column) % 26));
        // front() on an empty string is undefined, and size 0 does occur in the "empty cells"
        // data.
        if (!s.empty())
            s.front() = char('0' + column % 10);
        return s;
    }

private slots:
    void readsBackAcrossBlocks_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cellBytes");
        QTest::newRow("small cells, many blocks") << 7 << 20000 << 97;
        QTest::newRow("rows larger than a block") << 3 << 6 << (3 << 20);
        QTest::newRow("one column") << 1 << 1000 << 5;
        // The lengths still run from 0 to 2, since the test adds (r + c) % 3.
        QTest::newRow("empty cells") << 4 << 100 << 0;
    }
    void readsBackAcrossBlocks() {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, cellBytes);
        TextTable table(columns);
        // appendCell takes no position, so cells must arrive left to right, row by row. Null cells
        // carry text too, and both text and flag must come back.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                table.appendCell(Text(r, c, std::size_t(cellBytes + (r + c) % 3)),
                                 (r + c) % 5 == 0);
        QCOMPARE(table.rowCount(), rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (table.cell(r, c) != Text(r, c, std::size_t(cellBytes + (r + c) % 3)))
                    QFAIL(qPrintable(QStringLiteral("cell %1,%2 differs").arg(r).arg(c)));
                QCOMPARE(table.isNull(r, c), (r + c) % 5 == 0);
            }
        }
        const TextTable copy(table);
        QCOMPARE(copy.rowCount(), table.rowCount());
        QCOMPARE(copy.cell(rows - 1, columns - 1), table.cell(rows - 1, columns - 1));
    }

    void editsKeepTheOtherCells() {
        TextTable table(3);
        table.appendRow({"a", "bb", "ccc"});
        table.appendRow({"d", "ee", "fff"});
        // A row shorter than the table is filled up with nulls.
        table.appendRow({"g"});
        QVERIFY(table.isNull(2, 1));

        table.setCell(0, 1, "a much longer text");
        QCOMPARE(table.cellText(0, 0), QStringLiteral("a"));
        QCOMPARE(table.cellText(0, 1), QStringLiteral("a much longer text"));
        QCOMPARE(table.cellText(0, 2), QStringLiteral("ccc"));
        QCOMPARE(table.cellText(1, 1), QStringLiteral("ee"));

        // The former row 2 moves up to index 1.
        table.removeRow(1);
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.cellText(1, 0), QStringLiteral("g"));

        table.setColumnCount(1);
        QCOMPARE(table.columnCount(), 1);
        QCOMPARE(table.cellText(0, 0), QStringLiteral("a"));
        table.setColumnCount(2);
        QVERIFY(table.isNull(1, 1));
        QCOMPARE(table.cellText(1, 0), QStringLiteral("g"));

        table.clear();
        QCOMPARE(table.rowCount(), 0);
        QCOMPARE(table.textBytes(), 0);
    }
};

QTEST_APPLESS_MAIN(tst_TextTable)
#include "tst_TextTable.moc"
