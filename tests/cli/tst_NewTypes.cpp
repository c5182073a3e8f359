// Large Number values (64-bit whole numbers) as the programs use them: criteria through
// kestrix-search on ../shared/interop-new/largeNumberV2016.accdb give the exact rows, its
// workbook holds numbers only where a double is exact, and the grid sort orders them on their
// very value, from a column store as from text.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

#include "SharedFiles.h"
#include "ToolRun.h"
#include "WorkbookSheet.h"
#include "db/CellNumber.h"
#include "db/ColumnStore.h"
#include "db/TextTable.h"
#include "results/GridSort.h"

using namespace kestrix;

namespace {

// Checks 64-bit whole numbers from two sides. The criteria and workbook tests run kestrix-search
// on a shared database and compare its CSV or its .xlsx with fixed rows. The sort and number tests
// build cells in memory and call the library directly. Values around 2^53 recur because a double
// can no longer tell neighbouring whole numbers apart there. The CSV texts here end each record
// with a comma and CRLF, which the byte-for-byte comparison relies on.
const char* const kHeader = "\"ID\",\"Gene Symbol\",\"logFC\",\"StartPos\",\r\n";

// The CSV line of each row of Results, by ID.
QByteArray Line(int id) {
    // Entry 0 is ID 1, so id must be 1 to 11; nothing checks the range. Row 11 holds the Null
    // StartPos, written as an empty quoted field.
    static const char* const kLines[] = {
        "\"1\",\"GENE1\",\"-0.5\",\"4000000007\",", "\"2\",\"GENE2\",\"0\",\"5000000014\",",
        "\"3\",\"GENE3\",\"0.5\",\"6000000021\",",  "\"4\",\"GENE4\",\"1\",\"7000000028\",",
        "\"5\",\"GENE5\",\"1.5\",\"8000000035\",",  "\"6\",\"GENE6\",\"2\",\"-1\",",
        "\"7\",\"GENE7\",\"2.5\",\"0\",",           "\"8\",\"GENE8\",\"3\",\"2147483648\",",
        "\"9\",\"GENE9\",\"3.5\",\"-2147483649\",", "\"10\",\"GENE10\",\"4\",\"9007199254740993\",",
        "\"11\",\"GENE_NULL\",\"0.25\",\"\",",
    };
    return QByteArray(kLines[id - 1]) + "\r\n";
}

}  // namespace

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row that
// the latter adds.
class tst_NewTypes : public QObject {
    Q_OBJECT

private slots:
    void criteria_data();
    void criteria();
    void workbook();
    void gridSort_data();
    void gridSort();
    void cellNumber_data();
    void cellNumber();
};

void tst_NewTypes::criteria_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("greater") << QStringList{"-w", "StartPos > 6000000000"}
                             << QList<int>{3, 4, 5, 10};
    // With the row above, this covers IDs 1 to 10 once each; the Null of row 11 meets neither
    // criterion.
    QTest::newRow("less") << QStringList{"-w", "StartPos < 6000000000"}
                          << QList<int>{1, 2, 6, 7, 8, 9};
    // Beyond 2^53: a double would hold 9007199254740992 for both.
    QTest::newRow("greater than its double")
        << QStringList{"-w", "StartPos > 9007199254740992"} << QList<int>{10};
    QTest::newRow("equal beyond 2^53")
        << QStringList{"-w", "StartPos = 9007199254740993"} << QList<int>{10};
    // Row 8 is the bound itself and row 9 passes through its absolute value, 2147483649; -1, 0 and
    // the Null drop out.
    QTest::newRow("just beyond 32 bits, both signs")
        << QStringList{"-w", "ABS(StartPos) >= 2147483648"} << QList<int>{1, 2, 3, 4, 5, 8, 9, 10};
    // No criterion, so all eleven rows come back, the Null last even in descending order.
    QTest::newRow("sorted descending")
        << QStringList{"-s", "StartPos", "--desc"} << QList<int>{10, 5, 4, 3, 2, 1, 8, 7, 6, 9, 11};
}

void tst_NewTypes::criteria() {
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, ids);
    KESTRIX_SHARED_FILE(database, "interop-new/largeNumberV2016.accdb");
    const ToolOutcome run =
        RunTool(QStringLiteral("kestrix-search"), arguments + QStringList{database});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QByteArray expected(kHeader);
    // The ids are joined in their listed order, so the comparison checks the order of the rows as
    // well as which ones come.
    for (const int id : ids) {
        expected += Line(id);
    }
    QCOMPARE(run.out, expected);
}

// The workbook: a number where a double is the value exactly, else the digits as text.
void tst_NewTypes::workbook() {
    KESTRIX_SHARED_FILE(database, "interop-new/largeNumberV2016.accdb");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    const ToolOutcome run =
        RunTool(QStringLiteral("kestrix-search"),
                QStringList{"-w", "ABS(StartPos) > 2147483647", "-o", path, database});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const WorkbookSheet sheet = ReadWorkbook(path);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QStringList startPos;
    // The first row is the header. value(3) gives an empty string for a row that is too short, so
    // such a row shows up as a mismatch below.
    for (const QStringList& row : sheet.rows) {
        startPos << row.value(3);
    }
    QCOMPARE(startPos, (QStringList{"s:StartPos", "n:4000000007", "n:5000000014", "n:6000000021",
                                    "n:7000000028", "n:8000000035", "n:2147483648", "n:-2147483649",
                                    "s:9007199254740993"}));
}

void tst_NewTypes::gridSort_data() {
    QTest::addColumn<bool>("descending");
    QTest::newRow("ascending") << false;
    QTest::newRow("descending") << true;
}

// The same values from a column store and as text sort alike, on their exact value, Nulls last.
void tst_NewTypes::gridSort() {
    QFETCH(bool, descending);
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    // Input order matters: 2^53 + 1 stands before 2^53, and the greatest value before the one
    // below it. Each pair is equal as doubles, so a stable ascending sort on doubles would leave
    // both pairs the wrong way round.
    const std::vector<std::optional<std::int64_t>> values = {
        9007199254740993, std::nullopt, 9007199254740992,
        kLeast,           -1,           kMost,
        9007199254740994, kMost - 1,    0};
    // Positions in values, not the values: 3 is the least, 4 is -1, 8 is 0, and 1 is the Null.
    const std::vector<qsizetype> ascending = {3, 4, 8, 2, 0, 6, 7, 5, 1};

    auto store = std::make_shared<ColumnStore>(
        std::vector<JetColumn>{JetColumn{"Big", JetType::LargeNumber, 0}});
    TextTable textCells(1);
    std::vector<std::uint32_t> all;
    for (const std::optional<std::int64_t>& v : values) {
        JetCell cell;
        // A Null keeps the cell's default state in the store; in the text table the flag !v marks
        // it, beside an empty string.
        if (v) {
            cell.kind = JetCell::Kind::Integer;
            cell.integer = *v;
        }
        store->append({cell});
        textCells.appendCell(v ? std::to_string(*v) : std::string(), !v);
        // The size is read before the push, so this adds 0, 1, 2 and so on, one row number per
        // value.
        all.push_back(std::uint32_t(all.size()));
    }
    store->finish();
    const TextTable referring = TextTable::referring(store, {0}, all);
    // A const name for the table, so that both pointers in the sorting loop below have the type
    // const TextTable*; the braced list needs one common type.
    const TextTable& text = textCells;
    for (qsizetype r = 0; r < qsizetype(values.size()); ++r) {
        QCOMPARE(referring.cell(r, 0), text.cell(r, 0));
    }

    // All 64 bits kept, and found by value beyond 32 bits.
    store->buildIndex(0);
    QVERIFY(store->hasIndex(0));
    QCOMPARE(store->firstWith(0, 9007199254740993), 0);
    QCOMPARE(store->nextWith(0, 0, 9007199254740993), -1);
    // Row 2, holding 2^53, has the same low 32 bits as the least value, all zero, so a lookup by
    // those bits alone would stop at 2 instead of 3.
    QCOMPARE(store->firstWith(0, kLeast), 3);
    QCOMPARE(store->firstWith(0, kMost - 1), 7);
    QCOMPARE(store->firstWith(0, 9007199254740995), -1);

    std::vector<qsizetype> expected = ascending;
    if (descending) {
        std::reverse(expected.begin(), expected.end() - 1);  // the Null stays last
    }
    for (const TextTable* table : {&referring, &text}) {
        // A fresh row order for each table, as sortRows rearranges the vector it is given.
        std::vector<qsizetype> rows(values.size());
        std::iota(rows.begin(), rows.end(), 0);
        sortRows(*table, 0, JetType::LargeNumber, descending, rows);
        QCOMPARE(rows, expected);
    }
}

// A stored Large Number's number (the plot's, the workbook's): the double when it is exact.
void tst_NewTypes::cellNumber_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("exact");
    QTest::newRow("zero") << qint64(0) << true;
    QTest::newRow("beyond 32 bits") << qint64(-2147483649LL) << true;
    QTest::newRow("2^53") << qint64(9007199254740992LL) << true;
    QTest::newRow("2^53 + 1") << qint64(9007199254740993LL) << false;
    // A power of two, so exact in a double despite its size.
    QTest::newRow("least, -2^63") << std::numeric_limits<qint64>::min() << true;
    // The nearest double is 2^63, one more than the value.
    QTest::newRow("most, 2^63 - 1") << std::numeric_limits<qint64>::max() << false;
}

void tst_NewTypes::cellNumber() {
    QFETCH(qint64, value);
    QFETCH(bool, exact);
    JetCell cell;
    cell.kind = JetCell::Kind::Integer;
    cell.integer = value;
    const std::optional<double> number = CellNumber::fromStored(JetType::LargeNumber, cell);
    QCOMPARE(number.has_value(), exact);
    // Casting back is kept to exact values: 2^63 as a double does not fit std::int64_t, and that
    // conversion would be undefined.
    if (exact) {
        QCOMPARE(*number, double(value));
        QCOMPARE(std::int64_t(*number), value);
    }
    QVERIFY(CellNumber::holdsNumbers(JetType::LargeNumber));
    // Reading the digits as a whole number must give the value back for the inexact rows too.
    QCOMPARE(CellNumber::wholeFromText(std::to_string(value)), std::optional<std::int64_t>(value));
}

// Runs without a GUI application. The .moc include after it is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(tst_NewTypes)
#include "tst_NewTypes.moc"
