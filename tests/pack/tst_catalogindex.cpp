#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "format/JetTextCodec.h"
#include "pack/IndexKey.h"

using kestrix::pack::IndexKey;

// The catalog index by parent and name of packed databases, read back from the file's bytes:
// its entries are in key order, and every table is found by its key (the encoder's key of its
// name under the Tables container), pointing at the catalog row that names the table.
class TestCatalogIndex : public QObject {
    Q_OBJECT

    static constexpr int kPage = 4096;
    static constexpr int32_t kTablesContainer = 0x0F000001;

    using Key = std::vector<uint8_t>;
    struct Entry {
        Key key;
        uint32_t page = 0;
        int row = 0;
    };

    QByteArray file_;

    const uint8_t* page(uint32_t number) const {
        if (qsizetype(number + 1) * kPage > file_.size()) {
            qFatal("page %u is beyond the end of the file", number);
        }
        return reinterpret_cast<const uint8_t*>(file_.constData()) + qsizetype(number) * kPage;
    }
    static uint32_t u16(const uint8_t* p) { return p[0] | p[1] << 8; }
    static uint32_t u32(const uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

    // The root page of MSysObjects' first real index (ParentId, Name), from its definition on
    // page 2.
    uint32_t nameIndexRoot() const {
        const uint8_t* t = page(2);
        if (t[0] != 0x02) {
            qFatal("page 2 is not a table definition");
        }
        const uint32_t columns = u16(t + 45), realIndexes = u32(t + 51);
        uint32_t at = 63 + 12 * realIndexes + 25 * columns;
        for (uint32_t c = 0; c < columns; ++c) {
            at += 2 + u16(t + at);
        }
        if (u16(t + at + 4) != 1 || u16(t + at + 7) != 2 || at + 52 > kPage) {
            qFatal("the first index of MSysObjects is not on ParentId and Name");
        }
        return u32(t + at + 38);
    }

    // Entries of an index page in stored order: leaves as they are, nodes through their
    // children.
    void readEntries(uint32_t number, std::vector<Entry>& out) const {
        const uint8_t* p = page(number);
        if (p[0] != 0x03 && p[0] != 0x04) {
            qFatal("page %u is not an index page", number);
        }
        const int used = kPage - int(u16(p + 2));
        int start = 0x1E0;
        for (int end = start + 1; end <= used; ++end) {
            const int bit = end - 0x1E0;
            if (!(p[0x1B + bit / 8] & (1 << (bit % 8)))) {
                continue;
            }
            const uint8_t* e = p + start;
            if (p[0] == 0x03) {
                const uint8_t* child = e + (end - start) - 4;
                readEntries(uint32_t(child[0]) << 24 | child[1] << 16 | child[2] << 8 | child[3],
                            out);
            } else {
                const int keyLength = end - start - 4;
                const uint8_t* pointer = e + keyLength;
                out.push_back({Key(e, e + keyLength),
                               uint32_t(pointer[0]) << 16 | pointer[1] << 8 | pointer[2],
                               pointer[3]});
            }
            start = end;
        }
    }

    // The Id, ParentId and Name of the catalog row at (page, row).
    struct CatalogRow {
        uint32_t id = 0, parent = 0;
        QString name;
    };
    CatalogRow catalogRow(uint32_t number, int row) const {
        const uint8_t* p = page(number);
        if (p[0] != 0x01 || u32(p + 4) != 2 || row >= int(u16(p + 12))) {
            qFatal("no catalog row %d on page %u", row, number);
        }
        const int begin = int(u16(p + 14 + 2 * row) & 0x1FFF);
        const int end = row == 0 ? kPage : int(u16(p + 14 + 2 * (row - 1)) & 0x1FFF);
        const uint8_t* r = p + begin;
        const int size = end - begin;
        const int maskBytes = int(u16(r) + 7) / 8;
        // From the row's end: the null mask, the count of variable columns, their starts in
        // reverse order; Name is the first variable column.
        const uint8_t* tail = r + size - maskBytes - 2;
        const int nameStart = int(u16(tail - 2)), nameEnd = int(u16(tail - 4));
        std::string name;
        kestrix::JetTextCodec::decodeJet4(name, r + nameStart, size_t(nameEnd - nameStart));
        return {u32(r + 2), u32(r + 6), QString::fromStdString(name)};
    }

    static Key nameKey(const QString& table) {
        Key key;
        IndexKey::appendLong(key, kTablesContainer);
        IndexKey::appendText(key, table.toStdString());
        return key;
    }

    static QByteArray hex(const Key& key) {
        return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()))
            .toHex(' ');
    }

    QTemporaryDir dir_;

private slots:
    void tablesByName_data() {
        QTest::addColumn<QString>("mdb");
        QTest::addColumn<QStringList>("tables");
        // Blanks, hyphens, apostrophes, accents, Greek, Cyrillic, CJK and kana, dashes.
        QStringList names;
        for (const QString& csv :
             QDir(QStringLiteral(KESTRIX_SOURCE_DIR "/tests/data/catalog-names"))
                 .entryList({"*.csv"}, QDir::Files)) {
            names << QFileInfo(csv).completeBaseName();
        }
        QTest::newRow("catalog-names fixture")
            << QStringLiteral(KESTRIX_TESTDATA_DIR "/catalog-names.mdb") << names;

        // Enough tables for several leaf pages under a node page.
        const QStringList stems = {QString::fromUtf8("Größe"), QString::fromUtf8("Ελληνικά-"),
                                   QString::fromUtf8("表の"), QStringLiteral("O'Brien "),
                                   QStringLiteral("a-b c")};
        QStringList inputs, many;
        for (int i = 0; i < 400; ++i) {
            many << stems[i % stems.size()] + QString::number(i);
            const QString csv = dir_.filePath(QStringLiteral("t%1.csv").arg(i));
            QFile f(csv);
            if (!f.open(QIODevice::WriteOnly) || f.write("n\n1\n") != 4) {
                qFatal("cannot write %s", qPrintable(csv));
            }
            inputs << many.last() + "=" + csv;
        }
        const QString mdb = dir_.filePath(QStringLiteral("many.mdb"));
        QProcess p;
        p.start(QStringLiteral(KESTRIX_BIN_DIR "/kestrix-pack"), QStringList{mdb} + inputs);
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            qFatal("kestrix-pack: %s", p.readAllStandardError().constData());
        }
        QTest::newRow("400 tables") << mdb << many;
    }
    void tablesByName() {
        QFETCH(QString, mdb);
        QFETCH(QStringList, tables);
        QFile f(mdb);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(mdb));
        file_ = f.readAll();
        QVERIFY(file_.size() % kPage == 0);
        std::vector<Entry> entries;
        readEntries(nameIndexRoot(), entries);
        // The containers, the database, the system tables and every table.
        QCOMPARE(entries.size(), size_t(14 + tables.size()));
        auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
        for (size_t i = 1; i < entries.size(); ++i) {
            QVERIFY2(entries[i - 1].key < entries[i].key,
                     qPrintable("entries " + QString::number(i - 1) + " and " + QString::number(i) +
                                " out of order: " + hex(entries[i - 1].key) + " / " +
                                hex(entries[i].key)));
        }
        for (const QString& table : tables) {
            const Entry wanted{nameKey(table)};
            const auto found = std::lower_bound(entries.begin(), entries.end(), wanted, byKey);
            QVERIFY2(found != entries.end() && found->key == wanted.key,
                     qPrintable(table + ": no entry with key " + hex(wanted.key)));
            const CatalogRow row = catalogRow(found->page, found->row);
            QCOMPARE(row.name, table);
            QCOMPARE(row.parent, uint32_t(kTablesContainer));
            // The catalog row's Id is the page of the table's definition.
            QCOMPARE(page(row.id)[0], uint8_t(0x02));
        }
    }
};

QTEST_GUILESS_MAIN(TestCatalogIndex)
#include "tst_catalogindex.moc"
