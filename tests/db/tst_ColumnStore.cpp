// The column store as SQLite reads it: every value, its storage class and its order exactly as
// an ordinary table over the same rows holds them, and the join on ID planned as a lookup.

#include <QFile>
#include <QTest>

#include "db/Collations.h"
#include "db/ColumnStore.h"
#include "db/JetFile.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "db/SnapshotTypes.h"
#include "db/SqliteHandles.h"
#include "db/StoreModule.h"
#include "db/TableNames.h"

using namespace kestrix;

namespace {

// Loads the same fixture rows into two in-memory SQLite databases, one with ordinary tables and
// one with the store module over ColumnStore objects, and compares what the same queries return
// from each. A table's index in the file ties the two sides together: it gives the snapshot name
// and the place in the stores vector. A second test reads the query plan of a join through a
// Recordset. A third appends made-up cells straight to a store and reads them back without SQLite.
QString Shared(const QString& name) {
    return QStringLiteral(KESTRIX_SHARED_DIR "/fixtures/") + name;
}

// Collations go into both databases, so an ORDER BY or a comparison can use the same ones on
// either side. A null `stores` leaves the database with ordinary tables alone.
SqliteDb Open(const StoreModule::Stores* stores) {
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    SqliteDb db(raw);
    Collations::install(raw);
    if (stores != nullptr) {
        StoreModule::install(raw, stores);
    }
    return db;
}

// An ordinary table with the snapshot's declarations, filled as SQLite's own insert stores.
void InsertPlain(sqlite3* db, const JetTableInfo& table, JetRowSource& file, std::size_t index) {
    std::string create = "CREATE TABLE " + quoteIdentifier(TableNames::snapshotName(index)) + "(";
    std::string insert =
        "INSERT INTO " + quoteIdentifier(TableNames::snapshotName(index)) + " VALUES(";
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        create += (c ? ", " : "") + quoteIdentifier(table.columns[c].name) + " " +
                  SnapshotTypes::declaration(table.columns[c].type);
        insert += c ? ",?" : "?";
    }
    QCOMPARE(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* raw = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &raw, nullptr), SQLITE_OK);
    SqliteStatement stmt(raw);
    file.readRows(index, [&](const std::vector<JetCell>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const JetCell& cell = cells[c];
            const int slot = int(c) + 1;
            switch (cell.kind) {
                case JetCell::Kind::Null:
                    sqlite3_bind_null(raw, slot);
                    break;
                case JetCell::Kind::Integer:
                    sqlite3_bind_int64(raw, slot, cell.integer);
                    break;
                case JetCell::Kind::Real:
                    sqlite3_bind_double(raw, slot, cell.real);
                    break;
                case JetCell::Kind::Text:
                    sqlite3_bind_text(raw, slot, cell.bytes.data() ? cell.bytes.data() : "",
                                      int(cell.bytes.size()), SQLITE_TRANSIENT);
                    break;
                case JetCell::Kind::Blob:
                    sqlite3_bind_zeroblob(raw, slot, 0);
                    if (!cell.bytes.empty()) {
                        sqlite3_bind_blob(raw, slot, cell.bytes.data(), int(cell.bytes.size()),
                                          SQLITE_TRANSIENT);
                    }
                    break;
            }
        }
        sqlite3_step(raw);
        sqlite3_reset(raw);
    });
}

// Every row of `sql`, each value as typeof and quote give it.
QStringList Rows(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    // A query that does not prepare becomes a single "error: " row, so SQLite's message shows up
    // in the failed comparison.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db))};
    }
    SqliteStatement stmt(raw);
    QStringList out;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        QString row;
        for (int c = 0; c < sqlite3_column_count(raw); ++c) {
            // An integer 5 in the first row, asked for as typeof, quote and rowid, becomes
            // "integer|5|1|".
            row += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, c))) +
                   QLatin1Char('|');
        }
        out << row;
    }
    return out;
}

}  // namespace

class tst_ColumnStore : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { SnapshotCache::instance().clear(); }
    void asAnOrdinaryTable_data();
    void asAnOrdinaryTable();
    void joinLooksUpEachRow();
    void keepsEveryCell();
    void countsAndCopies();
};

void tst_ColumnStore::asAnOrdinaryTable_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("types") << QStringLiteral("types.mdb");
    QTest::newRow("edge") << QStringLiteral("edge.mdb");
    QTest::newRow("unicode") << QStringLiteral("unicode.mdb");
}

// Each column's values with their storage class, in the order of the column (its collation
// and affinity), in the order of the rows, and with a lookup by value of each row's value.
void tst_ColumnStore::asAnOrdinaryTable() {
    QFETCH(QString, fixture);
    const QString path = Shared(fixture);
    if (!QFile::exists(path)) {
        QSKIP(qPrintable(QStringLiteral("%1 is not there").arg(path)));
    }
    JetFile file(path.toStdString());
    StoreModule::Stores stores;
    for (const JetTableInfo& table : file.tables()) {
        stores.push_back(std::make_shared<ColumnStore>(table.columns));
    }
    SqliteDb plain = Open(nullptr);
    SqliteDb viaStore = Open(&stores);
    int compared = 0;
    for (std::size_t t = 0; t < file.tables().size(); ++t) {
        const JetTableInfo& table = file.tables()[t];
        if (table.columns.empty()) {
            continue;
        }
        InsertPlain(plain.get(), table, file, t);
        file.readRows(t, [&](const std::vector<JetCell>& cells) { stores[t]->append(cells); });
        QCOMPARE(sqlite3_exec(viaStore.get(), StoreModule::createStatement(t).c_str(), nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        const std::string name = quoteIdentifier(TableNames::snapshotName(t));
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const std::string col = quoteIdentifier(table.columns[c].name);
            const std::string sorted = "SELECT typeof(" + col + "), quote(" + col +
                                       "), rowid FROM " + name + " ORDER BY " + col + ", rowid";
            const QStringList expected = Rows(plain.get(), sorted);
            QCOMPARE(Rows(viaStore.get(), sorted), expected);
            const std::string distinct = "SELECT count(DISTINCT " + col + "), count(*) FROM " +
                                         name + " AS a WHERE " + col + " = (SELECT " + col +
                                         " FROM " + name + " WHERE rowid = a.rowid)";
            QCOMPARE(Rows(viaStore.get(), distinct), Rows(plain.get(), distinct));
            compared += int(expected.size());
        }
    }
    QVERIFY(compared > 0);
}

// The filtered search's join: Results scanned once in its order, Class-Indicator looked up by
// ID for each row, not scanned for each.
void tst_ColumnStore::joinLooksUpEachRow() {
    const QString path = Shared(QStringLiteral("demo.mdb"));
    if (!QFile::exists(path)) {
        QSKIP(qPrintable(QStringLiteral("%1 is not there").arg(path)));
    }
    Recordset rs;
    rs.Open(QStringLiteral("EXPLAIN QUERY PLAN SELECT Results.* FROM Results INNER JOIN "
                           "[Class-Indicator] ON Results.ID = [Class-Indicator].ID WHERE "
                           "[Class-Indicator].[Up] = True"),
            connectionStringFor(path));
    QStringList plan;
    for (qsizetype r = 0; r < rs.RecordCount(); ++r, rs.MoveNext()) {
        plan << rs.fieldValue(QStringLiteral("detail")).text();
    }
    // One line for each table: a separate sorting step would add a third.
    QCOMPARE(plan.size(), 2);
    // For a virtual table the plan shows the index number and text its module chose. The outer
    // table must have number 0, and the inner one must show an equality on a bound value.
    QVERIFY2(plan[0].contains(QLatin1String("INDEX 0:")), qPrintable(plan.join(" / ")));
    QVERIFY2(plan[1].contains(QLatin1String("=?")), qPrintable(plan.join(" / ")));
}

// Cells of every length around the block size, Nulls among them, and numbers at the ends of
// their types' ranges and beyond (a calculated result may be wider), read back as appended,
// before and after the store gives back unused room.
void tst_ColumnStore::keepsEveryCell() {
    const std::vector<JetColumn> columns = {{"M", JetType::Memo},    {"B", JetType::Byte},
                                            {"I", JetType::Integer}, {"S", JetType::Single},
                                            {"Y", JetType::Boolean}, {"D", JetType::Double}};
    ColumnStore store(columns);
    store.reserve(10);
    std::vector<std::string> texts;
    std::vector<std::vector<JetCell>> rows;
    const std::size_t lengths[] = {40000, 1, 65535, 3, 65536, 0, 200000, 7, 65534, 2, 0, 40000};
    const std::int64_t wholes[] = {0, 255, -32768, 32767, 70000, -1, 1, 254};
    const double reals[] = {0.5, 1e-3, -2.25, 0.1, 3.0, 1e300};
    for (int r = 0; r < 2000; ++r) {
        texts.push_back(std::string(lengths[r % 12] + std::size_t(r % 5), char('a' + r % 26)));
    }
    for (int r = 0; r < 2000; ++r) {
        std::vector<JetCell> cells(columns.size());
        if (r % 9 != 4) {
            cells[0].kind = JetCell::Kind::Text;
            cells[0].bytes = texts[std::size_t(r)];
        }
        const std::int64_t whole = wholes[r % 8];
        cells[1] = {JetCell::Kind::Integer, whole & 0xff, 0, {}};
        cells[2] = {
            JetCell::Kind::Integer, r < 1000 ? std::int64_t(std::int16_t(whole)) : whole, 0, {}};
        cells[3].kind = JetCell::Kind::Real;
        cells[3].real = r < 1500 ? double(float(reals[r % 6])) : reals[r % 6];
        cells[4] = {JetCell::Kind::Integer, r % 2 ? -1 : 0, 0, {}};
        if (r % 7 != 3) {
            cells[5].kind = JetCell::Kind::Real;
            cells[5].real = reals[r % 6] * r;
        }
        rows.push_back(cells);
        store.append(cells);
    }
    for (int pass = 0; pass < 2; ++pass) {
        QCOMPARE(store.rowCount(), std::int64_t(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < int(columns.size()); ++c) {
                const JetCell& want = rows[r][std::size_t(c)];
                const JetCell got = store.cell(std::int64_t(r), c);
                QCOMPARE(int(got.kind), int(want.kind));
                QCOMPARE(store.isNull(std::int64_t(r), c), want.kind == JetCell::Kind::Null);
                QCOMPARE(got.integer, want.integer);
                QCOMPARE(got.real, want.real);
                QVERIFY2(got.bytes == want.bytes, qPrintable(QStringLiteral("row %1").arg(r)));
            }
        }
        store.finish();
    }
}

// Whole numbers that count up by one, Yes/No values and small numbers are kept compactly until
// a value breaks the pattern (in the first row, the middle or the last), and read back as they
// were; rows copied into another store, one at a time or several stores' rows at once on
// several threads, are the same cells.
void tst_ColumnStore::countsAndCopies() {
    const std::vector<JetColumn> columns = {{"ID", JetType::LongInteger},
                                            {"Big", JetType::LargeNumber},
                                            {"Small", JetType::LongInteger},
                                            {"Yes", JetType::Boolean},
                                            {"Short", JetType::Integer},
                                            {"Flag", JetType::LongInteger},
                                            {"T", JetType::Text}};
    const auto valueAt = [](int c, int r) -> std::int64_t {
        switch (c) {
            case 0:  // counts up, then jumps back at 700 and counts again
                return r < 700 ? r + 1 : r - 5000;
            case 1:  // counts up from beyond 32 bits, then breaks at the last row
                return r < 1999 ? (std::int64_t(1) << 40) + r : -(std::int64_t(1) << 62);
            case 2:  // small, then beyond a byte, then beyond two
                return r < 300 ? r % 3 : r < 900 ? 1000 + r : -70000 - r;
            case 3:
                return r == 1500 ? -1 : r % 2;
            case 5:  // 0 and 1 only, as a class's flags
                return (r / 3) % 2;
            default:  // counts from the first row's 32767: no room for the second in 16 bits
                return r == 0 ? 32767 : 5 - r;
        }
    };
    ColumnStore store(columns);
    std::vector<std::string> texts;
    for (int r = 0; r < 2000; ++r) {
        texts.push_back(std::to_string(r * 7));
    }
    for (int r = 0; r < 2000; ++r) {
        std::vector<JetCell> cells(columns.size());
        for (int c = 0; c < 6; ++c) {
            cells[std::size_t(c)] = {JetCell::Kind::Integer, valueAt(c, r), 0, {}};
        }
        if (r % 11 == 5) {
            cells[2] = {};
        }
        cells[6] = {JetCell::Kind::Text, 0, 0, texts[std::size_t(r)]};
        store.append(cells);
    }
    const auto shared = std::make_shared<const ColumnStore>(std::move(store));
    ColumnStore one(columns);
    ColumnStore parts(columns);
    std::vector<ColumnStore::RowsOf> halves(2);
    halves[0].store = shared;
    halves[1].store = shared;
    for (std::uint32_t r = 0; r < 2000; ++r) {
        one.appendRow(*shared, r);
        halves[r < 1000 ? 0 : 1].rows.push_back(r);
    }
    parts.appendRows(halves, 4);
    for (const ColumnStore* s : {shared.get(), static_cast<const ColumnStore*>(&one),
                                 static_cast<const ColumnStore*>(&parts)}) {
        QCOMPARE(s->rowCount(), std::int64_t(2000));
        for (int r = 0; r < 2000; ++r) {
            for (int c = 0; c < 6; ++c) {
                const bool null = c == 2 && r % 11 == 5;
                QCOMPARE(s->isNull(r, c), null);
                QCOMPARE(s->cell(r, c).integer, null ? 0 : valueAt(c, r));
            }
            QCOMPARE(s->cell(r, 6).bytes, std::string_view(texts[std::size_t(r)]));
        }
    }
}

QTEST_GUILESS_MAIN(tst_ColumnStore)
#include "tst_ColumnStore.moc"
