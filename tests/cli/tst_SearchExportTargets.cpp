// Where kestrix-search may write its rows and figures: never over the database it reads
// (through any name or link), into a FIFO or a device as such, and over a writable file whose
// folder cannot take a temporary file only once its space is there.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "ToolRun.h"

namespace {

constexpr int kNobody = 65534;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A copy of the packed example `name` in `dir`, so that nothing shared is ever at risk.
QString CopyOf(const QTemporaryDir& dir, const QString& name = QStringLiteral("worked")) {
    const QString copy = dir.filePath(name + QStringLiteral(".mdb"));
    QFile::copy(QStringLiteral(KESTRIX_TESTDATA_DIR "/") + name + QStringLiteral(".mdb"), copy);
    return copy;
}

QString CopyOfWorked(const QTemporaryDir& dir) {
    return CopyOf(dir);
}

// The arguments of an export (CSV or workbook, told by the name) or, with `figure`, of a
// figure of the plot example, to `out`.
QStringList ExportTo(bool figure, const QString& db, const QString& out) {
    return figure ? QStringList{db, "--plot", "volcano", "-o", out} : QStringList{db, "-o", out};
}

// kestrix-search as `user` (a uid, as root only; -1 for the caller) with its files limited to
// `sizeLimit` bytes (-1 for none), past which a write fails with EFBIG.
ToolOutcome RunLimited(const QStringList& args, int user, long sizeLimit) {
    const QString binary = QStringLiteral(KESTRIX_BIN_DIR "/kestrix-search");
    QProcess p;
    p.setChildProcessModifier([sizeLimit] {
        if (sizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{rlim_t(sizeLimit), rlim_t(sizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
    });
    if (user >= 0) {
        const QString id = QString::number(user);
        p.start(QStringLiteral("setpriv"),
                QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", binary} + args);
    } else {
        p.start(binary, args);
    }
    ToolOutcome o;
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit) {
        o.exitCode = p.exitCode();
    }
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

// True once `pid` handles SIGINT itself: from then on Ctrl+C cancels instead of ending it.
bool CatchesInterrupt(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGINT - 1)) & 1;
        }
    }
    return false;
}

}  // namespace

class tst_SearchExportTargets : public QObject {
    Q_OBJECT

private slots:
    void neverOverTheDatabase_data();
    void neverOverTheDatabase();
    void writableFileInClosedFolder_data();
    void writableFileInClosedFolder();
    void specialFilesAreWrittenInto_data();
    void specialFilesAreWrittenInto();
    void fifoWithoutReaderEndsOnCtrlC_data();
    void fifoWithoutReaderEndsOnCtrlC();
};

void tst_SearchExportTargets::neverOverTheDatabase_data() {
    QTest::addColumn<QString>("target");  // in the folder of the database copy
    QTest::addColumn<QString>("link");    // "symbolic", "hard" or none
    QTest::addColumn<bool>("figure");
    QTest::addColumn<QString>("message");
    QTest::newRow("the database's own path") << "worked.mdb"
                                             << "" << false << "itself";
    QTest::newRow("a symbolic link to it") << "alias.csv"
                                           << "symbolic" << false << "itself";
    QTest::newRow("a hard link to it") << "other.csv"
                                       << "hard" << false << "itself";
    const QString never = QStringLiteral("is the database; the figure is never written over it.");
    QTest::newRow("figure: a symbolic link to it") << "alias.svg"
                                                   << "symbolic" << true << never;
    QTest::newRow("figure: a hard link to it") << "other.png"
                                               << "hard" << true << never;
}

void tst_SearchExportTargets::neverOverTheDatabase() {
    QFETCH(QString, target);
    QFETCH(QString, link);
    QFETCH(bool, figure);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = figure ? CopyOf(dir, QStringLiteral("plot")) : CopyOfWorked(dir);
    const QByteArray before = ReadAll(db);
    QVERIFY(before.size() > 4096);
    const QString out = dir.filePath(target);
    if (link == u"symbolic") {
        QVERIFY(QFile::link(db, out));
    } else if (link == u"hard") {
        QCOMPARE(::link(QFile::encodeName(db).constData(), QFile::encodeName(out).constData()), 0);
    }

    const ToolOutcome o = RunTool(QStringLiteral("kestrix-search"), ExportTo(figure, db, out));
    QCOMPARE(o.exitCode, 3);
    QVERIFY2(o.err.contains(message.toUtf8()), o.err.constData());
    QCOMPARE(ReadAll(db), before);
    QCOMPARE(ReadAll(out), before);
    QCOMPARE(QFileInfo(out).isSymLink(), link == u"symbolic");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), out == db ? 1 : 2);
}

// The folder cannot take the temporary file, but the file itself can be written: the rows
// are written over it in place. Past a file-size limit (as on a full disk) the export fails
// before a byte of the file changes.
void tst_SearchExportTargets::writableFileInClosedFolder_data() {
    QTest::addColumn<long>("sizeLimit");
    QTest::newRow("room for the rows") << -1L;
    QTest::newRow("no room for the rows") << 64L;
}

void tst_SearchExportTargets::writableFileInClosedFolder() {
    QFETCH(long, sizeLimit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = CopyOfWorked(dir);
    const ToolOutcome expected = RunTool(QStringLiteral("kestrix-search"), {db});
    QCOMPARE(expected.exitCode, 0);
    QVERIFY(expected.out.size() > sizeLimit);

    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const QByteArray older =
        "an older export that is longer than the new one will be, by far, so that a "
        "file written in place without truncation would show it";
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(older);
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
    const ToolOutcome o = RunLimited({db, "-o", out}, user, sizeLimit);
    ::chmod(folder.constData(), 0700);
    if (sizeLimit < 0) {
        QVERIFY2(o.exitCode == 0, o.err.constData());
        QCOMPARE(ReadAll(out), expected.out);
    } else {
        QCOMPARE(o.exitCode, 3);
        QVERIFY2(o.err.contains("File too large\nNo file was changed."), o.err.constData());
        QCOMPARE(ReadAll(out), older);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"out.csv", "worked.mdb"}));
}

void tst_SearchExportTargets::specialFilesAreWrittenInto_data() {
    QTest::addColumn<bool>("fifo");  // else a device
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("figure");
    QTest::newRow("CSV into a FIFO") << true << "rows.csv" << false;
    QTest::newRow("workbook into a FIFO") << true << "rows.xlsx" << false;
    QTest::newRow("figure into a FIFO") << true << "figure.svg" << true;
    QTest::newRow("CSV into a device") << false << "rows.csv" << false;
    QTest::newRow("figure into a device") << false << "figure.png" << true;
}

void tst_SearchExportTargets::specialFilesAreWrittenInto() {
    QFETCH(bool, fifo);
    QFETCH(QString, name);
    QFETCH(bool, figure);
    if (!fifo && ::geteuid() != 0) {
        QSKIP("A device node is made with mknod, as root only.");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = figure ? CopyOf(dir, QStringLiteral("plot")) : CopyOfWorked(dir);
    const QString out = dir.filePath(name);
    const QByteArray native = QFile::encodeName(out);
    // The null device, made here for the test.
    QCOMPARE(fifo ? ::mkfifo(native.constData(), 0600)
                  : ::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)),
             0);
    QByteArray received;
    std::thread reader;
    if (fifo) {
        reader = std::thread([&native, &received] {
            QFile in(QFile::decodeName(native));
            if (in.open(QIODevice::ReadOnly)) {
                received = in.readAll();
            }
        });
    }
    const ToolOutcome o = RunTool(QStringLiteral("kestrix-search"), ExportTo(figure, db, out));
    if (reader.joinable()) {
        reader.join();
    }
    QVERIFY2(o.exitCode == 0, o.err.constData());
    struct stat st {};
    QCOMPARE(::lstat(native.constData(), &st), 0);
    QVERIFY(fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
    if (fifo) {
        const QString file = dir.filePath("file-" + name);
        const ToolOutcome toFile =
            RunTool(QStringLiteral("kestrix-search"), ExportTo(figure, db, file));
        QCOMPARE(toFile.exitCode, 0);
        QVERIFY(received.size() > 100);
        if (!name.endsWith(".xlsx")) {
            QCOMPARE(received, ReadAll(file));
        } else {
            QVERIFY(received.startsWith("PK"));
        }
    }
}

// Nobody reads the FIFO: the export waits for a reader without blocking Ctrl+C, which ends it
// as it ends a search.
void tst_SearchExportTargets::fifoWithoutReaderEndsOnCtrlC_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("figure");
    QTest::newRow("CSV") << "rows.csv" << false;
    QTest::newRow("figure") << "figure.svg" << true;
}

void tst_SearchExportTargets::fifoWithoutReaderEndsOnCtrlC() {
    QFETCH(QString, name);
    QFETCH(bool, figure);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = figure ? CopyOf(dir, QStringLiteral("plot")) : CopyOfWorked(dir);
    const QString out = dir.filePath(name);
    QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
    QProcess run;
    run.start(QStringLiteral(KESTRIX_BIN_DIR "/kestrix-search"), ExportTo(figure, db, out));
    QVERIFY(run.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(CatchesInterrupt(run.processId()), 60000);
    // With no reader the run cannot end by itself; wherever it is, Ctrl+C ends it the same way.
    QVERIFY(!run.waitForFinished(300));
    QCOMPARE(::kill(pid_t(run.processId()), SIGINT), 0);
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 130);
    const QByteArray err = run.readAllStandardError();
    QVERIFY2(err.contains(figure ? "kestrix-search: The search was cancelled.\n"
                                 : "The export was cancelled."),
             err.constData());
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(out).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

QTEST_GUILESS_MAIN(tst_SearchExportTargets)
#include "tst_SearchExportTargets.moc"
