// Results that refer to a snapshot's column store: the same text (and the same CSV encoding) as
// results taken as text, read from two threads at once, alive after their snapshot left the
// cache, and editable in the grid; and rows streamed to the CSV writer, none held, giving the
// same bytes.

#include <QBuffer>
#include <QFile>
#include <QTest>
#include <string>
#include <thread>

#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "db/TextTable.h"
#include "export/CsvWriter.h"
#include "results/GridModel.h"

using namespace kestrix;

namespace {

QString Shared(const QString& name) {
    return QStringLiteral(KESTRIX_SHARED_DIR "/fixtures/") + name;
}

#define SHARED_OR_SKIP(var, name)                     \
    const QString var = Shared(QStringLiteral(name)); \
    if (!QFile::exists(var))                          \
    QSKIP(qPrintable(QStringLiteral("%1 is not there").arg(var)))

// The fixture, select list and rest of a statement of sameTextAsTaken_data().
#define FETCH_STATEMENT_OR_SKIP()         \
    QFETCH(QString, fixture);             \
    QFETCH(QString, select);              \
    QFETCH(QString, rest);                \
    const QString path = Shared(fixture); \
    if (!QFile::exists(path))             \
    QSKIP("the shared fixtures are not there")

TextTable Rows(const QString& statement, const QString& path) {
    Recordset rs;
    rs.Open(statement, connectionStringFor(path));
    return rs.takeRows();
}

// Every cell with its Null flag, row by row.
std::string Dump(const TextTable& t) {
    std::string out;
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < t.columnCount(); ++c) {
            out += t.isNull(r, c) ? std::string("<Null>") : std::string(t.cell(r, c));
            out += '\x1f';
        }
        out += '\n';
    }
    return out;
}

}  // namespace

class tst_StoredRows : public QObject {
    Q_OBJECT

private slots:
    void init() { SnapshotCache::instance().clear(); }
    void cleanupTestCase() { SnapshotCache::instance().clear(); }
    void sameTextAsTaken_data();
    void sameTextAsTaken();
    void readFromTwoThreads();
    void outlivesItsSnapshot();
    void gridEdits();
    void streamedCsvSameBytes_data() { sameTextAsTaken_data(); }
    void streamedCsvSameBytes();
    void streamStopsWhenTold();
    void streamWithoutRowsWritesNothing();
};

void tst_StoredRows::sameTextAsTaken_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("rest");
    QTest::newRow("types") << "types.mdb"
                           << "*"
                           << "FROM Results";
    QTest::newRow("edge") << "edge.mdb"
                          << "*"
                          << "FROM Results";
    QTest::newRow("unicode") << "unicode.mdb"
                             << "*"
                             << "FROM Results ORDER BY Results.Name";
    QTest::newRow("search") << "demo.mdb"
                            << "Results.*"
                            << "FROM Results INNER JOIN [Class-Indicator] ON Results.ID = "
                               "[Class-Indicator].ID WHERE [Class-Indicator].Up = True ORDER BY "
                               "Results.ID DESC";
    QTest::newRow("chosen columns") << "demo.mdb"
                                    << "Results.ID, Results.ID"
                                    << "FROM Results WHERE Results.ID > 3";
    // Rows whose text fits Windows-1252 and rows whose text does not, from one stored column
    // that holds both.
    QTest::newRow("Latin-1 row") << "unicode.mdb"
                                 << "Results.ID, Results.Name"
                                 << "FROM Results WHERE Results.ID = 4";
    QTest::newRow("CJK row") << "unicode.mdb"
                             << "Results.Score, Results.Name"
                             << "FROM Results WHERE Results.ID = 6";
}

// A comment in the select list keeps the statement from being rewritten, so its values are
// taken as text.
void tst_StoredRows::sameTextAsTaken() {
    FETCH_STATEMENT_OR_SKIP();
    const TextTable referring = Rows(QStringLiteral("SELECT %1 %2").arg(select, rest), path);
    const TextTable taken =
        Rows(QStringLiteral("SELECT %1 /* as text */ %2").arg(select, rest), path);
    QVERIFY(referring.refersToStore());
    QVERIFY(!taken.refersToStore());
    QVERIFY(taken.rowCount() > 0);
    QCOMPARE(referring.rowCount(), taken.rowCount());
    QCOMPARE(referring.columnCount(), taken.columnCount());
    QCOMPARE(Dump(referring), Dump(taken));
    const QStringList header(referring.columnCount(), QStringLiteral("c"));
    QCOMPARE(CsvWriter::encodingFor(header, referring), CsvWriter::encodingFor(header, taken));
}

void tst_StoredRows::readFromTwoThreads() {
    SHARED_OR_SKIP(path, "types.mdb");
    const TextTable rows = Rows(QStringLiteral("SELECT * FROM Results"), path);
    QVERIFY(rows.refersToStore());
    const std::string expected = Dump(rows);
    std::string first;
    std::string second;
    std::thread a([&] {
        for (int i = 0; i < 200; ++i) {
            first = Dump(rows);
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 200; ++i) {
            second = Dump(rows);
        }
    });
    a.join();
    b.join();
    QCOMPARE(first, expected);
    QCOMPARE(second, expected);
}

void tst_StoredRows::outlivesItsSnapshot() {
    SHARED_OR_SKIP(path, "types.mdb");
    const QString statement = QStringLiteral("SELECT * FROM Results");
    const TextTable rows = Rows(statement, path);
    const std::string before = Dump(rows);
    SnapshotCache::instance().clear();
    // A new snapshot of the file is made; the old one lives on in the rows.
    QCOMPARE(Dump(Rows(statement, path)), before);
    QCOMPARE(Dump(rows), before);
}

// The grid's operations on a referring result: the result becomes text at the first edit.
void tst_StoredRows::gridEdits() {
    SHARED_OR_SKIP(path, "demo.mdb");
    const QString statement = QStringLiteral("SELECT ID, ID FROM Results ORDER BY ID");
    TextTable rows = Rows(statement, path);
    QVERIFY(rows.refersToStore());
    const qsizetype count = rows.rowCount();
    QVERIFY(count >= 3);
    GridModel grid;
    grid.showResult({QStringLiteral("A"), QStringLiteral("B")}, std::move(rows));
    const QString second = grid.cellText(2, 0);
    const QString last = grid.cellText(count, 1);
    QVERIFY(grid.setRow(1));
    QVERIFY(grid.setCol(1));
    grid.setText(QStringLiteral("edited"));
    QVERIFY(!grid.dataRows().refersToStore());
    QCOMPARE(grid.cellText(1, 1), QStringLiteral("edited"));
    QCOMPARE(grid.cellText(2, 0), second);
    grid.AddItem({QStringLiteral("x")});
    QCOMPARE(grid.Rows(), count + 2);
    QVERIFY(grid.RemoveItem(1));
    QCOMPARE(grid.cellText(1, 0), second);
    QCOMPARE(grid.cellText(count - 1, 1), last);
    grid.setCols(1);
    QCOMPARE(grid.Cols(), 1);
    QCOMPARE(grid.cellText(count, 0), QStringLiteral("x"));
}

// Both ways a statement's rows are stepped (row numbers into the store, or the values) write
// what the writer writes of the result taken as text, encoding included.
void tst_StoredRows::streamedCsvSameBytes() {
    FETCH_STATEMENT_OR_SKIP();
    const QString asText = QStringLiteral("SELECT %1 /* as text */ %2").arg(select, rest);
    Recordset rs;
    rs.Open(asText, connectionStringFor(path));
    QStringList header;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        header << rs.fieldName(i);
    }
    QByteArray expected;
    QBuffer expectedOut(&expected);
    expectedOut.open(QIODevice::WriteOnly);
    CsvWriter taken;
    QVERIFY(taken.write(&expectedOut, header, rs.Rows()));
    for (const QString& statement : {QStringLiteral("SELECT %1 %2").arg(select, rest), asText}) {
        const StatementStream stream(statement, connectionStringFor(path));
        QCOMPARE(stream.columns().names, header);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        CsvWriter streamed;
        QVERIFY2(streamed.write(&out, ResultRows(stream)), qPrintable(streamed.errorString()));
        QCOMPARE(streamed.encoding(), taken.encoding());
        QCOMPARE(bytes, expected);
    }
}

void tst_StoredRows::streamStopsWhenTold() {
    SHARED_OR_SKIP(path, "types.mdb");
    const StatementStream stream(QStringLiteral("SELECT * FROM Results"),
                                 connectionStringFor(path));
    QVERIFY(stream.each([](const StreamedRow&) { return true; }) > 2);
    QCOMPARE(stream.each([](const StreamedRow&) { return false; }), 1);
}

void tst_StoredRows::streamWithoutRowsWritesNothing() {
    SHARED_OR_SKIP(path, "demo.mdb");
    const StatementStream stream(QStringLiteral("SELECT * FROM Results WHERE ID < 0"),
                                 connectionStringFor(path));
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    CsvWriter writer;
    QVERIFY(!writer.write(&out, ResultRows(stream)));
    QVERIFY(writer.foundNoRows());
    QVERIFY(bytes.isEmpty());
}

QTEST_GUILESS_MAIN(tst_StoredRows)
#include "tst_StoredRows.moc"
