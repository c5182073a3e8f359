// Cut-offs on Currency and Decimal statistics compared with the stored digits, not with the
// nearest double: kestrix-search on ../shared/fixtures/types.mdb, whose rows 2 and 3 hold the
// extremes of both types.

#include <QTest>

#include "SearchTool.h"

namespace {

// The IDs of the rows of classes IntFlag, DoubleFlag and ByteFlag (1, 2, 3, 4, 7) that pass
// `criterion`, one a line after the header.
QByteArray ids(std::initializer_list<int> list) {
    QByteArray out = "\"ID\",\r\n";
    for (const int id : list) {
        out += '"' + QByteArray::number(id) + "\",\r\n";
    }
    return out;
}

}  // namespace

class tst_ExactCutOffs : public QObject {
    Q_OBJECT

private slots:
    void criteria_data();
    void criteria();
};

void tst_ExactCutOffs::criteria_data() {
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QByteArray>("expected");
    // Each of these finds nothing, or the wrong rows, through a double: 922337203685477.5807
    // and .5806 are the same double, as are the two Decimals.
    QTest::newRow("Currency at its maximum") << "MoneyCol >= 922337203685477.5807" << ids({3});
    QTest::newRow("Currency just below it") << "MoneyCol > 922337203685477.5806" << ids({3});
    QTest::newRow("Currency equal") << "MoneyCol = 922337203685477.5807" << ids({3});
    QTest::newRow("Currency beyond it") << "MoneyCol > 922337203685477.5807" << ids({});
    QTest::newRow("Currency at its minimum") << "MoneyCol <= -922337203685477.5808" << ids({2});
    QTest::newRow("Currency just above it") << "MoneyCol < -922337203685477.5807" << ids({2});
    QTest::newRow("Currency small") << "MoneyCol >= 0.0001" << ids({1, 3, 4, 7});
    QTest::newRow("Currency small, exclusive") << "MoneyCol > 0.0001" << ids({1, 3, 7});
    QTest::newRow("Currency magnitude") << "ABS(MoneyCol) > 922337203685477.5807" << ids({2});
    QTest::newRow("Currency magnitude, inclusive")
        << "ABS(MoneyCol) >= 922337203685477.5807" << ids({2, 3});
    QTest::newRow("Decimal at its maximum")
        << "DecimalCol >= 1234567890123456789012.345678" << ids({3});
    QTest::newRow("Decimal just below it")
        << "DecimalCol > 1234567890123456789012.345677" << ids({3});
    QTest::newRow("Decimal beyond it") << "DecimalCol > 1234567890123456789012.345678" << ids({});
    QTest::newRow("Decimal magnitude")
        << "ABS(DecimalCol) >= 1234567890123456789012.345678" << ids({2, 3});
    QTest::newRow("Decimal small negative") << "DecimalCol < 0" << ids({2, 4});
    // A Double column keeps its numeric comparison.
    QTest::newRow("Double untouched") << "DoubleCol > 1" << ids({1, 3});
}

void tst_ExactCutOffs::criteria() {
    QFETCH(QString, criterion);
    QFETCH(QByteArray, expected);
    REQUIRE_SHARED("types.mdb");
    const Outcome run = RunTool({"-c", "IntFlag", "-c", "DoubleFlag", "-c", "ByteFlag", "-w",
                                 criterion, "-f", "ID", Fixture("types.mdb")});
    if (expected == ids({})) {
        QCOMPARE(run.exitCode, 1);
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.out, expected);
}

QTEST_GUILESS_MAIN(tst_ExactCutOffs)
#include "tst_ExactCutOffs.moc"
