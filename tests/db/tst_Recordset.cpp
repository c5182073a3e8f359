// Recordset over the shared fixtures: every statement shape the program sends, Jet's
// comparisons, Null, navigation and the rows handed over. tst_RecordsetSafety holds the
// refused statements, the file left untouched, the snapshot's reuse and the errors.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "RecordsetTesting.h"
#include "SharedFiles.h"
#include "TestHelpers.h"

#include "db/Collations.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/Snapshot.h"
#include "db/SnapshotCache.h"

using namespace kestrix;
using namespace recordset;

namespace {

// Opens the program's SELECT statements on fixture databases and checks the rows, their order, the
// field names and the errors that come back. Column() is the reader many of the tests share: it
// goes to the first row, walks the whole result and returns one field as text. It leaves the
// recordset after its last row, so a test that then reads a current row has to call MoveFirst()
// again. The data-driven tests take a file name and a statement, or a statement alone, and one
// function opens and checks them all.
QStringList Column(Recordset& rs, int index) {
    QStringList out;
    if (rs.RecordCount() > 0) {
        rs.MoveFirst();
    }
    // The count is read once, before the walk. The last MoveNext() steps off the final row, which
    // is allowed; one more would fail, so the loop must not run past the count.
    for (qsizetype r = rs.RecordCount(); r > 0; --r) {
        // A Null and an empty text both give an empty text(), so Null needs a mark of its own to
        // stay visible in the list.
        out.append(rs.fieldValue(index).isNull() ? QStringLiteral("<Null>")
                                                 : rs.fieldValue(index).text());
        rs.MoveNext();
    }
    return out;
}

}  // namespace

class tst_Recordset : public QObject {
    Q_OBJECT

private slots:
    void init();
    void startupLookups();
    void statements_data();
    void statements();
    void sortedDescending();
    void exactDecimals();
    void textCompares_data();
    void textCompares();
    void nulls();
    void navigation();
    void takeRows();
    void beforeRows_data();
    void beforeRows();
};

// Qt Test calls this before each test function and, in the data-driven ones, before each data row,
// so no case starts with tables that an earlier one loaded.
void tst_Recordset::init() {
    SnapshotCache::instance().clear();
}

// Opens four lookup statements in turn on one recordset, then asks the snapshot which tables it
// holds. Tables are loaded when a statement names them, so Results and Class-Indicator, which none
// of the four names, must still be absent.
void tst_Recordset::startupLookups() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("demo.mdb"));
    QVERIFY(QFile::copy(demo, copy));
    const QString connect = connectionStringFor(copy);
    Recordset rs;
    OPEN_OR_FAIL(rs, QStringLiteral("Select * from [Kestrix Display] "), connect);
    QCOMPARE(rs.RecordCount(), 1);
    QCOMPARE(rs.fieldValue(QStringLiteral("Project")).text(),
             QStringLiteral("HUVEC Hypoxia Time Course"));
    QCOMPARE(rs.fieldValue(QStringLiteral("BioInformatician")).text(),
             QStringLiteral("Ruth Lindqvist"));
    rs.Close();
    OPEN_OR_FAIL(rs, QStringLiteral("Select ClassID,ClassNames From [Class Names] "), connect);
    // Column() goes to the first row by itself; this pair checks that a move to the end and back
    // leaves the result whole.
    rs.MoveLast();
    rs.MoveFirst();
    QCOMPARE(Column(rs, 0), QStringList({"Up", "Down", "Sig"}));
    QCOMPARE(rs.fieldName(1), QStringLiteral("ClassNames"));
    rs.Close();
    OPEN_OR_FAIL(rs, QStringLiteral("Select Field2 From [Sequence Identity] "), connect);
    QCOMPARE(Column(rs, 0), QStringList({"Probe Set ID", "Gene Symbol", "GenBank Accession"}));
    rs.Close();
    OPEN_OR_FAIL(rs, QStringLiteral("Select Statistic, StatisticDisplay From Statistic "), connect);
    QCOMPARE(rs.RecordCount(), 4);
    QCOMPARE(rs.fieldValue(QStringLiteral("StatisticDisplay")).text(),
             QStringLiteral("Fold Change"));
    rs.Close();
    const auto snapshot = SnapshotCache::instance().get(copy);
    QVERIFY(snapshot->isLoaded(QStringLiteral("Statistic")));
    QVERIFY(!snapshot->isLoaded(QStringLiteral("Results")));
    QVERIFY(!snapshot->isLoaded(QStringLiteral("Class-Indicator")));
}

// A count of -1 asks for at least one row instead of an exact number. On edge.mdb and demo.mdb the
// kFiltered statements expect 11 fields, as many as a plain Results.* gives there, so
// [Class-Indicator] may filter the rows but must add no columns.
void tst_Recordset::statements_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("fields");
    const QString filtered = QString::fromLatin1(kFiltered);
    QTest::newRow("match values: distinct, no empty text, case-insensitive")
        << "edge.mdb"
        << "select distinct [Gene Symbol] from Results where Results.[Gene Symbol] <> \"\"" << 18
        << 1;
    // In Jet's SQL a double-quoted "" is an empty text, not a name. Comparing Null with it gives
    // Null, which is not true, so the same condition drops the empty text and the Null.
    QTest::newRow("match values with a duplicate, an empty text and a Null")
        << "edge.mdb"
        << "select distinct [Probe ID] from Results where Results.[Probe ID] <> \"\"" << 27 << 1;
    // The condition is false for each row, yet the result must still carry its columns: 0 rows, 11
    // fields.
    QTest::newRow("column list") << "demo.mdb"
                                 << "SELECT * FROM Results WHERE 1 = 2" << 0 << 11;
    QTest::newRow("one class") << "edge.mdb" << filtered + " where [Class-Indicator].ClsA = 1 "
                               << 10 << 11;
    QTest::newRow("several classes")
        << "edge.mdb"
        << filtered +
               " where ([Class-Indicator].ClsA = 1  or [Class-Indicator].ClsB = 1  or "
               "[Class-Indicator].ClsC = 1 )"
        << 26 << 11;
    // The parentheses decide the result: And binds tighter than Or, so without them
    // ABS(FoldChange) >= 2 would limit the Down rows only. The missing blank in ")And" has to be
    // accepted too.
    QTest::newRow("classes, criteria and sort")
        << "demo.mdb"
        << filtered +
               " where ([Class-Indicator].Up = 1  or [Class-Indicator].Down = 1 )And "
               "ABS(FoldChange) >= 2 Order By PValue DESC "
        << 276 << 11;
    QTest::newRow("criterion without ABS")
        << "demo.mdb"
        << filtered + " where [Class-Indicator].Sig = 1 And PValue < 0.001 And FoldChange > 0 "
        << -1 << 11;
    // A ticked flag compares as -1 = 1 and an unticked one as 0 = 1, both false, so 0 rows is the
    // right answer. The Double flag in the next case does hold 1 and finds 2 rows.
    QTest::newRow("Yes/No flag: True is -1")
        << "types.mdb" << filtered + " where [Class-Indicator].BoolFlag = 1 " << 0 << 15;
    QTest::newRow("Double flag") << "types.mdb"
                                 << filtered + " where [Class-Indicator].DoubleFlag = 1 " << 2
                                 << 15;
    QTest::newRow("sequence, one value")
        << "edge.mdb"
        << "select Results.* from  Results  where Results.[Gene Symbol] = 'abc' " << 3 << 11;
    // Within single quotes two apostrophes stand for one, so the value looked for is O'Brien.
    QTest::newRow("sequence, apostrophe doubled")
        << "edge.mdb"
        << "select Results.* from  Results  where Results.[Gene Symbol] = 'O''Brien' " << 3 << 11;
    QTest::newRow("sequence, several values")
        << "edge.mdb"
        << "select Results.* from  Results  where (Results.[Gene Symbol] = 'MYC'  or "
           "Results.[Gene Symbol] = 'TP53' )"
        << 5 << 11;
    QTest::newRow("sequence, bracketed name with blanks")
        << "demo.mdb"
        << "select Results.* from  Results  where Results.[Probe Set ID] = "
           "'AFFX-HUMGAPDH/M33197_3_at' "
        << 1 << 11;
    QTest::newRow("checked columns after refresh")
        << "edge.mdb"
        << "select Results.[Probe ID], Results.[Gene Symbol], Results.[Score] from  Results  "
           "where Results.[Gene Symbol] = 'TP53' "
        << 2 << 3;
    QTest::newRow("empty lookup table")
        << "empty-lookups.mdb"
        << "Select ClassID,ClassNames From [Class Names] " << 0 << 2;
}

void tst_Recordset::statements() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QFETCH(QString, file);
    QFETCH(QString, statement);
    QFETCH(int, count);
    QFETCH(int, fields);
    Recordset rs;
    OPEN_OR_FAIL(rs, statement, Connect(file));
    if (count >= 0) {
        QCOMPARE(rs.RecordCount(), qsizetype(count));
    } else {
        QVERIFY(rs.RecordCount() > 0);
    }
    QCOMPARE(rs.fieldCount(), fields);
}

void tst_Recordset::sortedDescending() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    Recordset rs;
    OPEN_OR_FAIL(rs,
                 QString::fromLatin1(kFiltered) +
                     " where [Class-Indicator].Sig = 1 And ABS(FoldChange) >= 1.5 Order By "
                     "FoldChange DESC ",
                 Connect(QStringLiteral("demo.mdb")));
    QVERIFY(rs.RecordCount() > 10);
    // Column() reads by position, so this makes sure that position 7 is the sorted column before
    // its order is judged.
    QCOMPARE(rs.fieldName(7), QStringLiteral("FoldChange"));
    // The start value lies above any fold change, so the first row passes. Equal neighbours pass
    // as well. A sort by text would put 9 before 12 and fail here, as 12 <= 9 is false.
    double previous = 1e300;
    for (const QString& text : Column(rs, 7)) {
        const double value = text.toDouble();
        QVERIFY2(value <= previous, qPrintable(text));
        previous = value;
    }
}

// Currency keeps four decimals in a 64-bit integer, so its limits have 19 digits, more than a
// double can hold. Values that went through a double on the way would come back rounded and fail
// the comparisons below.
void tst_Recordset::exactDecimals() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    const QString connect = Connect(QStringLiteral("types.mdb"));
    Recordset rs;
    // The comparison has to be by number: by text, "9" would count as more than "10".
    OPEN_OR_FAIL(rs, QStringLiteral("select ID from Results where MoneyCol >= 10"), connect);
    QCOMPARE(Column(rs, 0), QStringList({"3", "7", "10", "11", "12"}));
    rs.Close();
    OPEN_OR_FAIL(rs, QStringLiteral("select MoneyCol from Results Order By MoneyCol DESC "),
                 connect);
    const QStringList money = Column(rs, 0);
    QCOMPARE(money.first(), QStringLiteral("922337203685477.5807"));
    // Second from the end, because no Currency value is lower than this one and Null sorts below
    // them all, which leaves the last place of a descending order to a Null.
    QCOMPARE(money[money.size() - 2], QStringLiteral("-922337203685477.5808"));
    rs.Close();
    OPEN_OR_FAIL(rs, QStringLiteral("select ID from Results where ABS(DecimalCol) >= 42"), connect);
    QCOMPARE(Column(rs, 0), QStringList({"2", "3", "7", "8"}));
}

// The values are the first column of the result in the order it comes, so a case checks which rows
// match and also their sequence. A count is compared as text like the rest.
void tst_Recordset::textCompares_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("= ignores case")
        << "edge.mdb"
        << "select ID from Results where [Gene Symbol] = 'ABC'" << QStringList{"4", "5", "6"};
    // The leading blank counts: this finds ID 7 alone, while 'ABC' above finds 4, 5 and 6 and
    // leaves 7 out.
    QTest::newRow("= keeps blanks")
        << "edge.mdb"
        << "select ID from Results where [Gene Symbol] = ' abc'" << QStringList{"7"};
    QTest::newRow("<> ignores case and skips Null")
        << "edge.mdb"
        << "select count(*) from Results where [Gene Symbol] <> \"myc\" and ID > 20"
        << QStringList{"5"};
    // Ordered by character code, "abc" would come last, since small letters follow the capitals.
    // With case ignored it comes first.
    QTest::newRow("order by ignores case")
        << "edge.mdb"
        << "select [Gene Symbol] from Results where ID in (1, 21, 23, 4) order by [Gene Symbol]"
        << QStringList{"abc", "BRCA1", "MYC", "TP53"};
    QTest::newRow("unicode letters")
        << "unicode.mdb"
        << "select ID from Results where [Gene Symbol] in ('müller', 'белок', "
           "'STRASSE', 'straße', 'Α-TUBULIN')"
        << QStringList{"4", "5", "8", "14"};
    // An é can be stored as one code point, U+00E9, or as an e followed by the combining accent
    // U+0301. Text is compared without bringing the two to one form, so a single row matches.
    QTest::newRow("composed and decomposed stay apart")
        << "unicode.mdb"
        << "select ID from Results where [Gene Symbol] = 'é'" << QStringList{"10"};
}

void tst_Recordset::textCompares() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QFETCH(QString, file);
    QFETCH(QString, statement);
    QFETCH(QStringList, values);
    Recordset rs;
    OPEN_OR_FAIL(rs, statement, Connect(file));
    QCOMPARE(Column(rs, 0), values);
}

// Empty text and Null are kept apart: = '' finds IDs 9 and 11, is null finds 10 and 12, and
// neither may pick up the other's rows.
void tst_Recordset::nulls() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    const QString connect = Connect(QStringLiteral("edge.mdb"));
    Recordset rs;
    OPEN_OR_FAIL(rs, QStringLiteral("select ID from Results where [Gene Symbol] = ''"), connect);
    QCOMPARE(Column(rs, 0), QStringList({"9", "11"}));
    rs.Close();
    OPEN_OR_FAIL(rs, QStringLiteral("select ID from Results where [Gene Symbol] is null"), connect);
    QCOMPARE(Column(rs, 0), QStringList({"10", "12"}));
    rs.Close();
    OPEN_OR_FAIL(rs, QStringLiteral("select Score, ID from Results Order By Score ASC "), connect);
    const QStringList scores = Column(rs, 0);
    // Null sorts before every number in ascending order, negative ones included.
    QCOMPARE(scores.mid(0, 4), QStringList({"<Null>", "<Null>", "<Null>", "-1234.5"}));
    // Column() has left the recordset after its last row, where there is no value to read.
    rs.MoveFirst();
    const Value null = rs.fieldValue(0);
    QVERIFY(null.isNull());
    QCOMPARE(null.text(), QString());
    // A Null still knows the type of its column, though it has no value.
    QCOMPARE(null.type(), JetType::Double);
}

void tst_Recordset::navigation() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    Recordset rs;
    QVERIFY(!rs.isOpen());
    // On a recordset that was never opened the count is an error, not 0.
    QVERIFY(!ErrorOf([&] { rs.RecordCount(); }).isEmpty());
    OPEN_OR_FAIL(rs, QStringLiteral("Select ClassID,ClassNames From [Class Names] "),
                 Connect(QStringLiteral("edge.mdb")));
    QVERIFY(rs.isOpen());
    QCOMPARE(rs.fieldValue(0).text(), QStringLiteral("ClsA"));
    rs.MoveLast();
    // A field is found by name whatever the case: the column is ClassID.
    QCOMPARE(rs.fieldValue(QStringLiteral("classid")).text(), QStringLiteral("ClsC"));
    rs.MoveFirst();
    QCOMPARE(rs.fieldValue(QStringLiteral("CLASSNAMES")).text(), QStringLiteral("Class A"));
    // The table has three rows. Two moves reach the second and the third, and the last one steps
    // past the end without an error. From there reading a field fails, and so does a further move.
    rs.MoveNext();
    rs.MoveNext();
    rs.MoveNext();
    QVERIFY(ErrorOf([&] { rs.fieldValue(0); }).contains(QStringLiteral("no current row")));
    QVERIFY(!ErrorOf([&] { rs.MoveNext(); }).isEmpty());
    rs.MoveFirst();
    QVERIFY(ErrorOf([&] {
                rs.fieldValue(QStringLiteral("Nope"));
            }).contains(QStringLiteral("\"Nope\"")));
    // The statement selects two fields, so 2 is the first index past the end, as -1 below is the
    // first before the start.
    QVERIFY(!ErrorOf([&] { rs.fieldValue(2); }).isEmpty());
    QVERIFY(!ErrorOf([&] { rs.fieldName(-1); }).isEmpty());
    rs.Close();
    QVERIFY(!rs.isOpen());
    OPEN_OR_FAIL(rs, QStringLiteral("SELECT * FROM Results WHERE 1 = 2"),
                 Connect(QStringLiteral("edge.mdb")));
    // A result with no rows still gives its field names, while moving to a row or reading a value
    // fails.
    QCOMPARE(rs.fieldName(1), QStringLiteral("Probe ID"));
    QVERIFY(!ErrorOf([&] { rs.MoveFirst(); }).isEmpty());
    QVERIFY(!ErrorOf([&] { rs.fieldValue(0); }).isEmpty());
}

// takeRows() hands the rows to the caller and closes the recordset. Both recordsets are opened on
// the same statement before either gives its rows up, so this would show if taking them from one
// emptied the other.
void tst_Recordset::takeRows() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    const QString statement =
        QStringLiteral("select Results.* from  Results  where Results.[Gene Symbol] = 'TP53' ");
    Recordset rs;
    OPEN_OR_FAIL(rs, statement, Connect(QStringLiteral("edge.mdb")));
    QCOMPARE(rs.Rows().rowCount(), 2);
    QCOMPARE(rs.fieldValue(0).text(), QStringLiteral("1"));
    Recordset other;
    OPEN_OR_FAIL(other, statement, Connect(QStringLiteral("edge.mdb")));
    const TextTable rows = rs.takeRows();
    QVERIFY(!rs.isOpen());
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.columnCount(), 11);
    QCOMPARE(rows.cellText(1, 0), QStringLiteral("13"));
    // The other recordset on the same result keeps its rows.
    QCOMPARE(other.RecordCount(), 2);
    QCOMPARE(other.takeRows().cellText(0, 2), QStringLiteral("TP53"));
}

// calls is how often the callback must run in one open: once if the result has rows, not at all if
// it has none.
void tst_Recordset::beforeRows_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("calls");
    QTest::newRow("rows")
        << QStringLiteral("select Results.* from  Results  where Results.[Gene Symbol] = 'TP53' ")
        << 1;
    QTest::newRow("no rows") << QStringLiteral("SELECT * FROM Results WHERE 1 = 2") << 0;
}

// init() empties the cache before the data row but not between the two rounds, so the second round
// can meet the result that the first one left.
void tst_Recordset::beforeRows() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QFETCH(QString, statement);
    QFETCH(int, calls);
    // Twice: the second open gets the result the snapshot kept, and must say so too.
    for (int round = 0; round < 2; ++round) {
        int called = 0;
        // Stays at -1 if the callback never runs, which cannot be mistaken for the 0 expected from
        // inside it.
        qsizetype rowsSeen = -1;
        Recordset rs;
        try {
            rs.Open(statement, Connect(QStringLiteral("edge.mdb")), [&] {
                ++called;
                // RecordCount() fails on a closed recordset, so closed is counted as 0 here; an
                // open recordset that already had its rows would give more.
                rowsSeen = rs.isOpen() ? rs.RecordCount() : 0;
            });
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(called, calls);
        if (calls > 0)
            QCOMPARE(rowsSeen, 0);  // called before the rows are handed over
    }
}

QTEST_GUILESS_MAIN(tst_Recordset)
#include "tst_Recordset.moc"
