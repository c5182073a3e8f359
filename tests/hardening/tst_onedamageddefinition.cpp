// A file with one table definition that cannot be read still opens: its tables are listed, the
// other tables read as in the original, and the damaged one is refused, by name, when it is
// read, through the reader process and in the file itself.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "DamagedFiles.h"
#include "PackedFixture.h"
#include "db/DbError.h"
#include "db/JetFile.h"

using kestrix::DbError;

class tst_onedamageddefinition : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void otherTablesRead_data();
    void otherTablesRead();

private:
    // A copy of small.mdb in the temporary folder with `table`'s first column given a type
    // byte Jet does not have; its path.
    QString damagedCopy(const QString& table);

    QTemporaryDir dir_;
    damaged::Original original_;
};

void tst_onedamageddefinition::initTestCase() {
    original_.path = PackedFixture(QStringLiteral("small"));
    if (original_.path.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    QVERIFY(dir_.isValid());
    damaged::ReadOriginal(original_);
}

QString tst_onedamageddefinition::damagedCopy(const QString& table) {
    const qsizetype page = original_.definitions.key(table, -1);
    if (page < 0) {
        return {};
    }
    QByteArray bytes = original_.bytes;
    const qsizetype base = page * damaged::kPage;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + base + 51);
    const qsizetype realIndexes = qsizetype(p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24);
    // The first column entry follows the real indexes' entries; its first byte is its type.
    bytes[base + 63 + 12 * realIndexes] = char(0x0e);
    const QString path = dir_.filePath(QStringLiteral("one-damaged-%1.mdb").arg(table));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

void tst_onedamageddefinition::otherTablesRead_data() {
    QTest::addColumn<QString>("table");
    for (const QString& table : damaged::kTables) {
        QTest::newRow(qPrintable(table)) << table;
    }
}

void tst_onedamageddefinition::otherTablesRead() {
    QFETCH(QString, table);
    const QString path = damagedCopy(table);
    QVERIFY2(!path.isEmpty(), qPrintable(table));
    const QString refusal =
        QStringLiteral(
            "The database file \"%1\" is damaged: the definition of table \"%2\" "
            "cannot be read.")
            .arg(path, table);

    // Through the snapshot and its reader process: the file opens, every other table reads as
    // in the original, and the damaged one gives its message.
    const QMap<QString, QString> read = damaged::ReadAll(path);
    QVERIFY2(!read.contains(QString()), qPrintable(read.value(QString())));
    QCOMPARE(read.size(), damaged::kTables.size());
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (it.key() == table) {
            QCOMPARE(it.value(), QStringLiteral("error: ") + refusal);
        } else {
            QCOMPARE(it.value(), original_.tables.value(it.key()));
        }
    }

    // The file itself lists every table, the damaged one without columns, and refuses its rows.
    try {
        kestrix::JetFile file(path.toStdString());
        QCOMPARE(qsizetype(file.tables().size()), damaged::kTables.size());
        bool refused = false;
        for (std::size_t i = 0; i < file.tables().size(); ++i) {
            const kestrix::JetTableInfo& info = file.tables()[i];
            const bool isDamaged = QString::fromStdString(info.name) == table;
            QCOMPARE(info.columns.empty(), isDamaged);
            if (!isDamaged) {
                continue;
            }
            try {
                file.readRows(i, [](const std::vector<kestrix::JetCell>&) {
                    QFAIL("a row of a table whose definition cannot be read");
                });
            } catch (const DbError& e) {
                QCOMPARE(e.message(), refusal);
                refused = true;
            }
        }
        QVERIFY(refused);
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(tst_onedamageddefinition)
#include "tst_onedamageddefinition.moc"
