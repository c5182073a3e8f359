// Recordset runs that stop or are refused, and the file they read: progress and cancel,
// refused statements, the file left untouched, the snapshot's reuse and refresh, and the
// errors a person sees.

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

#include "RecordsetTesting.h"
#include "SharedFiles.h"
#include "TestHelpers.h"

#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/RunHooks.h"
#include "db/Snapshot.h"
#include "db/SnapshotCache.h"

using namespace kestrix;
using namespace recordset;

namespace {

// Runs Recordset::Open() in ways that end early or fail, and checks what is left behind: no
// half-read table, no changed file, no open recordset, and an error that names the cause. Digest()
// serves the check of the file by hashing its whole content, and gives an empty array if the file
// cannot be opened. Other tests look at when the SnapshotCache reuses a snapshot and when it must
// read the file afresh. One test starts this same program again as another user, since root's
// rights would hide the failure it looks for.
QByteArray Digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The run as root hands the unreadable copy to the run as nobody through this variable.
const char* const kUnreadableCopy = "KESTRIX_TEST_UNREADABLE_COPY";
// The usual number of the user nobody on Linux. It serves as user and group id for the second run,
// which also checks that it really has it.
constexpr int kNobody = 65534;

}  // namespace

class tst_RecordsetSafety : public QObject {
    Q_OBJECT

private slots:
    void init();
    void progressAndCancel_data();
    void progressAndCancel();
    void refused_data();
    void refused();
    void fileUntouched();
    void snapshotReuseAndRefresh();
    void fileErrors();
    void unreadableFile();
};

// Gives each test and each data row an empty cache, so that a run has to read its tables from the
// file and report progress on it.
void tst_RecordsetSafety::init() {
    SnapshotCache::instance().clear();
}

// Progress while the table is read and the statement runs; a cancel at each of those points
// stops the run, and the next run reads the whole table afresh.
void tst_RecordsetSafety::progressAndCancel_data() {
    QTest::addColumn<int>("cancelAt");  // -1 none, 0 before the run, 1 reading, 2 running
    QTest::newRow("no cancel") << -1;
    QTest::newRow("before the run") << 0;
    QTest::newRow("while reading the table") << 1;
    QTest::newRow("while the statement runs") << 2;
}

void tst_RecordsetSafety::progressAndCancel() {
    KESTRIX_SHARED_FILE(big, "fixtures/big.mdb");
    QFETCH(int, cancelAt);
    SnapshotCache::instance().clear();
    const QString statement = QStringLiteral("SELECT * FROM Results ORDER BY ID DESC");
    // For case 0 the flag is set before Open() is called, so the run must stop before its first
    // progress report and seen stays empty.
    std::atomic<bool> cancel{cancelAt == 0};
    std::vector<RunProgress> seen;
    RunHooks hooks;
    hooks.cancel = &cancel;
    hooks.progress = [&](const RunProgress& p) {
        seen.push_back(p);
        // Waiting for done > 0 puts the cancel after some rows have been read, so there is a
        // partly read table to throw away.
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
        // The statement's step is reported without a cancel, and in case 2 as well, where that
        // very report sets the flag. Only a cancel during the reading, case 1, ends the run before
        // it.
        QCOMPARE(ran, cancelAt != 1);
    }
    if (!cancelled) {
        QCOMPARE(rs.RecordCount(), 40000);
        // Searched from the back, as reports on the running statement come after those on the
        // table. The last one on the table must have reached all 40000 rows.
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
    // The statement sorts by ID downwards, so the first row holds the highest ID.
    QCOMPARE(again.fieldValue(QStringLiteral("ID")).text(), QStringLiteral("40000"));
}

// message is a part of the error that must appear in it, case included, so each statement has to
// be refused for its own reason and not with a general failure.
void tst_RecordsetSafety::refused_data() {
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
    // Both halves only read, so it is the second statement as such that is refused, not a change
    // to the data.
    QTest::newRow("two selects") << "select 1; select 2"
                                 << "more than one statement";
    QTest::newRow("transaction") << "BEGIN"
                                 << "transaction";
    QTest::newRow("extension") << "select load_extension('/tmp/x')"
                               << "extension";
    QTest::newRow("empty") << "  "
                           << "empty";
}

void tst_RecordsetSafety::refused() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QFETCH(QString, statement);
    QFETCH(QString, message);
    const QString connect = Connect(QStringLiteral("demo.mdb"));
    Recordset rs;
    const QString error = ErrorOf([&] { rs.Open(statement, connect); });
    QVERIFY2(error.contains(message), qPrintable(error));
    // A failed open leaves the recordset closed, and the same object can be opened again below.
    QVERIFY(!rs.isOpen());
    // Refused before it ran: the copy still holds every row.
    OPEN_OR_FAIL(rs, QStringLiteral("select count(*) from Results"), connect);
    QCOMPARE(rs.fieldValue(0).text(), QStringLiteral("2000"));
}

// Runs statements that read, one that is refused and one that asks for a column named nothing,
// then compares the file's hash, its modification time and the content of its folder with what
// they were before.
void tst_RecordsetSafety::fileUntouched() {
    KESTRIX_SHARED_FILE(demo, "fixtures/demo.mdb");
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("project.mdb"));
    QVERIFY(QFile::copy(demo, copy));
    // With a writable copy, an unchanged file cannot be put down to its permissions.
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
        // The outcome is dropped on purpose: whether a statement works or fails, the file has to
        // stay as it was.
        ErrorOf([&] { rs.Open(statement, connect); });
    }
    QCOMPARE(Digest(copy), before);
    // Catches a file written again with the same bytes, which the hash would not show.
    QCOMPARE(QFileInfo(copy).lastModified(), modified);
    // A lock file or temporary file left beside the database would show up here, hidden ones
    // included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("project.mdb")});
}

void tst_RecordsetSafety::snapshotReuseAndRefresh() {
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
    // While the file is unchanged the cache gives back the very same object, with the tables
    // already loaded.
    QCOMPARE(cache.get(path), first);

    // Same bytes, new modification time: read afresh.
    QFile file(path);
    // setFileTime works only on an open file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A minute ahead differs from the old time even on a file system that stores times coarsely.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                             QFileDevice::FileModificationTime));
    file.close();
    const std::shared_ptr<Snapshot> second = cache.get(path);
    // first still holds the old snapshot, so the new one cannot have been given the same address,
    // and comparing the pointers is enough.
    QVERIFY(second != first);
    // A fresh snapshot starts without its tables; Results is loaded when a statement needs it.
    QVERIFY(!second->isLoaded(QStringLiteral("Results")));

    // Another database under the same name.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(demo, path));
    OPEN_OR_FAIL(rs, count, connect);
    // The count tells which database was read: 30 rows in the first, 2000 in the one that took its
    // place.
    QCOMPARE(rs.fieldValue(0).text(), QStringLiteral("2000"));
    rs.Close();

    // Gone: the next open says so instead of using the copy.
    QVERIFY(QFile::remove(path));
    QVERIFY(ErrorOf([&] { rs.Open(count, connect); }).contains(QStringLiteral("does not exist")));
}

void tst_RecordsetSafety::fileErrors() {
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
    // Here the Data Source part is missing altogether, while in the next case it is there but
    // empty. Each has its own message.
    error = ErrorOf([&] { rs.Open(any, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;")); });
    QVERIFY2(error.contains(QStringLiteral("Data Source=")), qPrintable(error));
    error = ErrorOf([&] { rs.Open(any, connectionStringFor(QString())); });
    QVERIFY2(error.contains(QStringLiteral("No database file")), qPrintable(error));
    // A semicolon also separates the parts of a connection string, so the path must come back
    // whole: cutting at the first one would give "/a b/c".
    QCOMPARE(dataSourceOf(connectionStringFor(QStringLiteral("/a b/c;d.mdb"))),
             QStringLiteral("/a b/c;d.mdb"));
}

// A file this user may not read. As root every file can be read, so the case runs again in
// a copy of this program as the user nobody (through setpriv), on a copy the test makes here.
void tst_RecordsetSafety::unreadableFile() {
    // In the run as nobody, the copy made by the run as root.
    QString copy = qEnvironmentVariable(kUnreadableCopy);
    // The folder is removed when this function returns, so the run as root has to wait for the
    // second run before it leaves.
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
        // Not even the owner may read the copy, so for an ordinary user the check works directly,
        // without a second process.
        QVERIFY(QFile::setPermissions(copy, QFileDevice::WriteOwner));
    } else {
        // If the change of user had not worked, this run could still read the file as root; it
        // stops here instead of starting yet another process.
        QCOMPARE(::geteuid(), uid_t(kNobody));
    }
    if (::geteuid() == 0) {
        QProcess nobody;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kUnreadableCopy), copy);
        nobody.setProcessEnvironment(environment);
        nobody.setProcessChannelMode(QProcess::MergedChannels);
        const QString id = QString::number(kNobody);
        // The supplementary groups are cleared as well, since --reuid and --regid leave them in
        // place. After "--" come this program and the one test function it is to run.
        nobody.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                      QStringLiteral("--clear-groups"), QStringLiteral("--"),
                      QCoreApplication::applicationFilePath(), QStringLiteral("unreadableFile")});
        // This is false after a minute without an end, and also if setpriv could not be started;
        // errorString() tells which.
        QVERIFY2(nobody.waitForFinished(60000), qPrintable(nobody.errorString()));
        const QByteArray output = nobody.readAll();
        QVERIFY2(nobody.exitStatus() == QProcess::NormalExit && nobody.exitCode() == 0,
                 output.constData());
        // Exit code 0 is not enough, because a skipped test ends with it too. The PASS line shows
        // that the check itself was reached and held.
        QVERIFY2(output.contains("PASS   : tst_RecordsetSafety::unreadableFile()"),
                 output.constData());
        return;
    }
    Recordset rs;
    const QString error = ErrorOf(
        [&] { rs.Open(QStringLiteral("select * from Results"), connectionStringFor(copy)); });
    // The whole message is compared, not a part of it, so the path and the reason must both be
    // exact.
    QCOMPARE(
        error,
        QStringLiteral("The database file \"%1\" cannot be read: permission denied.").arg(copy));
}

QTEST_GUILESS_MAIN(tst_RecordsetSafety)
#include "tst_RecordsetSafety.moc"
