// A batch of rows comes back from its buffer cell for cell (every kind, empty text, NaN bits,
// long bytes), and a buffer that is no batch of the table's columns is refused rather than
// read: cut short, other columns, a kind that is none, counts that do not add up. The store
// filled from batches on threads holds what it holds filled one row at a time.
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "db/ColumnStore.h"
#include "db/DamagedData.h"
#include "db/RowBatch.h"
#include "db/StoreAppender.h"

using kestrix::ColumnStore;
using kestrix::JetCell;
using kestrix::JetColumn;
using kestrix::JetType;
using kestrix::RowBatch;
using kestrix::StoreAppender;

namespace {

JetCell Integer(std::int64_t v) {
    JetCell c;
    c.kind = JetCell::Kind::Integer;
    c.integer = v;
    return c;
}
JetCell Real(double v) {
    JetCell c;
    c.kind = JetCell::Kind::Real;
    c.real = v;
    return c;
}
JetCell Bytes(JetCell::Kind kind, std::string_view v) {
    JetCell c;
    c.kind = kind;
    c.bytes = v;
    return c;
}

QByteArray Text(const JetCell& cell) {
    QByteArray t = QByteArray::number(int(cell.kind)) + ':';
    switch (cell.kind) {
        case JetCell::Kind::Null:
            break;
        case JetCell::Kind::Integer:
            t += QByteArray::number(qlonglong(cell.integer));
            break;
        case JetCell::Kind::Real: {
            quint64 bits = 0;
            std::memcpy(&bits, &cell.real, sizeof bits);
            t += QByteArray::number(bits, 16);
            break;
        }
        default:
            t += QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size())).toHex();
            break;
    }
    return t;
}

// Rows of three columns: a number, text, binary; every kind in every column somewhere.
std::vector<std::vector<JetCell>> SampleRows(const std::string& longBytes) {
    return {
        {Integer(-5), Bytes(JetCell::Kind::Text, "abc"), Bytes(JetCell::Kind::Blob, "")},
        {JetCell{}, Bytes(JetCell::Kind::Text, ""), JetCell{}},
        {Real(std::numeric_limits<double>::quiet_NaN()), JetCell{},
         Bytes(JetCell::Kind::Blob, longBytes)},
        {Real(-0.0), Bytes(JetCell::Kind::Text, "\xC3\xA9t\xC3\xA9"), Integer(1)},
        {Integer(std::numeric_limits<std::int64_t>::min()), Bytes(JetCell::Kind::Blob, "x"),
         Real(2.5)},
    };
}

std::string Encode(const std::vector<std::vector<JetCell>>& rows, std::size_t columns) {
    RowBatch::Writer writer(columns);
    for (const auto& row : rows) {
        writer.add(row);
    }
    return writer.finish();
}

}  // namespace

class tst_RowBatch : public QObject {
    Q_OBJECT

private slots:
    void cellsComeBack();
    void refused_data();
    void refused();
    void storeFromBatches_data();
    void storeFromBatches();
    void valueThatDoesNotFit();
};

void tst_RowBatch::cellsComeBack() {
    const std::string longBytes(70000, '\x01');
    const auto rows = SampleRows(longBytes);
    const std::string buffer = Encode(rows, 3);
    RowBatch batch;
    QVERIFY(batch.view(buffer.data(), buffer.size(), 3));
    QCOMPARE(batch.rows(), rows.size());
    std::size_t r = 0;
    batch.eachRow([&](const std::vector<JetCell>& cells) {
        QCOMPARE(cells.size(), std::size_t(3));
        for (std::size_t c = 0; c < 3; ++c) {
            QCOMPARE(Text(cells[c]), Text(rows[r][c]));
        }
        ++r;
    });
    QCOMPARE(r, rows.size());
    // An empty batch is a batch.
    const std::string none = Encode({}, 3);
    QVERIFY(batch.view(none.data(), none.size(), 3));
    QCOMPARE(batch.rows(), std::size_t(0));
}

void tst_RowBatch::refused_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<QByteArray>("buffer");
    const std::string good = Encode(SampleRows("bytes"), 3);
    const QByteArray base(good.data(), qsizetype(good.size()));
    QTest::newRow("other columns") << 2 << base;
    QTest::newRow("empty") << 3 << QByteArray();
    QTest::newRow("cut short") << 3 << base.left(base.size() - 8);
    QTest::newRow("header only") << 3 << base.left(8);
    QTest::newRow("a byte more") << 3 << base + '\0';
    // After the 8-byte head and three 24-byte column heads come the kinds of column 0.
    QByteArray kind = base;
    kind[8 + 72] = char(9);
    QTest::newRow("a kind that is none") << 3 << kind;
    QByteArray kindChanged = base;
    kindChanged[8 + 72 + 1] = char(int(JetCell::Kind::Integer));  // a Null said to be a number
    QTest::newRow("one number more than counted") << 3 << kindChanged;
    QByteArray count = base;
    count[8] = char(count[8] + 1);  // column 0's count of numbers
    QTest::newRow("a count that does not add up") << 3 << count;
    QByteArray huge = base;
    huge[8 + 16 + 7] = char(0x7F);  // column 0's byte count
    QTest::newRow("bytes beyond the end") << 3 << huge;
    QByteArray rows = base;
    rows[0] = char(0xFF);
    rows[1] = char(0xFF);
    QTest::newRow("more rows than kinds") << 3 << rows;
}

void tst_RowBatch::refused() {
    QFETCH(int, columns);
    QFETCH(QByteArray, buffer);
    RowBatch batch;
    QVERIFY(!batch.view(buffer.constData(), std::size_t(buffer.size()), std::size_t(columns)));
}

void tst_RowBatch::storeFromBatches_data() {
    QTest::addColumn<uint>("threads");
    QTest::addColumn<int>("rowsPerBatch");
    QTest::newRow("on the calling thread") << 0u << 7;
    QTest::newRow("one thread, a row a batch") << 1u << 1;
    QTest::newRow("three threads") << 3u << 50;
    QTest::newRow("more threads than columns") << 12u << 13;
}

// Doubles that need a finer scale part-way, a number wider than its column's first values,
// text past a block's end and Nulls: the store's growth happens inside batches as well.
void tst_RowBatch::storeFromBatches() {
    QFETCH(uint, threads);
    QFETCH(int, rowsPerBatch);
    const std::vector<JetColumn> columns = {{"Id", JetType::LongInteger, 0, false},
                                            {"Score", JetType::Double, 0, false},
                                            {"Name", JetType::Text, 0, false},
                                            {"Data", JetType::Binary, 0, false},
                                            {"Flag", JetType::Boolean, 0, false}};
    std::vector<std::string> names;
    for (int r = 0; r < 600; ++r) {
        names.push_back(std::string(std::size_t(r % 300), char('a' + r % 26)) + "\xC3\xA9");
    }
    std::vector<std::vector<JetCell>> rows;
    for (int r = 0; r < 600; ++r) {
        rows.push_back(
            {r % 11 == 0 ? JetCell{} : Integer(r < 300 ? r : r * 1000003),
             r % 13 == 0 ? JetCell{} : Real(r < 200 ? r / 4.0 : r / 1024.0 + 0.1),
             r % 17 == 0 ? JetCell{} : Bytes(JetCell::Kind::Text, names[std::size_t(r)]),
             Bytes(JetCell::Kind::Blob, std::string_view(names[std::size_t(r)]).substr(0, 5)),
             Integer(r % 2 == 0 ? -1 : 0)});
    }
    ColumnStore expected(columns);
    for (const auto& row : rows) {
        expected.append(row);
    }
    expected.finish();

    ColumnStore store(columns);
    {
        StoreAppender appender(store, threads);
        std::vector<std::string> buffers;
        for (std::size_t from = 0; from < rows.size(); from += std::size_t(rowsPerBatch)) {
            RowBatch::Writer writer(columns.size());
            for (std::size_t r = from; r < std::min(rows.size(), from + std::size_t(rowsPerBatch));
                 ++r) {
                writer.add(rows[r]);
            }
            // A batch that owns no buffer is copied by the appender: this one is reused.
            std::string buffer = writer.finish();
            RowBatch batch;
            QVERIFY(batch.view(buffer.data(), buffer.size(), columns.size()));
            appender.append(batch);
            std::fill(buffer.begin(), buffer.end(), '\xFF');
        }
        appender.finish();
    }
    store.finish();
    QCOMPARE(store.rowCount(), expected.rowCount());
    QCOMPARE(store.textBytes(), expected.textBytes());
    for (int c = 0; c < store.columnCount(); ++c) {
        QCOMPARE(store.asciiOnly(c), expected.asciiOnly(c));
        for (std::int64_t r = 0; r < store.rowCount(); ++r) {
            QCOMPARE(Text(store.cell(r, c)), Text(expected.cell(r, c)));
        }
    }
}

// A cell of another kind than its column's is refused on any thread, and the appender's
// threads end with it.
void tst_RowBatch::valueThatDoesNotFit() {
    const std::vector<JetColumn> columns = {{"Id", JetType::LongInteger, 0, false},
                                            {"Name", JetType::Text, 0, false}};
    for (const unsigned threads : {0u, 2u}) {
        ColumnStore store(columns);
        const std::string good = Encode({{Integer(1), Bytes(JetCell::Kind::Text, "a")}}, 2);
        const std::string bad = Encode({{Integer(2), Integer(3)}}, 2);
        RowBatch goodBatch;
        RowBatch badBatch;
        QVERIFY(goodBatch.view(good.data(), good.size(), 2));
        QVERIFY(badBatch.view(bad.data(), bad.size(), 2));
        bool refused = false;
        try {
            StoreAppender appender(store, threads);
            appender.append(goodBatch);
            appender.append(badBatch);
            for (int i = 0; i < 100; ++i) {
                appender.append(goodBatch);
            }
            appender.finish();
        } catch (const kestrix::DamagedData& e) {
            refused = true;
            QCOMPARE(QByteArray(e.what()), QByteArray("a value does not fit its column"));
        }
        QVERIFY(refused);
    }
}

QTEST_GUILESS_MAIN(tst_RowBatch)
#include "tst_RowBatch.moc"
