// Damaged database files: mutated copies of a packed database and the inputs that once
// crashed the reader. Each one reads or gives an error naming the file; none crashes or
// hangs the library or kestrix-search. (The desktop program: tst_damageddesktop; every byte
// of the table definitions: tst_definitionfields, tst_definitioncolumns, tst_definitionnames.)
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "DamagedFiles.h"
#include "PackedFixture.h"

using damaged::Mutant;
using damaged::ReadAll;
using damaged::Region;

class tst_damagedfiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void mutatedCopies();
    void crashInputs_data();
    void crashInputs();
    void damagedCatalog_data();
    void damagedCatalog();
    void commandLine();

private:
    QTemporaryDir dir_;
    damaged::Original original_;
};

// Makes the mutated copies with a fixed seed.
void tst_damagedfiles::initTestCase() {
    original_.path = PackedFixture(QStringLiteral("small"));
    if (original_.path.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    QVERIFY(dir_.isValid());
    damaged::ReadOriginal(original_, dir_.path());
}

// Each copy reads or gives errors that name the file; damage to one table's data page
// leaves every other table as it was.
void tst_damagedfiles::mutatedCopies() {
    int failed = 0;
    for (const Mutant& m : std::as_const(original_.mutants)) {
        const QMap<QString, QString> tables = ReadAll(m.path);
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
            if (it.value().startsWith(QStringLiteral("error: "))) {
                ++failed;
                QVERIFY2(it.value().contains(m.path), qPrintable(m.name + u' ' + it.value()));
            } else if (m.region == Region::Data && it.key() != m.owner) {
                QVERIFY2(it.value() == original_.tables.value(it.key()),
                         qPrintable(m.name + QStringLiteral(" changed table ") + it.key()));
            }
        }
    }
    // The copies must reach the checks: a good share of them is refused.
    QVERIFY(failed > 0);
}

void tst_damagedfiles::crashInputs_data() {
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(KESTRIX_SOURCE_DIR "/fuzz/corpus/jet_import"));
    const QStringList crashes = corpus.entryList({QStringLiteral("crash-*")}, QDir::Files);
    QVERIFY(!crashes.isEmpty());
    for (const QString& name : crashes) {
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }
}

// Inputs that once crashed or hung the reader are refused with a message naming the file.
void tst_damagedfiles::crashInputs() {
    QFETCH(QString, path);
    const QMap<QString, QString> tables = ReadAll(path);
    QVERIFY(!tables.isEmpty());
    for (const QString& text : tables) {
        QVERIFY2(text.startsWith(QStringLiteral("error: ")) && text.contains(path),
                 qPrintable(text));
    }
}

void tst_damagedfiles::damagedCatalog_data() {
    QTest::addColumn<qsizetype>("at");  // in the file
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<QString>("problem");  // what the message says in brackets; empty: any
    const QByteArray& bytes = original_.bytes;
    const qsizetype counted = 2 * damaged::kPage + 16;  // the catalog's row count
    const auto le32 = [](quint32 v) {
        const char b[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    const quint32 rows = quint8(bytes[counted]) | quint8(bytes[counted + 1]) << 8 |
                         quint8(bytes[counted + 2]) << 16 |
                         quint32(quint8(bytes[counted + 3])) << 24;
    QTest::newRow("a row counted that is not there")
        << counted << le32(rows + 1)
        << QStringLiteral("%1 rows found where its definition counts %2").arg(rows).arg(rows + 1);
    QTest::newRow("a count beyond the file")
        << counted << le32(0x7fffffff)
        << QStringLiteral(
               "its definition counts 2147483647 rows, more than the file's pages can "
               "hold");
    // The last row of the catalog's last data page, a user table's (they come last), starts
    // past the end of its page: libmdb would skip it, and the table would be missing.
    qsizetype last = -1;
    for (qsizetype p = 3; p < bytes.size() / damaged::kPage; ++p) {
        const qsizetype base = p * damaged::kPage;
        if (bytes[base] == 0x01 && bytes[base + 4] == 2 && bytes[base + 5] == 0 &&
            bytes[base + 6] == 0 && bytes[base + 7] == 0) {
            last = base;
        }
    }
    QVERIFY(last > 0);
    const int rowSlots = quint8(bytes[last + 12]) | quint8(bytes[last + 13]) << 8;
    QVERIFY(rowSlots > 0);
    const qsizetype lastSlot = last + 14 + 2 * (rowSlots - 1);
    QTest::newRow("a row outside its page") << lastSlot << QByteArray("\xff\x1f", 2) << QString();
    // The row's fixed fields follow its column count: Id, then ParentId, here the Tables
    // container's (0x0F000001); its top byte changed, it names no row.
    const qsizetype row =
        last + ((quint8(bytes[lastSlot]) | quint8(bytes[lastSlot + 1]) << 8) & 0x1fff);
    QCOMPARE(bytes.mid(row + 6, 4), QByteArray("\x01\x00\x00\x0f", 4));
    QTest::newRow("a parent that is no row")
        << row + 9 << QByteArray("\x0e", 1) << QStringLiteral("a row's parent is no row of it");
}

// A damaged catalog is the file's damage, never a table that does not exist.
void tst_damagedfiles::damagedCatalog() {
    QFETCH(qsizetype, at);
    QFETCH(QByteArray, now);
    QFETCH(QString, problem);
    QByteArray copy = original_.bytes;
    copy.replace(at, now.size(), now);
    const QString path =
        dir_.filePath(QStringLiteral("catalog-%1.mdb").arg(QTest::currentDataTag()));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(copy) == copy.size());
    out.close();
    const QMap<QString, QString> tables = ReadAll(path);
    QCOMPARE(tables.keys(), QStringList{QString()});
    const QString message = tables.value(QString());
    const QString head =
        QStringLiteral(
            "error: The database file \"%1\" is damaged: its table catalog cannot be "
            "read (")
            .arg(path);
    QVERIFY2(message.startsWith(head) && message.endsWith(QStringLiteral(").")),
             qPrintable(message));
    if (!problem.isEmpty()) {
        QCOMPARE(message, head + problem + QStringLiteral(")."));
    }
}

// kestrix-search never ends by a signal; a copy that cannot be opened ends it with status 3
// and a message naming the file. (Damaged lists may also make a class unknown: status 2.)
void tst_damagedfiles::commandLine() {
    const QString program = QStringLiteral(KESTRIX_BIN_DIR "/kestrix-search");
    if (!QFile::exists(program)) {
        QSKIP("kestrix-search is not built");
    }
    int refused = 0;
    for (qsizetype i = 0; i < original_.mutants.size(); i += 7) {
        const Mutant& m = original_.mutants[i];
        const bool unreadable = ReadAll(m.path).contains(QString());
        QProcess search;
        search.start(program, {QStringLiteral("--class"), QStringLiteral("Up"),
                               QStringLiteral("--encoding"), QStringLiteral("utf-8"), m.path});
        QVERIFY(search.waitForFinished(60000));
        QVERIFY2(search.exitStatus() == QProcess::NormalExit, qPrintable(m.name));
        const int status = search.exitCode();
        const QString detail = m.name + QStringLiteral(" exit ") + QString::number(status);
        QVERIFY2(status >= 0 && status <= 3, qPrintable(detail));
        QVERIFY2(!unreadable || status == 3, qPrintable(detail));
        if (status == 3) {
            ++refused;
            QVERIFY2(QString::fromUtf8(search.readAllStandardError()).contains(m.path),
                     qPrintable(detail));
        }
    }
    QVERIFY(refused > 0);
}

QTEST_GUILESS_MAIN(tst_damagedfiles)
#include "tst_damagedfiles.moc"
