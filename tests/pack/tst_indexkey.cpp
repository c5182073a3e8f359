#include <QtTest>

#include "pack/IndexKey.h"

using kestrix::pack::IndexKey;

// Index keys compared with the keys Access itself wrote into the catalog and table indexes of
// the Access-made sample files.
class TestIndexKey : public QObject {
    Q_OBJECT

    static QByteArray hex(const std::vector<uint8_t>& key) {
        return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()))
            .toHex(' ');
    }

private slots:
    void text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("catalog name")
            << "MSysRelationships"
            << QByteArray("7f 60 6b 76 6b 69 51 5e 4a 6d 59 64 62 6b 57 59 66 6b 01 00");
        QTest::newRow("case does not count")
            << "MSysDb" << QByteArray("7f 60 6b 76 6b 4f 4c 01 00");
        QTest::newRow("digit") << "Table1" << QByteArray("7f 6d 4a 4c 5e 51 38 01 00");
        QTest::newRow("underscore")
            << "MSP_PROJECTS" << QByteArray("7f 60 6b 66 2b 03 66 69 64 5b 51 4d 6d 6b 01 00");
        QTest::newRow("blanks") << "only ascii chars"
                                << QByteArray(
                                       "7f 64 62 5e 76 07 4a 6b 4d 59 59 07 4d 57 4a 69 6b 01 00");
        QTest::newRow("k and x") << "Kiosk XML"
                                 << QByteArray("7f 5c 59 64 6b 5c 07 75 60 5e 01 00");
        QTest::newRow("hyphen recorded after the weights")
            << "-1" << QByteArray("7f 38 01 01 01 01 80 07 06 82 00");
        QTest::newRow("all digits")
            << "0123456789" << QByteArray("7f 36 38 3a 3c 3e 40 42 44 46 48 01 00");
    }
    void text() {
        QFETCH(QString, text);
        QFETCH(QByteArray, key);
        std::vector<uint8_t> out;
        bool exact = true;
        IndexKey::appendText(out, text.toStdString(), &exact);
        QCOMPARE(hex(out), key);
        QVERIFY(exact);
    }

    void unknownCharactersAreFlagged() {
        std::vector<uint8_t> a, b;
        bool exact = true;
        IndexKey::appendText(a, "Umsätze", &exact);
        QVERIFY(!exact);
        IndexKey::appendText(b, "Umsatze", &exact);
        QVERIFY(a != b);
    }

    void longs_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("Tables container") << 0x0F000001 << QByteArray("7f 8f 00 00 01");
        QTest::newRow("table page") << 2 << QByteArray("7f 80 00 00 02");
        QTest::newRow("most negative") << int(0x80000000) << QByteArray("7f 00 00 00 00");
        QTest::newRow("minus one") << -1 << QByteArray("7f 7f ff ff ff");
    }
    void longs() {
        QFETCH(int, value);
        QFETCH(QByteArray, key);
        std::vector<uint8_t> out;
        IndexKey::appendLong(out, value);
        QCOMPARE(hex(out), key);
    }
};

QTEST_APPLESS_MAIN(TestIndexKey)
#include "tst_indexkey.moc"
