// A large table read as a stream by each statement, rather than held: every statement gives the
// same rows, cells and order as when the table is held whole, by run() and by each(); a plan
// that would read the table twice, or inside another loop, holds it after all; a statement
// stopped early, cancelled or failing leaves the snapshot able to run the next one.

#include <QFile>
#include <QTest>
#include <atomic>
#include <limits>
#include <string>

#include "db/FileIdentity.h"
#include "db/Snapshot.h"

using namespace kestrix;

namespace {

QString Big() {
    return QStringLiteral(KESTRIX_SHARED_DIR "/fixtures/big.mdb");
}

// Every cell with its Null flag, row by row, as run() gives them.
std::string Dump(const ResultSet& result) {
    std::string out = result.names.join(u'|').toStdString() + '\n';
    for (qsizetype r = 0; r < result.rows.rowCount(); ++r) {
        for (int c = 0; c < result.rows.columnCount(); ++c) {
            out += result.rows.isNull(r, c) ? std::string("<Null>")
                                            : std::string(result.rows.cell(r, c));
            out += '\x1f';
        }
        out += '\n';
    }
    return out;
}

// The same as each() hands them; at most `most` rows when it is not negative.
std::string DumpEach(Snapshot& snapshot, const QString& statement, std::int64_t most = -1) {
    const StatementColumns columns = snapshot.columns(statement);
    std::string out = columns.names.join(u'|').toStdString() + '\n';
    std::int64_t rows = 0;
    snapshot.each(statement, {}, [&](const StreamedRow& row) {
        for (int c = 0; c < int(columns.names.size()); ++c) {
            out += row.isNull(c) ? std::string("<Null>") : std::string(row.cell(c));
            out += '\x1f';
        }
        out += '\n';
        return most < 0 || ++rows < most;
    });
    return out;
}

struct StreamFrom {
    explicit StreamFrom(std::int64_t rows) { Snapshot::streamTablesFrom(rows); }
    ~StreamFrom() { Snapshot::streamTablesFrom(50000); }
};

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

}  // namespace

class tst_StreamedTables : public QObject {
    Q_OBJECT

private slots:
    void sameRows_data();
    void sameRows();
    void earlyStopAndNextStatement();
    void cancelAndFailure();
};

void tst_StreamedTables::sameRows_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("streams");  // whether Results stays unread
    const QString join = QStringLiteral(
        " from Results inner join [Class-Indicator] on Results.ID = [Class-Indicator].ID ");
    QTest::newRow("class, unsorted") << QStringLiteral("select Results.*") + join +
                                            QStringLiteral("where [Class-Indicator].Up = 1")
                                     << true;
    QTest::newRow("class and cut-off, sorted")
        << QStringLiteral("select Results.*") + join +
               QStringLiteral(
                   "where [Class-Indicator].Up = 1 And FoldChange > 1 Order By FoldChange ASC")
        << true;
    QTest::newRow("sorted descending, ties")
        << QStringLiteral("select Results.* from Results order by [Gene Symbol] desc") << true;
    QTest::newRow("every row") << QStringLiteral("select * from Results") << true;
    QTest::newRow("some columns, an expression")
        << QStringLiteral(
               "select [Probe Set ID], FoldChange * 2 as Twice from Results where PValue < 0.01")
        << true;
    QTest::newRow("distinct values")
        << QStringLiteral(
               "select distinct [Gene Symbol] from Results where [Gene Symbol] like 'A%'")
        << true;
    QTest::newRow("count") << QStringLiteral("select count(*), max(FoldChange) from Results")
                           << true;
    QTest::newRow("in a list")
        << QStringLiteral(
               "select Results.* from Results where [Probe Set ID] in ('1007_s_at', "
               "'1053_at', 'none')")
        << true;
    // Read twice, or inside another loop: held whole, as before.
    QTest::newRow("self join")
        << QStringLiteral(
               "select a.[Probe Set ID] from Results a inner join Results b on a.ID = "
               "b.ID + 1 where a.ID < 50")
        << false;
    QTest::newRow("subquery")
        << QStringLiteral(
               "select [Probe Set ID] from Results where FoldChange > (select "
               "avg(FoldChange) from Results) order by ID")
        << false;
}

void tst_StreamedTables::sameRows() {
    QFETCH(QString, statement);
    QFETCH(bool, streams);
    if (!QFile::exists(Big())) {
        QSKIP("the shared fixtures are not there");
    }
    std::string held;
    std::string heldEach;
    {
        const StreamFrom never(kNever);
        Snapshot snapshot(Big(), FileIdentity::of(Big()));
        held = Dump(*snapshot.run(statement));
        QVERIFY(snapshot.isLoaded(QStringLiteral("Results")));
        heldEach = DumpEach(snapshot, statement);
    }
    const StreamFrom always(0);
    Snapshot snapshot(Big(), FileIdentity::of(Big()));
    const std::shared_ptr<ResultSet> streamed = snapshot.run(statement);
    QCOMPARE(snapshot.isLoaded(QStringLiteral("Results")), !streams);
    QVERIFY(held.size() > 10);
    QCOMPARE(Dump(*streamed), held);
    // each() on a snapshot of its own, so that it steps rather than take run()'s kept result.
    Snapshot again(Big(), FileIdentity::of(Big()));
    QCOMPARE(DumpEach(again, statement), heldEach);
    QCOMPARE(again.isLoaded(QStringLiteral("Results")), !streams);
}

void tst_StreamedTables::earlyStopAndNextStatement() {
    if (!QFile::exists(Big())) {
        QSKIP("the shared fixtures are not there");
    }
    const QString all = QStringLiteral("select * from Results");
    const QString sorted = QStringLiteral("select * from Results order by FoldChange desc");
    std::string firstTen;
    std::string sortedHeld;
    std::string sortedTen;
    {
        const StreamFrom never(kNever);
        Snapshot snapshot(Big(), FileIdentity::of(Big()));
        firstTen = DumpEach(snapshot, all, 10);
        sortedHeld = DumpEach(snapshot, sorted);
        sortedTen = DumpEach(snapshot, sorted, 10);
    }
    const StreamFrom always(0);
    Snapshot snapshot(Big(), FileIdentity::of(Big()));
    // Stopped after ten rows, the reading of the rest stops too; the next statement reads anew.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(DumpEach(snapshot, all, 10), firstTen);
    }
    QCOMPARE(DumpEach(snapshot, sorted), sortedHeld);
    // The sorted rows are kept as they pass: stopped early, they go with the statement.
    QCOMPARE(DumpEach(snapshot, sorted, 10), sortedTen);
    QCOMPARE(DumpEach(snapshot, all, 10), firstTen);
    QVERIFY(!snapshot.isLoaded(QStringLiteral("Results")));
}

void tst_StreamedTables::cancelAndFailure() {
    if (!QFile::exists(Big())) {
        QSKIP("the shared fixtures are not there");
    }
    const StreamFrom always(0);
    Snapshot snapshot(Big(), FileIdentity::of(Big()));
    const QString statement = QStringLiteral("select * from Results order by ID desc");
    // Cancelled as the reading goes on: RunCancelled, and the next run gives every row.
    std::atomic<bool> cancel{false};
    RunHooks hooks;
    hooks.cancel = &cancel;
    int windows = 0;
    hooks.progress = [&](const RunProgress& p) {
        if (p.step == RunProgress::Step::ReadingTable && p.done > 0 && ++windows == 2) {
            cancel = true;
        }
    };
    QVERIFY_THROWS_EXCEPTION(RunCancelled, snapshot.run(statement, hooks));
    QVERIFY(windows >= 2);
    const std::shared_ptr<ResultSet> result = snapshot.run(statement);
    QCOMPARE(result->rows.rowCount(), qsizetype(40000));
    QCOMPARE(std::string(result->rows.cell(0, 0)), std::string("40000"));
    // A statement that fails as it steps says why and leaves the snapshot working.
    QVERIFY_THROWS_EXCEPTION(
        DbError, snapshot.run(QStringLiteral("select * from Results where ID > 20000 and "
                                             "abs(-9223372036854775807 - 1 + ID * 0) > 0")));
    QCOMPARE(snapshot.run(QStringLiteral("select count(*) from Results"))->rows.cell(0, 0),
             std::string_view("40000"));
}

QTEST_GUILESS_MAIN(tst_StreamedTables)
#include "tst_StreamedTables.moc"
