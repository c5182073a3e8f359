// The rule every written file keeps, on the files themselves: protected files by identity, FIFOs
// and devices written into or refused, links written through, and a file written in place only
// once its new size is reserved.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>

#include "db/WriteTarget.h"

using kestrix::WriteTarget;

namespace {

constexpr int kNobody = 65534;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool WriteFd(int fd, const QByteArray& bytes) {
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
}

// Runs `writer` in a child, as an unprivileged user when the test runs as root (who writes
// any file and folder), so that its user and limits end with it; its exit status, or -1.
int AsWriter(const std::function<int()>& writer) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(99);
        }
        ::_exit(writer());
    }
    int status = -1;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

class tst_WriteTarget : public QObject {
    Q_OBJECT

private slots:
    void protectedByIdentity_data();
    void protectedByIdentity();
    void linkIsWrittenThrough();
    void specialFiles_data();
    void specialFiles();
    void fifoWaitEndsOnCancel();
    void readOnlyFileIsReplacedOnlyWhenAllowed();
    void inPlaceReservesFirst_data();
    void inPlaceReservesFirst();
};

void tst_WriteTarget::protectedByIdentity_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("its own name") << "db.mdb";
    QTest::newRow("another spelling") << "./sub/../db.mdb";
    QTest::newRow("a hard link") << "hard.png";
    QTest::newRow("a symbolic link") << "soft.csv";
    QTest::newRow("a link to a link") << "softer.csv";
}

void tst_WriteTarget::protectedByIdentity() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath("db.mdb");
    QVERIFY(WriteBytes(db, "database"));
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QCOMPARE(::link(qPrintable(db), qPrintable(dir.filePath("hard.png"))), 0);
    QVERIFY(QFile::link("db.mdb", dir.filePath("soft.csv")));
    QVERIFY(QFile::link("soft.csv", dir.filePath("softer.csv")));

    WriteTarget t(dir.filePath(target));
    QCOMPARE(t.protectedAmong({dir.filePath("other.mdb"), db}), db);
    QCOMPARE(t.begin({db}, {.intoSpecial = true}), WriteTarget::Step::Protected);
    QCOMPARE(t.fd(), -1);
    QCOMPARE(ReadAll(db), QByteArray("database"));
}

// The temporary file is made beside the link's final target, renamed over it, and the link and
// the file's permission bits stay.
void tst_WriteTarget::linkIsWrittenThrough() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString real = dir.filePath("real/out.csv");
    QVERIFY(WriteBytes(real, "old"));
    QCOMPARE(::chmod(qPrintable(real), 0640), 0);
    const QString link = dir.filePath("out.csv");
    QVERIFY(QFile::link("real/out.csv", link));
    {
        WriteTarget t(link);
        QCOMPARE(t.finalPath(), real);
        QCOMPARE(t.begin({}, {.intoSpecial = true}), WriteTarget::Step::Done);
        QVERIFY(!t.inPlace());
        QCOMPARE(QFileInfo(t.contentPath()).absolutePath(), dir.filePath("real"));
        QVERIFY(WriteFd(t.fd(), "new content"));
        QCOMPARE(ReadAll(real), QByteArray("old"));
        QCOMPARE(t.commit(), WriteTarget::Step::Done);
    }
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(real), QByteArray("new content"));
    QCOMPARE(ModeOf(real), 0640);
    QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"out.csv"});
    // Without replace, a file that is there stays.
    WriteTarget again(link);
    QCOMPARE(again.begin({}, {}), WriteTarget::Step::Done);
    QCOMPARE(again.commit(false), WriteTarget::Step::Exists);
    QCOMPARE(ReadAll(real), QByteArray("new content"));
}

void tst_WriteTarget::specialFiles_data() {
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<bool>("into");
    QTest::newRow("FIFO written into") << true << true;
    QTest::newRow("FIFO refused") << true << false;
    QTest::newRow("device written into") << false << true;
    QTest::newRow("device refused") << false << false;
}

void tst_WriteTarget::specialFiles() {
    QFETCH(bool, fifo);
    QFETCH(bool, into);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("special");
    const QByteArray name = QFile::encodeName(path);
    if (fifo) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (::geteuid() != 0) {
        QSKIP("A device node is made with mknod, as root only.");
    } else {
        // The null device, made here for the test.
        QCOMPARE(::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    const int reader = fifo ? ::open(name.constData(), O_RDONLY | O_NONBLOCK) : -1;
    {
        WriteTarget t(path);
        QCOMPARE(t.kind(), WriteTarget::Kind::Special);
        QCOMPARE(t.begin({}, {.intoSpecial = into}),
                 into ? WriteTarget::Step::Done : WriteTarget::Step::Special);
        if (into) {
            QVERIFY(t.intoSpecial());
            QVERIFY(t.contentPath().isEmpty());
            QVERIFY((::fcntl(t.fd(), F_GETFL) & O_NONBLOCK) == 0);
            QVERIFY(WriteFd(t.fd(), "rows"));
            QCOMPARE(t.commit(), WriteTarget::Step::Done);
        }
    }
    if (fifo) {
        char got[8] = {};
        QCOMPARE(::read(reader, got, sizeof got), into ? ssize_t(4) : ssize_t(0));
        ::close(reader);
    }
    struct stat st {};
    QCOMPARE(::lstat(name.constData(), &st), 0);
    QVERIFY(fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"special"});
}

// A FIFO nobody reads: the open does not block, and the cancel flag ends the wait; without a
// flag, which nothing could set, it fails at once.
void tst_WriteTarget::fifoWaitEndsOnCancel() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    {
        WriteTarget unwatched(path);
        QCOMPARE(unwatched.begin({}, {.intoSpecial = true}), WriteTarget::Step::Open);
        QCOMPARE(unwatched.error(), ENXIO);
    }
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    WriteTarget t(path);
    const WriteTarget::Step step = t.begin({}, {.intoSpecial = true}, &cancel);
    canceller.join();
    QCOMPARE(step, WriteTarget::Step::Cancelled);
    QCOMPARE(t.fd(), -1);
}

// A file its writer may not write stays, unless the caller allows replacing it (the folder is
// the writer's to change).
void tst_WriteTarget::readOnlyFileIsReplacedOnlyWhenAllowed() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("out.mdb");
    QVERIFY(WriteBytes(path, "old"));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    if (::geteuid() == 0) {
        QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    }
    // Exit status 0: refused, then replaced when allowed; 1 and 2: the step that went wrong.
    const int outcome = AsWriter([&] {
        {
            WriteTarget t(path);
            if (t.begin({}, {.intoSpecial = true}) != WriteTarget::Step::ReadOnly) {
                return 1;
            }
        }
        WriteTarget t(path);
        if (t.begin({}, {.replaceReadOnly = true}) != WriteTarget::Step::Done ||
            !WriteFd(t.fd(), "new") || t.commit() != WriteTarget::Step::Done) {
            return 2;
        }
        return 0;
    });
    QCOMPARE(outcome, 0);
    QCOMPARE(ReadAll(path), QByteArray("new"));
    QCOMPARE(ModeOf(path), 0444);
}

// A file in a folder its writer cannot write: the content is made elsewhere, then the file's new
// size is reserved before a byte of it changes. Under a file-size limit the reservation fails
// and the file stays whole; within it, the file becomes the new content, shorter or longer.
void tst_WriteTarget::inPlaceReservesFirst_data() {
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<int>("limit");  // of the writer's files once the content is made
    QTest::addColumn<bool>("replaced");
    QTest::newRow("no room for the longer content") << 1000 << 50000 << 20000 << false;
    QTest::newRow("room for the longer content") << 1000 << 50000 << 100000 << true;
    QTest::newRow("shorter content") << 50000 << 1000 << 100000 << true;
}

void tst_WriteTarget::inPlaceReservesFirst() {
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(int, limit);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    QTemporaryDir scratch;  // the content's temporary file
    QVERIFY(dir.isValid() && scratch.isValid());
    const QString path = dir.filePath("out.csv");
    const QByteArray old(oldSize, 'o');
    const QByteArray content(newSize, 'n');
    QVERIFY(WriteBytes(path, old));
    const QByteArray folder = QFile::encodeName(dir.path());
    if (::geteuid() == 0) {
        // The writer runs as an unprivileged user who owns the file.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chown(QFile::encodeName(scratch.path()).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(folder.constData(), 0755), 0);
    } else {
        QCOMPARE(::chmod(folder.constData(), 0555), 0);
    }
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    // Exit status 0: written; 1: refused at the reservation as too large; 2: anything else.
    const int outcome = AsWriter([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        WriteTarget t(path);
        if (t.begin({}, {.intoSpecial = true}) != WriteTarget::Step::Done || !t.inPlace() ||
            !WriteFd(t.fd(), content)) {
            return 2;
        }
        const rlimit size{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        const WriteTarget::Step step = t.commit();
        return step == WriteTarget::Step::Done                          ? 0
               : step == WriteTarget::Step::Write && t.error() == EFBIG ? 1
                                                                        : 2;
    });
    qunsetenv("TMPDIR");
    ::chmod(folder.constData(), 0700);
    QCOMPARE(outcome, replaced ? 0 : 1);
    QCOMPARE(ReadAll(path), replaced ? content : old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
    QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

QTEST_GUILESS_MAIN(tst_WriteTarget)
#include "tst_WriteTarget.moc"
