// Damaged copies of shared fixtures (cut short at a page, a page zeroed, bytes overwritten):
// every table either reads or fails with a DbError naming the file. No crash, no hang, no
// leak (the sanitizer build runs this too).

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "SharedFiles.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"

using namespace kestrix;

namespace {

// Takes a fixture's bytes into memory, damages them at a page boundary, writes them to a temporary
// directory and reads the listed tables from that copy through a Recordset. Each data row names
// the fixture, the kind of damage, the page and the tables. A fixture that cannot be opened gives
// an empty array, which the test refuses before it damages anything.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class tst_DamagedFixtures : public QObject {
    Q_OBJECT

private slots:
    void damaged_data();
    void damaged();
};

void tst_DamagedFixtures::damaged_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("where");
    QTest::addColumn<QStringList>("tables");
    const QStringList edge = {"Results", "Class-Indicator", "Kestrix Display"};
    const QStringList types = {"Results"};
    const QStringList nwind = {"Employees", "Orders"};
    // Page 0 is left out here and below. A cut at page 3 keeps pages 0 to 2, the first 12288
    // bytes.
    for (int page = 3; page < 49; page += 3) {
        QTest::addRow("edge cut at page %d", page) << "fixtures/edge.mdb"
                                                   << "cut" << page << edge;
        QTest::addRow("edge page %d zeroed", page) << "fixtures/edge.mdb"
                                                   << "zero" << page << edge;
    }
    for (int page = 1; page < 73; page += 4) {
        QTest::addRow("types page %d scrambled", page) << "fixtures/types.mdb"
                                                       << "scramble" << page << types;
    }
    for (int page = 1; page < 1466; page += 97) {
        QTest::addRow("nwind page %d scrambled", page) << "interop/nwind.mdb"
                                                       << "scramble" << page << nwind;
    }
}

void tst_DamagedFixtures::damaged() {
    QFETCH(QString, source);
    QFETCH(QString, damage);
    QFETCH(int, where);
    QFETCH(QStringList, tables);
    KESTRIX_SHARED_FILE(original, source);
    QByteArray bytes = ReadAll(original);
    QVERIFY2(!bytes.isEmpty(), qPrintable(original));
    // The offset depends on the file's page size: page 98 of nwind starts at 98 * 2048 = 200704.
    const qsizetype pageSize = source.contains(QStringLiteral("nwind")) ? 2048 : 4096;
    const qsizetype at = qsizetype(where) * pageSize;
    QVERIFY(at < bytes.size());
    if (damage == QStringLiteral("cut")) {
        bytes.truncate(at);
    } else if (damage == QStringLiteral("zero")) {
        bytes.replace(at, pageSize, QByteArray(pageSize, '\0'));
    } else {
        // Seeded with the page number, so a failing row meets the same damage on every run.
        // Positions may repeat, so at most 64 bytes change.
        QRandomGenerator random{quint32(where)};
        for (int i = 0; i < 64; ++i) {
            bytes[at + qsizetype(random.bounded(int(pageSize)))] = char(random.bounded(256));
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.mdb"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
    // Closing writes out what is still buffered before the Recordset opens the path.
    out.close();

    // The cache is shared by the whole process, so it is emptied before each damaged copy is read
    // and again before the directory goes.
    SnapshotCache::instance().clear();
    for (const QString& table : tables) {
        Recordset rs;
        try {
            rs.Open(QStringLiteral("SELECT * FROM [%1]").arg(table), connectionStringFor(path));
            for (qsizetype r = 0; r < rs.RecordCount(); ++r) {
                for (int c = 0; c < rs.fieldCount(); ++c) {
                    // The value is dropped on purpose: fetching it is the test, as damage may come
                    // to light only here.
                    rs.fieldValue(c);
                }
                rs.MoveNext();
            }
        } catch (const DbError& e) {
            // An error ends this table alone, and the next one starts with a new Recordset.
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
    }
    SnapshotCache::instance().clear();
}

QTEST_GUILESS_MAIN(tst_DamagedFixtures)
#include "tst_DamagedFixtures.moc"
