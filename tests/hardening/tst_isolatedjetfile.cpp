// The reader in a child process gives exactly what the file read in this process gives:
// the same tables and columns, and every row with each field's kind and bytes. The child
// holds nothing of this process but its socket, a child that crashes or hangs is replaced,
// and a missing reader program is named.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "PackedFixture.h"
#include "SharedFiles.h"
#include "db/BatchRing.h"
#include "db/DbError.h"
#include "db/IsolatedJetFile.h"
#include "db/JetFile.h"

using kestrix::IsolatedJetFile;
using kestrix::JetCell;
using kestrix::JetFile;

namespace {

// Every row of a table as comparable text: kind, then the value's exact bits or bytes.
QByteArrayList Rows(kestrix::JetRowSource& source, std::size_t table) {
    QByteArrayList rows;
    source.readRows(table, [&rows](const std::vector<JetCell>& cells) {
        QByteArray row;
        for (const JetCell& cell : cells) {
            row += char('0' + int(cell.kind));
            switch (cell.kind) {
                case JetCell::Kind::Null:
                    break;
                case JetCell::Kind::Integer:
                    row += QByteArray::number(qlonglong(cell.integer));
                    break;
                case JetCell::Kind::Real: {
                    quint64 bits = 0;
                    std::memcpy(&bits, &cell.real, sizeof bits);
                    row += QByteArray::number(bits, 16);
                    break;
                }
                case JetCell::Kind::Text:
                case JetCell::Kind::Blob:
                    row += QByteArray::number(qsizetype(cell.bytes.size())) + ':' +
                           QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size()));
                    break;
            }
            row += '|';
        }
        rows.append(row);
    });
    return rows;
}

// What a symbolic link in /proc points at, as the kernel gives it ("socket:[123]" for a socket).
QByteArray LinkOf(const QString& link) {
    char target[256];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    return n < 0 ? QByteArray() : QByteArray(target, n);
}

QString Damaged(const QString& path) {
    return QStringLiteral("The file is damaged or is not an Access database: \"%1\".").arg(path);
}

// The processes this test started, found through their parent in /proc.
QList<pid_t> Children() {
    QList<pid_t> children;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (name) state ppid ...; the name may hold blanks, so read after its ')'.
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList rest =
            text.mid(text.lastIndexOf(u')') + 2).split(u' ', Qt::SkipEmptyParts);
        if (rest.size() > 1 && rest[1] == self) {
            children.append(pid_t(entry.toInt()));
        }
    }
    return children;
}

}  // namespace

class tst_isolatedjetfile : public QObject {
    Q_OBJECT

private slots:
    void sameAsInProcess_data();
    void sameAsInProcess();
    void errorsComeBack_data();
    void errorsComeBack();
    void readerDies_data();
    void readerDies();
    void childHoldsOnlyItsSocket();
    void missingReader_data();
    void missingReader();
};

void tst_isolatedjetfile::sameAsInProcess_data() {
    QTest::addColumn<QString>("path");
    // The ring the batches come through: slots and their size (no slots: the socket only).
    QTest::addColumn<uint>("slotCount");
    QTest::addColumn<qulonglong>("slotBytes");
    const uint ring = kestrix::BatchRing::kSlots;
    const qulonglong bytes = kestrix::BatchRing::kSlotBytes;
    const QString small = PackedFixture(QStringLiteral("small"));
    QTest::newRow("packed small") << small << ring << bytes;
    QTest::newRow("packed small, no ring") << small << 0u << bytes;
    // Some batches fit a slot, the others come on the socket between them.
    QTest::newRow("packed small, slots smaller than some batches") << small << 2u << 512ull;
    QTest::newRow("packed small, one slot") << small << 1u << bytes;
    for (const char* name : {"types.mdb", "unicode.mdb", "big.mdb"}) {
        QTest::newRow(name) << SharedFiles::existing(QStringLiteral("fixtures/") +
                                                     QLatin1String(name))
                            << ring << bytes;
    }
}

void tst_isolatedjetfile::sameAsInProcess() {
    QFETCH(QString, path);
    QFETCH(uint, slotCount);
    QFETCH(qulonglong, slotBytes);
    if (path.isEmpty()) {
        QSKIP(
            "fixture not found (packed fixtures in build/tests/data, shared ones "
            "in " KESTRIX_SHARED_DIR "/fixtures)");
    }
    JetFile local(path.toStdString());
    IsolatedJetFile::Options options;
    options.ringSlots = slotCount;
    options.ringSlotBytes = std::size_t(slotBytes);
    IsolatedJetFile isolated(path, options);
    QCOMPARE(QString::fromStdString(isolated.path()), path);
    QCOMPARE(isolated.tables().size(), local.tables().size());
    QVERIFY(!local.tables().empty());
    for (std::size_t t = 0; t < local.tables().size(); ++t) {
        const auto& a = local.tables()[t];
        const auto& b = isolated.tables()[t];
        QCOMPARE(b.name, a.name);
        QCOMPARE(b.rowCount, a.rowCount);
        QCOMPARE(b.columns.size(), a.columns.size());
        for (std::size_t c = 0; c < a.columns.size(); ++c) {
            QCOMPARE(b.columns[c].name, a.columns[c].name);
            QCOMPARE(b.columns[c].type, a.columns[c].type);
            QCOMPARE(b.columns[c].scale, a.columns[c].scale);
        }
        const QByteArrayList expected = Rows(local, t);
        QCOMPARE(Rows(isolated, t), expected);
    }
}

void tst_isolatedjetfile::errorsComeBack_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("not a database") << "not-a-database.mdb";
    QTest::newRow("truncated") << "truncated.mdb";
    QTest::newRow("empty file") << "empty-file.mdb";
    QTest::newRow("missing file") << "no-such-file.mdb";
}

// The child's own error reaches the caller unchanged.
void tst_isolatedjetfile::errorsComeBack() {
    QFETCH(QString, name);
    KESTRIX_SHARED_FILE(dir, "fixtures");
    const QString path = dir + u'/' + name;
    QString expected;
    try {
        JetFile local(path.toStdString());
    } catch (const kestrix::DbError& e) {
        expected = e.message();
    }
    QVERIFY(expected.contains(path));
    try {
        IsolatedJetFile isolated(path);
        QFAIL("the file was opened");
    } catch (const kestrix::DbError& e) {
        QCOMPARE(e.message(), expected);
    }
}

void tst_isolatedjetfile::readerDies_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("crashed") << SIGKILL;
    QTest::newRow("hung") << SIGSTOP;
}

namespace {

// A silence limit that tells a stopped reader quickly and still gives a sanitized reader
// time to start.
constexpr int kShortSilenceMs = 500;

}  // namespace

// A reader that crashes or stops answering costs one read the file's "damaged" message; the
// next read starts a new reader and gets every row.
void tst_isolatedjetfile::readerDies() {
    QFETCH(int, signal);
    const QString path = PackedFixture(QStringLiteral("small"));
    if (path.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    JetFile local(path.toStdString());
    const QByteArrayList expected = Rows(local, 0);
    QVERIFY(!expected.isEmpty());

    IsolatedJetFile::Options options;
    options.silenceLimitMs = kShortSilenceMs;
    IsolatedJetFile isolated(path, options);
    const QList<pid_t> readers = Children();
    QCOMPARE(readers.size(), 1);
    QCOMPARE(::kill(readers[0], signal), 0);
    try {
        Rows(isolated, 0);
        QFAIL("rows came from a dead reader");
    } catch (const kestrix::DbError& e) {
        QCOMPARE(e.message(), Damaged(path));
    }
    QVERIFY(!Children().contains(readers[0]));
    QCOMPARE(Rows(isolated, 0), expected);
}

// The reader has its socket on descriptor 3, standard input and output on /dev/null, this
// process's standard error, and the database it opened; a descriptor this process leaves
// open to children is not passed on.
void tst_isolatedjetfile::childHoldsOnlyItsSocket() {
    const QString path = PackedFixture(QStringLiteral("small"));
    if (path.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray open = QFile::encodeName(dir.filePath(QStringLiteral("inherited")));
    const int inheritable = ::open(open.constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(inheritable >= 0);

    IsolatedJetFile isolated(path);
    ::close(inheritable);
    const QList<pid_t> readers = Children();
    QCOMPARE(readers.size(), 1);
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(readers[0]);
    const QByteArray database = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    const QStringList held =
        QDir(fds).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    QVERIFY(held.size() > 4);
    for (const QString& fd : held) {
        const QByteArray target = LinkOf(fds + fd);
        switch (fd.toInt()) {
            case 0:
            case 1:
                QCOMPARE(target, QByteArray("/dev/null"));
                break;
            case 2:
                QCOMPARE(target, LinkOf(QStringLiteral("/proc/self/fd/2")));
                break;
            case 3:
                QVERIFY2(target.startsWith("socket:["), target.constData());
                break;
            default:
                // What the reader opened itself: the database file.
                QCOMPARE(target, database);
        }
    }
    QVERIFY(!Rows(isolated, 0).isEmpty());
}

void tst_isolatedjetfile::missingReader_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("error");
    QTest::newRow("absent") << false << ENOENT;
    QTest::newRow("not executable") << true << EACCES;
}

// Without its reader program no file can be read: the error names the program's path, and
// the file is not called damaged.
void tst_isolatedjetfile::missingReader() {
    QFETCH(bool, present);
    QFETCH(int, error);
    const QString path = PackedFixture(QStringLiteral("small"));
    if (path.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IsolatedJetFile::Options options;
    options.readerProgram = dir.filePath(QStringLiteral("kestrix-reader"));
    if (present) {
        QFile program(options.readerProgram);
        QVERIFY(program.open(QIODevice::WriteOnly));
        QVERIFY(program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    try {
        IsolatedJetFile isolated(path, options);
        QFAIL("the file was read without its reader program");
    } catch (const kestrix::DbError& e) {
        QCOMPARE(
            e.message(),
            QStringLiteral("\"%1\" cannot be read: the reader program \"%2\" cannot be "
                           "started: %3.")
                .arg(path, options.readerProgram, QString::fromLocal8Bit(std::strerror(error))));
    }
    QVERIFY(Children().isEmpty());
}

QTEST_GUILESS_MAIN(tst_isolatedjetfile)
#include "tst_isolatedjetfile.moc"
