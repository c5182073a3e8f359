// Each count of each user table's definition in a packed database (its length, rows, column
// and index counts, page-map pointers, column lengths) set to 0, 1, 0x7fff, 0xffff, 0x7fffffff
// and 0xffffffff in turn: each copy is reported damaged or reads every table as the original
// does, and kestrix-search, under a memory limit (none in a sanitizer build), never aborts.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "DamagedFiles.h"
#include "PackedFixture.h"

class tst_definitioncounts : public damaged::DefinitionTest {
    Q_OBJECT

private slots:
    void mutants();
    void rowCount_data();
    void rowCount();
};

void tst_definitioncounts::mutants() {
    damaged::CountMutants(original_, dir_.path());
}

void tst_definitioncounts::rowCount_data() {
    QTest::addColumn<quint32>("rows");
    QTest::addColumn<QString>("problem");  // empty: Results reads as the original
    // small.mdb has 28 pages: at most 27 * 256 rows.
    QTest::newRow("beyond the file") << 0x7fffffffu
                                     << "its definition counts 2147483647 rows, more than the "
                                        "file's pages can hold";
    QTest::newRow("all 32 bits") << 0xffffffffu
                                 << "its definition counts 4294967295 rows, more than the "
                                    "file's pages can hold";
    QTest::newRow("just beyond") << 27u * 256 + 1
                                 << "its definition counts 6913 rows, more than the file's "
                                    "pages can hold";
    QTest::newRow("as many as the pages hold")
        << 27u * 256 << "12 rows found where its definition counts 6912";
    QTest::newRow("one row more") << 13u << "12 rows found where its definition counts 13";
    QTest::newRow("fewer: a count not brought up to date") << 1u << QString();
    QTest::newRow("none") << 0u << QString();
}

// The row count of Results' definition: the message for a count the file cannot hold, and
// for rows missing; fewer rows counted than there are lose nothing.
void tst_definitioncounts::rowCount() {
    QFETCH(quint32, rows);
    QFETCH(QString, problem);
    const qsizetype definition = original_.definitions.key(QStringLiteral("Results"));
    QVERIFY(definition > 0);
    QByteArray copy = original_.bytes;
    for (int b = 0; b < 4; ++b) {
        copy[definition * damaged::kPage + 16 + b] = char(rows >> (8 * b));
    }
    const QString path = dir_.filePath(QStringLiteral("rows-%1.mdb").arg(rows));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(copy) == copy.size());
    out.close();
    const QMap<QString, QString> tables = damaged::ReadAll(path);
    QCOMPARE(tables.size(), damaged::kTables.size());
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        if (it.key() == QStringLiteral("Results") && !problem.isEmpty()) {
            QCOMPARE(it.value(), QStringLiteral("error: The database file \"%1\" is damaged: table "
                                                "\"Results\" cannot be read (%2).")
                                     .arg(path, problem));
        } else {
            QCOMPARE(it.value(), original_.tables.value(it.key()));
        }
    }
}

QTEST_GUILESS_MAIN(tst_definitioncounts)
#include "tst_definitioncounts.moc"
