// The grid's sort on a result that refers to the column store (typed values) and on the same
// result taken as text: the same order on every column, both ways; and the number of a cell it
// sorts numeric columns on, read from the stored value.

#include <QFile>
#include <QTest>
#include <numeric>
#include <vector>

#include "StoredNumbers.h"
#include "db/CellNumber.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "results/GridSort.h"

using namespace kestrix;

using Cells = std::vector<StoredNumbers::Cell>;
using Order = std::vector<qsizetype>;
Q_DECLARE_METATYPE(Cells)
Q_DECLARE_METATYPE(Order)

class tst_GridSort : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { SnapshotCache::instance().clear(); }
    void storedSortsAsText_data();
    void storedSortsAsText();
    void numberOfACell_data();
    void numberOfACell();
    void storedCellsSortAsText_data();
    void storedCellsSortAsText();
};

void tst_GridSort::storedSortsAsText_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("descending");
    for (const char* fixture : {"types.mdb", "edge.mdb"}) {
        QTest::addRow("%s ascending", fixture) << QString::fromLatin1(fixture) << false;
        QTest::addRow("%s descending", fixture) << QString::fromLatin1(fixture) << true;
    }
}

// A comment in the select list keeps the statement from referring to the store.
void tst_GridSort::storedSortsAsText() {
    QFETCH(QString, fixture);
    QFETCH(bool, descending);
    const QString path = QStringLiteral(KESTRIX_SHARED_DIR "/fixtures/") + fixture;
    if (!QFile::exists(path)) {
        QSKIP("the shared fixtures are not there");
    }
    Recordset stored;
    stored.Open(QStringLiteral("SELECT * FROM Results"), connectionStringFor(path));
    Recordset text;
    text.Open(QStringLiteral("SELECT * /* as text */ FROM Results"), connectionStringFor(path));
    QVERIFY(stored.Rows().refersToStore());
    QVERIFY(!text.Rows().refersToStore());
    QVERIFY(stored.RecordCount() > 2);
    for (int c = 0; c < stored.fieldCount(); ++c) {
        std::vector<qsizetype> byValue(std::size_t(stored.RecordCount()));
        std::iota(byValue.begin(), byValue.end(), 0);
        std::vector<qsizetype> byText = byValue;
        sortRows(stored.Rows(), c, stored.fieldType(c), descending, byValue);
        sortRows(text.Rows(), c, stored.fieldType(c), descending, byText);
        QVERIFY2(byValue == byText, qPrintable(stored.fieldName(c)));
    }
}

void tst_GridSort::numberOfACell_data() {
    StoredNumbers::addColumns();
    StoredNumbers::addRows();
}

// The stored value gives the very number, where the text a result shows may round it.
void tst_GridSort::numberOfACell() {
    const StoredNumbers::Row row = StoredNumbers::fetchRow();
    QCOMPARE(QByteArray::fromStdString(std::string(row.stored.cell(0, 0))), row.shown);
    const std::optional<double> read = CellNumber::of(row.stored, 0, 0);
    QVERIFY2(StoredNumbers::same(read, row.number), StoredNumbers::describe(read));
    const std::optional<double> readText = CellNumber::of(row.text, 0, 0);
    QVERIFY2(StoredNumbers::same(readText, row.numberOfText), StoredNumbers::describe(readText));
    QVERIFY(StoredNumbers::same(CellNumber::fromText(row.shown.toStdString()), row.numberOfText));
}

void tst_GridSort::storedCellsSortAsText_data() {
    using namespace StoredNumbers;
    QTest::addColumn<Cells>("cells");
    QTest::addColumn<Order>("ascending");
    QTest::addColumn<Order>("descending");
    // Values equal as text keep their order; the largest Double, whose text holds no number,
    // goes with the Nulls.
    QTest::newRow("Doubles whose text rounds")
        << Cells{real(JetType::Double, 0.1 + 0.2), real(JetType::Double, 0.3),
                 real(JetType::Double, -DBL_MAX),  null(JetType::Double),
                 real(JetType::Double, 1e-5),      real(JetType::Double, 2)}
        << Order{4, 0, 1, 5, 2, 3} << Order{5, 0, 1, 4, 2, 3};
    QTest::newRow("Singles whose text rounds")
        << Cells{real(JetType::Single, double(std::nextafter(0.1f, 1.0f))),
                 real(JetType::Single, double(0.1f)), real(JetType::Single, -2.5)}
        << Order{2, 0, 1} << Order{0, 1, 2};
    QTest::newRow("whole numbers")
        << Cells{whole(JetType::LongInteger, 7), null(JetType::LongInteger),
                 whole(JetType::LongInteger, -2147483648LL), whole(JetType::LongInteger, 7)}
        << Order{2, 0, 3, 1} << Order{0, 3, 2, 1};
    // Decimals one double cannot tell apart are ordered by their exact text.
    QTest::newRow("Decimals") << Cells{text(JetType::Decimal, "12345678901234567890.2"),
                                       text(JetType::Decimal, "12345678901234567890.1"),
                                       null(JetType::Decimal), text(JetType::Decimal, "-1")}
                              << Order{3, 1, 0, 2} << Order{0, 1, 3, 2};
    QTest::newRow("Currency") << Cells{text(JetType::Currency, "18.5"),
                                       text(JetType::Currency, "-0.0001"),
                                       text(JetType::Currency, "18.5")}
                              << Order{1, 0, 2} << Order{0, 2, 1};
    QTest::newRow("Yes/No") << Cells{whole(JetType::Boolean, 0), whole(JetType::Boolean, -1),
                                     whole(JetType::Boolean, 0)}
                            << Order{1, 0, 2} << Order{0, 2, 1};
}

// The same cells stored and as text sort alike, without the shared fixtures.
void tst_GridSort::storedCellsSortAsText() {
    QFETCH(Cells, cells);
    QFETCH(Order, ascending);
    QFETCH(Order, descending);
    const TextTable stored = StoredNumbers::storedTable(cells);
    const TextTable text = StoredNumbers::textTable(stored);
    QVERIFY(stored.refersToStore());
    for (const bool down : {false, true}) {
        Order byValue(cells.size());
        std::iota(byValue.begin(), byValue.end(), 0);
        Order byText = byValue;
        sortRows(stored, 0, cells.front().type, down, byValue);
        sortRows(text, 0, cells.front().type, down, byText);
        QCOMPARE(byValue, down ? descending : ascending);
        QCOMPARE(byText, byValue);
    }
}

QTEST_GUILESS_MAIN(tst_GridSort)
#include "tst_GridSort.moc"
