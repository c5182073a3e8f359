// Where kestrix-search may write its rows: never over the database it reads, into a FIFO as
// a FIFO, and over a writable file whose folder cannot take a temporary file.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "ToolRun.h"

namespace {

constexpr int kNobody = 65534;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A copy of the packed worked example in `dir`, so that nothing shared is ever at risk.
QString CopyOfWorked(const QTemporaryDir& dir) {
    const QString copy = dir.filePath(QStringLiteral("worked.mdb"));
    QFile::copy(QStringLiteral(KESTRIX_TESTDATA_DIR "/worked.mdb"), copy);
    return copy;
}

}  // namespace

class tst_SearchExportTargets : public QObject {
    Q_OBJECT

private slots:
    void neverOverTheDatabase_data();
    void neverOverTheDatabase();
    void writableFileInClosedFolder();
};

void tst_SearchExportTargets::neverOverTheDatabase_data() {
    QTest::addColumn<QString>("target");  // in the folder of the database copy
    QTest::addColumn<bool>("symbolic");
    QTest::newRow("the database's own path") << "worked.mdb" << false;
    QTest::newRow("a symbolic link to it") << "alias.csv" << true;
}

void tst_SearchExportTargets::neverOverTheDatabase() {
    QFETCH(QString, target);
    QFETCH(bool, symbolic);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = CopyOfWorked(dir);
    const QByteArray before = ReadAll(db);
    QVERIFY(before.size() > 4096);
    const QString out = dir.filePath(target);
    if (symbolic) {
        QVERIFY(QFile::link(db, out));
    }

    const ToolOutcome o = RunTool(QStringLiteral("kestrix-search"), {db, "-o", out});
    QCOMPARE(o.exitCode, 3);
    QVERIFY2(o.err.contains("itself"), o.err.constData());
    QCOMPARE(ReadAll(db), before);
    QCOMPARE(QFileInfo(out).isSymLink(), symbolic);
}

// The folder cannot take the temporary file, but the file itself can be written: the rows
// are written over it in place.
void tst_SearchExportTargets::writableFileInClosedFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = CopyOfWorked(dir);
    const ToolOutcome expected = RunTool(QStringLiteral("kestrix-search"), {db});
    QCOMPARE(expected.exitCode, 0);

    const QString out = dir.filePath(QStringLiteral("out.csv"));
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(
        "an older export that is longer than the new one will be, by far, so that a "
        "file written in place without truncation would show it");
    old.close();
    const QByteArray path = QFile::encodeName(out);
    const QByteArray folder = QFile::encodeName(dir.path());
    int user = -1;
    if (::geteuid() == 0) {
        // Root writes any folder: the export runs as an unprivileged user who owns the file
        // only, in a folder that user may enter and read but not write.
        user = kNobody;
        QCOMPARE(::chown(path.constData(), uid_t(user), gid_t(user)), 0);
        QCOMPARE(::chmod(folder.constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(db).constData(), 0644), 0);
    } else {
        QCOMPARE(::chmod(folder.constData(), 0555), 0);
    }
    const ToolOutcome o = RunTool(QStringLiteral("kestrix-search"), {db, "-o", out}, user);
    ::chmod(folder.constData(), 0700);
    QVERIFY2(o.exitCode == 0, o.err.constData());
    QCOMPARE(ReadAll(out), expected.out);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"out.csv", "worked.mdb"}));
}

QTEST_GUILESS_MAIN(tst_SearchExportTargets)
#include "tst_SearchExportTargets.moc"
