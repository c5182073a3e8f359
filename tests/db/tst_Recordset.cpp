// Recordset over the shared fixtures: every statement shape the program sends, Jet's
// comparisons, Null, navigation, refused statements, the file left untouched, the snapshot's
// reuse and refresh, and the errors a person sees.

#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>

#include "SharedFiles.h"
#include "TestHelpers.h"

#include "db/Collations.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/RunHooks.h"
#include "db/Snapshot.h"
#include "db/SnapshotCache.h"

using namespace kestrix;

namespace {

QString Fixture(const QString& name) {
    return SharedFiles::path(QStringLiteral("fixtures/") + name);
}

QString Connect(const QString& file) {
    return connectionStringFor(Fixture(file));
}

// The message of the DbError that `work` raises; empty text when it raises none.
template <typename Work>
QString ErrorOf(Work work) {
    try {
        work();
    } catch (const DbError& e) {
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
    return QString();
}

QStringList Column(Recordset& rs, int index) {
    QStringList out;
    if (rs.RecordCount() > 0) {
        rs.MoveFirst();
    }
    for (qsizetype r = rs.RecordCount(); r > 0; --r) {
        out.append(rs.fieldValue(index).isNull() ? QStringLiteral("<Null>")
                                                 : rs.fieldValue(index).text());
        rs.MoveNext();
    }
    return out;
}

QByteArray Digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The run as root hands the unreadable copy to the run as nobody through this variable.
const char* const kUnreadableCopy = "KESTRIX_TEST_UNREADABLE_COPY";
constexpr int kNobody = 65534;

const char* const kFiltered =
    "select Results.* from  Results inner join [Class-Indicator] on Results.ID = "
    "[Class-Indicator].ID ";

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
    void progressAndCancel_data();
    void progressAndCancel();
    void refused_data();
    void refused();
    void fileUntouched();
    void snapshotReuseAndRefresh();
    void fileErrors();
    void unreadableFile();
};

void tst_Recordset::init() {
    SnapshotCache::instance().clear();
}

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
    QTest::newRow("match values with a duplicate, an empty text and a Null")
        << "edge.mdb"
        << "select distinct [Probe ID] from Results where Results.[Probe ID] <> \"\"" << 27 << 1;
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
    QTest::newRow("Yes/No flag: True is -1")
        << "types.mdb" << filtered + " where [Class-Indicator].BoolFlag = 1 " << 0 << 15;
    QTest::newRow("Double flag") << "types.mdb"
                                 << filtered + " where [Class-Indicator].DoubleFlag = 1 " << 2
                                 << 15;
    QTest::newRow("sequence, one value")
        << "edge.mdb"
        << "select Results.* from  Results  where Results.[Gene Symbol] = 'abc' " << 3 << 11;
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
    QCOMPARE(rs.fieldName(7), QStringLiteral("FoldChange"));
    double previous = 1e300;
    for (const QString& text : Column(rs, 7)) {
        const double value = text.toDouble();
        QVERIFY2(value <= previous, qPrintable(text));
        previous = value;
    }
}

void tst_Recordset::exactDecimals() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    const QString connect = Connect(QStringLiteral("types.mdb"));
    Recordset rs;
    OPEN_OR_FAIL(rs, QStringLiteral("select ID from Results where MoneyCol >= 10"), connect);
    QCOMPARE(Column(rs, 0), QStringList({"3", "7", "10", "11", "12"}));
    rs.Close();
    OPEN_OR_FAIL(rs, QStringLiteral("select MoneyCol from Results Order By MoneyCol DESC "),
                 connect);
    const QStringList money = Column(rs, 0);
    QCOMPARE(money.first(), QStringLiteral("922337203685477.5807"));
    QCOMPARE(money[money.size() - 2], QStringLiteral("-922337203685477.5808"));
    rs.Close();
    OPEN_OR_FAIL(rs, QStringLiteral("select ID from Results where ABS(DecimalCol) >= 42"), connect);
    QCOMPARE(Column(rs, 0), QStringList({"2", "3", "7", "8"}));
}

void tst_Recordset::textCompares_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("= ignores case")
        << "edge.mdb"
        << "select ID from Results where [Gene Symbol] = 'ABC'" << QStringList{"4", "5", "6"};
    QTest::newRow("= keeps blanks")
        << "edge.mdb"
        << "select ID from Results where [Gene Symbol] = ' abc'" << QStringList{"7"};
    QTest::newRow("<> ignores case and skips Null")
        << "edge.mdb"
        << "select count(*) from Results where [Gene Symbol] <> \"myc\" and ID > 20"
        << QStringList{"5"};
    QTest::newRow("order by ignores case")
        << "edge.mdb"
        << "select [Gene Symbol] from Results where ID in (1, 21, 23, 4) order by [Gene Symbol]"
        << QStringList{"abc", "BRCA1", "MYC", "TP53"};
    QTest::newRow("unicode letters")
        << "unicode.mdb"
        << "select ID from Results where [Gene Symbol] in ('müller', 'белок', "
           "'STRASSE', 'straße', 'Α-TUBULIN')"
        << QStringList{"4", "5", "8", "14"};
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
    QCOMPARE(scores.mid(0, 4), QStringList({"<Null>", "<Null>", "<Null>", "-1234.5"}));
    rs.MoveFirst();
    const Value null = rs.fieldValue(0);
    QVERIFY(null.isNull());
    QCOMPARE(null.text(), QString());
    QCOMPARE(null.type(), JetType::Double);
}

void tst_Recordset::navigation() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    Recordset rs;
    QVERIFY(!rs.isOpen());
    QVERIFY(!ErrorOf([&] { rs.RecordCount(); }).isEmpty());
    OPEN_OR_FAIL(rs, QStringLiteral("Select ClassID,ClassNames From [Class Names] "),
                 Connect(QStringLiteral("edge.mdb")));
    QVERIFY(rs.isOpen());
    QCOMPARE(rs.fieldValue(0).text(), QStringLiteral("ClsA"));
    rs.MoveLast();
    QCOMPARE(rs.fieldValue(QStringLiteral("classid")).text(), QStringLiteral("ClsC"));
    rs.MoveFirst();
    QCOMPARE(rs.fieldValue(QStringLiteral("CLASSNAMES")).text(), QStringLiteral("Class A"));
    rs.MoveNext();
    rs.MoveNext();
    rs.MoveNext();
    QVERIFY(ErrorOf([&] { rs.fieldValue(0); }).contains(QStringLiteral("no current row")));
    QVERIFY(!ErrorOf([&] { rs.MoveNext(); }).isEmpty());
    rs.MoveFirst();
    QVERIFY(ErrorOf([&] {
                rs.fieldValue(QStringLiteral("Nope"));
            }).contains(QStringLiteral("\"Nope\"")));
    QVERIFY(!ErrorOf([&] { rs.fieldValue(2); }).isEmpty());
    QVERIFY(!ErrorOf([&] { rs.fieldName(-1); }).isEmpty());
    rs.Close();
    QVERIFY(!rs.isOpen());
    OPEN_OR_FAIL(rs, QStringLiteral("SELECT * FROM Results WHERE 1 = 2"),
                 Connect(QStringLiteral("edge.mdb")));
    QCOMPARE(rs.fieldName(1), QStringLiteral("Probe ID"));
    QVERIFY(!ErrorOf([&] { rs.MoveFirst(); }).isEmpty());
    QVERIFY(!ErrorOf([&] { rs.fieldValue(0); }).isEmpty());
}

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

void tst_Recordset::beforeRows_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("calls");
    QTest::newRow("rows")
        << QStringLiteral("select Results.* from  Results  where Results.[Gene Symbol] = 'TP53' ")
        << 1;
    QTest::newRow("no rows") << QStringLiteral("SELECT * FROM Results WHERE 1 = 2") << 0;
}

void tst_Recordset::beforeRows() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QFETCH(QString, statement);
    QFETCH(int, calls);
    // Twice: the second open gets the result the snapshot kept, and must say so too.
    for (int round = 0; round < 2; ++round) {
        int called = 0;
        qsizetype rowsSeen = -1;
        Recordset rs;
        try {
            rs.Open(statement, Connect(QStringLiteral("edge.mdb")), [&] {
                ++called;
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

// Progress while the table is read and the statement runs; a cancel at each of those points
// stops the run, and the next run reads the whole table afresh.
void tst_Recordset::progressAndCancel_data() {
    QTest::addColumn<int>("cancelAt");  // -1 none, 0 before the run, 1 reading, 2 running
    QTest::newRow("no cancel") << -1;
    QTest::newRow("before the run") << 0;
    QTest::newRow("while reading the table") << 1;
    QTest::newRow("while the statement runs") << 2;
}

void tst_Recordset::progressAndCancel() {
    KESTRIX_SHARED_FILE(big, "fixtures/big.mdb");
    QFETCH(int, cancelAt);
    SnapshotCache::instance().clear();
    const QString statement = QStringLiteral("SELECT * FROM Results ORDER BY ID DESC");
    std::atomic<bool> cancel{cancelAt == 0};
    std::vector<RunProgress> seen;
    RunHooks hooks;
    hooks.cancel = &cancel;
    hooks.progress = [&](const RunProgress& p) {
        seen.push_back(p);
        if ((cancelAt == 1 && p.step == RunProgress::Step::ReadingTable && p.done > 0) ||
            (cancelAt == 2 && p.step == RunProgress::Step::RunningStatement)) {
            cancel = true;
        }
    };
    Recordset rs;
    bool cancelled = false;
    try {
        rs.Open(statement, Connect(QStringLiteral("big.mdb")), hooks);
    } catch (const RunCancelled&) {
        cancelled = true;
    }
    QCOMPARE(cancelled, cancelAt >= 0);
    if (cancelAt == 0) {
        QVERIFY(seen.empty());
    } else {
        QVERIFY(!seen.empty());
        QCOMPARE(seen.front().step, RunProgress::Step::ReadingTable);
        QCOMPARE(seen.front().table, QStringLiteral("Results"));
        QCOMPARE(seen.front().total, std::int64_t(40000));
        const bool ran = std::any_of(seen.begin(), seen.end(), [](const RunProgress& p) {
            return p.step == RunProgress::Step::RunningStatement;
        });
        QCOMPARE(ran, cancelAt != 1);
    }
    if (!cancelled) {
        QCOMPARE(rs.RecordCount(), 40000);
        const auto last = std::find_if(seen.rbegin(), seen.rend(), [](const RunProgress& p) {
            return p.step == RunProgress::Step::ReadingTable;
        });
        QCOMPARE(last->done, std::int64_t(40000));
        return;
    }
    // Nothing half read is kept: the same statement gets every row.
    Recordset again;
    again.Open(statement, Connect(QStringLiteral("big.mdb")));
    QCOMPARE(again.RecordCount(), 40000);
    again.MoveFirst();
    QCOMPARE(again.fieldValue(QStringLiteral("ID")).text(), QStringLiteral("40000"));
}

void tst_Recordset::refused_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    QTest::newRow("insert") << "INSERT INTO Results (ID) VALUES (5000)"
                            << "add rows";
    QTest::newRow("update") << "UPDATE Results SET Name = 'x'"
                            << "change rows";
    QTest::newRow("delete") << "DELETE FROM Results"
                            << "delete rows";
    QTest::newRow("drop") << "DROP TABLE Results"
                          << "drop";
    QTest::newRow("create") << "CREATE TABLE x (a)"
                            << "create";
    QTest::newRow("attach") << "ATTACH DATABASE '/tmp/kestrix-x.db' AS x"
                            << "attach";
    QTest::newRow("pragma") << "PRAGMA writable_schema = 1"
                            << "PRAGMA";
    QTest::newRow("pragma as a function") << "select * from pragma_table_info('Results')"
                                          << "PRAGMA";
    QTest::newRow("two statements") << "SELECT * FROM Results; DELETE FROM Results"
                                    << "more than one statement";
    QTest::newRow("two selects") << "select 1; select 2"
                                 << "more than one statement";
    QTest::newRow("transaction") << "BEGIN"
                                 << "transaction";
    QTest::newRow("extension") << "select load_extension('/tmp/x')"
                               << "extension";
    QTest::newRow("empty") << "  "
                           << "empty";
}

void tst_Recordset::refused() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QFETCH(QString, statement);
    QFETCH(QString, message);
    const QString connect = Connect(QStringLiteral("demo.mdb"));
    Recordset rs;
    const QString error = ErrorOf([&] { rs.Open(statement, connect); });
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(!rs.isOpen());
    // Refused before it ran: the copy still holds every row.
    OPEN_OR_FAIL(rs, QStringLiteral("select count(*) from Results"), connect);
    QCOMPARE(rs.fieldValue(0).text(), QStringLiteral("2000"));
}

void tst_Recordset::fileUntouched() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("project.mdb"));
    QVERIFY(QFile::copy(demo, copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray before = Digest(copy);
    const QDateTime modified = QFileInfo(copy).lastModified();
    const QString connect = connectionStringFor(copy);
    const QStringList statements = {
        QStringLiteral("Select * from [Kestrix Display] "),
        QStringLiteral("Select ClassID,ClassNames From [Class Names] "),
        QStringLiteral("select distinct [Gene Symbol] from Results where Results.[Gene Symbol] "
                       "<> \"\""),
        QStringLiteral("SELECT * FROM Results WHERE 1 = 2"),
        QString::fromLatin1(kFiltered) +
            " where ([Class-Indicator].Up = 1  or [Class-Indicator].Sig = 1 )And ABS(TStat) "
            ">= 2 Order By PValue ASC ",
        QStringLiteral("select Results.* from  Results  where Results.[Gene Symbol] = 'ACTB' "),
        QStringLiteral("DELETE FROM Results"),
        QStringLiteral("select nothing from Results"),
    };
    for (const QString& statement : statements) {
        Recordset rs;
        ErrorOf([&] { rs.Open(statement, connect); });
    }
    QCOMPARE(Digest(copy), before);
    QCOMPARE(QFileInfo(copy).lastModified(), modified);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("project.mdb")});
}

void tst_Recordset::snapshotReuseAndRefresh() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("switch.mdb"));
    QVERIFY(QFile::copy(Fixture(QStringLiteral("edge.mdb")), path));
    const QString connect = connectionStringFor(path);
    const QString count = QStringLiteral("select count(*) from Results");
    Recordset rs;
    OPEN_OR_FAIL(rs, count, connect);
    QCOMPARE(rs.fieldValue(0).text(), QStringLiteral("30"));
    rs.Close();
    auto& cache = SnapshotCache::instance();
    const std::shared_ptr<Snapshot> first = cache.get(path);
    QVERIFY(first->isLoaded(QStringLiteral("Results")));
    QCOMPARE(cache.get(path), first);

    // Same bytes, new modification time: read afresh.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                             QFileDevice::FileModificationTime));
    file.close();
    const std::shared_ptr<Snapshot> second = cache.get(path);
    QVERIFY(second != first);
    QVERIFY(!second->isLoaded(QStringLiteral("Results")));

    // Another database under the same name.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(demo, path));
    OPEN_OR_FAIL(rs, count, connect);
    QCOMPARE(rs.fieldValue(0).text(), QStringLiteral("2000"));
    rs.Close();

    // Gone: the next open says so instead of using the copy.
    QVERIFY(QFile::remove(path));
    QVERIFY(ErrorOf([&] { rs.Open(count, connect); }).contains(QStringLiteral("does not exist")));
}

void tst_Recordset::fileErrors() {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.mdb"));
    const QString any = QStringLiteral("Select * from [Kestrix Display] ");
    Recordset rs;
    QString error = ErrorOf([&] { rs.Open(any, connectionStringFor(missing)); });
    QVERIFY2(error.contains(missing) && error.contains(QStringLiteral("does not exist")),
             qPrintable(error));
    error = ErrorOf([&] { rs.Open(any, connectionStringFor(dir.path())); });
    QVERIFY2(error.contains(dir.path()) && error.contains(QStringLiteral("folder")),
             qPrintable(error));
    error = ErrorOf([&] { rs.Open(any, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;")); });
    QVERIFY2(error.contains(QStringLiteral("Data Source=")), qPrintable(error));
    error = ErrorOf([&] { rs.Open(any, connectionStringFor(QString())); });
    QVERIFY2(error.contains(QStringLiteral("No database file")), qPrintable(error));
    QCOMPARE(dataSourceOf(connectionStringFor(QStringLiteral("/a b/c;d.mdb"))),
             QStringLiteral("/a b/c;d.mdb"));
}

// A file this user may not read. As root every file can be read, so the case runs again in
// a copy of this program as the user nobody (through setpriv), on a copy the test makes here.
void tst_Recordset::unreadableFile() {
    // In the run as nobody, the copy made by the run as root.
    QString copy = qEnvironmentVariable(kUnreadableCopy);
    QTemporaryDir dir;
    if (copy.isEmpty()) {
        KESTRIX_SHARED_FILE(edge, "fixtures/edge.mdb");
        QVERIFY(dir.isValid());
        // Open to everyone, so that only the file's own permissions stop the reading.
        QVERIFY(QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::ExeOther));
        copy = dir.filePath(QStringLiteral("locked.mdb"));
        QVERIFY(QFile::copy(edge, copy));
        QVERIFY(QFile::setPermissions(copy, QFileDevice::WriteOwner));
    } else {
        QCOMPARE(::geteuid(), uid_t(kNobody));
    }
    if (::geteuid() == 0) {
        QProcess nobody;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kUnreadableCopy), copy);
        nobody.setProcessEnvironment(environment);
        nobody.setProcessChannelMode(QProcess::MergedChannels);
        const QString id = QString::number(kNobody);
        nobody.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                      QStringLiteral("--clear-groups"), QStringLiteral("--"),
                      QCoreApplication::applicationFilePath(), QStringLiteral("unreadableFile")});
        QVERIFY2(nobody.waitForFinished(60000), qPrintable(nobody.errorString()));
        const QByteArray output = nobody.readAll();
        QVERIFY2(nobody.exitStatus() == QProcess::NormalExit && nobody.exitCode() == 0,
                 output.constData());
        QVERIFY2(output.contains("PASS   : tst_Recordset::unreadableFile()"), output.constData());
        return;
    }
    Recordset rs;
    const QString error = ErrorOf(
        [&] { rs.Open(QStringLiteral("select * from Results"), connectionStringFor(copy)); });
    QCOMPARE(
        error,
        QStringLiteral("The database file \"%1\" cannot be read: permission denied.").arg(copy));
}

QTEST_GUILESS_MAIN(tst_Recordset)
#include "tst_Recordset.moc"
