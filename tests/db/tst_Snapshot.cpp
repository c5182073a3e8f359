// The snapshot of a packed database: when it is read afresh, what a failing statement says,
// tables whose names SQLite keeps for itself, and values whose text SQLite's storage could lose.

#include <fcntl.h>
#include <sys/stat.h>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TestHelpers.h"
#include "ToolRun.h"

#include "db/DbError.h"
#include "db/FileIdentity.h"
#include "db/Recordset.h"
#include "db/Snapshot.h"
#include "db/SnapshotCache.h"

using namespace kestrix;

namespace {

QString Packed(const QString& name) {
    return QStringLiteral(KESTRIX_TESTDATA_DIR "/") + name + QStringLiteral(".mdb");
}

#define PACKED_OR_SKIP(var, name)                     \
    const QString var = Packed(QStringLiteral(name)); \
    if (!QFile::exists(var))                          \
    QSKIP(qPrintable(QStringLiteral("the packed fixture %1 is not built").arg(var)))

// Column 0 of every row of `statement`, Null as "<Null>".
QStringList Column(const QString& statement, const QString& path) {
    Recordset rs;
    rs.Open(statement, connectionStringFor(path));
    QStringList out;
    for (qsizetype r = rs.RecordCount(); r > 0; --r) {
        out.append(rs.fieldValue(0).isNull() ? QStringLiteral("<Null>") : rs.fieldValue(0).text());
        rs.MoveNext();
    }
    return out;
}

}  // namespace

class tst_Snapshot : public QObject {
    Q_OBJECT

private slots:
    void init() { SnapshotCache::instance().clear(); }
    void cleanupTestCase() { SnapshotCache::instance().clear(); }

    void rewrittenWithTimeSetBack();
    void statementInDetails();
    void negativeZero_data();
    void negativeZero();
    void sqliteTableNames_data();
    void sqliteTableNames();
    void sqliteTableNamesInTheSearch();
    void hugeIds_data();
    void hugeIds();
    void hugeIdsInTheSearch_data();
    void hugeIdsInTheSearch();
};

// Rewritten in place at the same size with its modification time put back: device, inode,
// size and modification time are as before, and the status-change time tells.
void tst_Snapshot::rewrittenWithTimeSetBack() {
    PACKED_OR_SKIP(small, "small");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rewritten.mdb"));
    QVERIFY(QFile::copy(small, path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const qsizetype at = bytes.indexOf("induced");
    QVERIFY(at > 0);
    QCOMPARE(bytes.indexOf("induced", at + 1), -1);
    bytes.replace(at, 7, "reduced");

    const QString statement = QStringLiteral("select Note from Results where ID = 1");
    QCOMPARE(Column(statement, path), QStringList{"induced"});
    const FileIdentity before = SnapshotCache::instance().get(path)->identity();
    struct stat original {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &original) == 0);

    const auto rewrite = [&] {
        QFile out(path);
        if (!out.open(QIODevice::ReadWrite) || out.write(bytes) != bytes.size()) {
            return FileIdentity{};
        }
        out.close();
        const timespec times[2] = {original.st_atim, original.st_mtim};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        return FileIdentity::of(path);
    };
    // The kernel stamps a status change with a coarse clock: rewrite until the stamp moves.
    FileIdentity after = rewrite();
    QTRY_VERIFY((after = rewrite()).changedNs != before.changedNs);
    QCOMPARE(after.device, before.device);
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(after.size, before.size);
    QCOMPARE(after.modifiedNs, before.modifiedNs);

    QCOMPARE(Column(statement, path), QStringList{"reduced"});
}

// A statement the engine rejects: the message names the file and the reason in one line; the
// statement itself is in the details.
void tst_Snapshot::statementInDetails() {
    PACKED_OR_SKIP(small, "small");
    const QString statement = QStringLiteral("select Results.* from Results where ID >> ");
    Recordset rs;
    try {
        rs.Open(statement, connectionStringFor(small));
        QFAIL("the statement ran");
    } catch (const DbError& e) {
        QCOMPARE(
            e.message(),
            QStringLiteral("The statement cannot be run on \"%1\": incomplete input.").arg(small));
        QCOMPARE(e.details(), QStringLiteral("Statement: ") + statement);
    }
}

void tst_Snapshot::negativeZero_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("Double") << "select Dbl from Results order by ID"
                            << QStringList{"-0", "0", "-1.5", "0.25"};
    QTest::newRow("Single") << "select Sgl from Results order by ID"
                            << QStringList{"-0", "0", "-1.5", "0.25"};
    // -0 equals 0 and is not below it, as Jet compares them.
    QTest::newRow("equal to zero")
        << "select ID from Results where Dbl = 0 and Sgl = 0" << QStringList{"1", "2"};
    QTest::newRow("below zero") << "select ID from Results where Dbl < 0 or Sgl < 0"
                                << QStringList{"3"};
    QTest::newRow("sorted") << "select Dbl from Results order by Dbl, ID"
                            << QStringList{"-1.5", "-0", "0", "0.25"};
}

// kestrix-pack writes -0 from the CSV text "-0"; the snapshot keeps its sign.
void tst_Snapshot::negativeZero() {
    PACKED_OR_SKIP(path, "negative-zero");
    QFETCH(QString, statement);
    QFETCH(QStringList, values);
    QCOMPARE(Column(statement, path), values);
}

void tst_Snapshot::sqliteTableNames_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("sqlite_stat1") << "select tbl from sqlite_stat1"
                                  << QStringList{"Results", "Class-Indicator"};
    QTest::newRow("sqlite_master in brackets")
        << "select sql from [sqlite_master]" << QStringList{"not SQLite's own"};
    QTest::newRow("another case, a qualified column")
        << "select SQLITE_MASTER.name from Sqlite_Master" << QStringList{"Results"};
    QTest::newRow("an alias") << "select m.type from sqlite_master m where m.name = 'Results'"
                              << QStringList{"table"};
    QTest::newRow("joined with a project table")
        << "select Results.ID from Results inner join sqlite_stat1 on sqlite_stat1.tbl = "
           "'Class-Indicator' where Results.ID < 3"
        << QStringList{"1", "2"};
    QTest::newRow("a subquery") << "select count(*) from (select * from [Class Names], Statistic)"
                                << QStringList{"6"};
    QTest::newRow("a WITH table of the same name")
        << "with Statistic as (select 'own' as Statistic) select Statistic from Statistic"
        << QStringList{"own"};
    QTest::newRow("a class search")
        << "select Results.ID from  Results inner join [Class-Indicator] on Results.ID = "
           "[Class-Indicator].ID  where [Class-Indicator].Up = 1  Order By PValue ASC "
        << QStringList{"9", "1", "12", "8", "2"};
}

// Access allows any table name, those SQLite keeps for itself ("sqlite_...") included:
// statements name the tables as the file does and read them.
void tst_Snapshot::sqliteTableNames() {
    PACKED_OR_SKIP(path, "sqlite-names");
    QFETCH(QString, statement);
    QFETCH(QStringList, values);
    QCOMPARE(Column(statement, path), values);
}

// The program opens such a file: kestrix-search shows the lists and runs a class search.
void tst_Snapshot::sqliteTableNamesInTheSearch() {
    PACKED_OR_SKIP(path, "sqlite-names");
    const ToolOutcome info =
        RunTool(QStringLiteral("kestrix-search"), {QStringLiteral("--info"), path});
    QVERIFY2(info.exitCode == 0, info.err.constData());
    QVERIFY2(info.out.contains("Small test project"), info.out.constData());
    const ToolOutcome search = RunTool(
        QStringLiteral("kestrix-search"),
        {QStringLiteral("--class"), QStringLiteral("Up"), QStringLiteral("--fields"),
         QStringLiteral("ID"), QStringLiteral("--encoding"), QStringLiteral("utf-8"), path});
    QVERIFY2(search.exitCode == 0, search.err.constData());
    QCOMPARE(search.out,
             QByteArray("\"ID\",\r\n\"1\",\r\n\"2\",\r\n\"8\",\r\n\"9\",\r\n\"12\",\r\n"));
}

void tst_Snapshot::hugeIds_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("values");
    // The join looks each Double ID of Results up in the index of the Long IDs.
    QTest::newRow("a class search")
        << "select Results.ID from  Results inner join [Class-Indicator] on Results.ID = "
           "[Class-Indicator].ID  where [Class-Indicator].Up = 1  Order By PValue ASC "
        << QStringList{"1", "2"};
    QTest::newRow("the other way round")
        << "select [Class-Indicator].ID from [Class-Indicator] inner join Results on "
           "[Class-Indicator].ID = Results.ID order by [Class-Indicator].ID"
        << QStringList{"1", "2"};
    QTest::newRow("looked up by value")
        << "select count(*) from [Class-Indicator] where ID = 1e300 or ID = -1e300 or ID = 9.3e18"
        << QStringList{"0"};
    QTest::newRow("shown as stored")
        << "select ID from Results where ID > 1e18 or ID < -1e18 order by ID"
        << QStringList{"-1E+300", "9.3E+18", "1E+300"};
}

// Double IDs beyond every whole number (1e300, 9.3e18) equal no Long ID: they are left out of
// the join, never cast (undefined beyond int64's range, which the sanitizer build checks).
void tst_Snapshot::hugeIds() {
    PACKED_OR_SKIP(path, "huge-id");
    QFETCH(QString, statement);
    QFETCH(QStringList, values);
    QCOMPARE(Column(statement, path), values);
}

void tst_Snapshot::hugeIdsInTheSearch_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("Double IDs in Results") << "huge-id";
    // The plot's colours take each class row's ID as a whole number.
    QTest::newRow("Double IDs in Class-Indicator") << "huge-class-id";
}

// kestrix-search's class search and its volcano plot, whose colours look the IDs up as well.
void tst_Snapshot::hugeIdsInTheSearch() {
    QFETCH(QString, fixture);
    const QString path = Packed(fixture);
    if (!QFile::exists(path)) {
        QSKIP(qPrintable(QStringLiteral("the packed fixture %1 is not built").arg(path)));
    }
    const ToolOutcome search = RunTool(
        QStringLiteral("kestrix-search"),
        {QStringLiteral("--class"), QStringLiteral("Up"), QStringLiteral("--fields"),
         QStringLiteral("ID"), QStringLiteral("--encoding"), QStringLiteral("utf-8"), path});
    QVERIFY2(search.exitCode == 0, search.err.constData());
    QCOMPARE(search.out, QByteArray("\"ID\",\r\n\"1\",\r\n\"2\",\r\n"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString figure = dir.filePath(QStringLiteral("volcano.svg"));
    const ToolOutcome plot =
        RunTool(QStringLiteral("kestrix-search"),
                {QStringLiteral("--class"), QStringLiteral("Up"), QStringLiteral("--plot"),
                 QStringLiteral("volcano"), QStringLiteral("-o"), figure, path});
    QVERIFY2(plot.exitCode == 0, plot.err.constData());
    QVERIFY(QFile(figure).size() > 1000);
}

QTEST_GUILESS_MAIN(tst_Snapshot)
#include "tst_Snapshot.moc"
