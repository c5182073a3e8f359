/*
 * Checks the bytes that IndexKey builds for text and for longs against known keys, and checks
 * which texts it refuses. Small tables in the _data slots feed the slot of the same name, and
 * generalSortOrderFile does the same with a large tab-separated file. Keys are compared as
 * lower-case hex, so a failure shows readable bytes. The refusal tests tie two calls together: a
 * text for which unsortable gives a reason must also make appendText throw PackError. No state
 * passes from one test to another.
 */
#include <QFile>
#include <QtTest>

#include "SharedFiles.h"
#include "pack/IndexKey.h"
#include "pack/PackError.h"

using kestrix::pack::IndexKey;
using kestrix::pack::PackError;

// Index keys compared with the keys Access itself wrote into the catalog and table indexes of
// the Access-made sample files, and with the General sort order keys of every character.
class TestIndexKey : public QObject {
    Q_OBJECT

    static QByteArray hex(const std::vector<uint8_t>& key, char separator = ' ') {
        // A separator of 0 makes toHex write the digits with nothing between them.
        // generalSortOrderFile uses that form, while the tables below use the spaced one.
        return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()))
            .toHex(separator);
    }

    // appendText adds to the vector it is given, so the key is right only because the vector
    // starts empty. The text goes in as UTF-8.
    static std::vector<uint8_t> textKey(const QString& text) {
        std::vector<uint8_t> key;
        IndexKey::appendText(key, text.toStdString());
        return key;
    }

private slots:
    void text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("catalog name")
            << "MSysRelationships"
            << QByteArray("7f 60 6b 76 6b 69 51 5e 4a 6d 59 64 62 6b 57 59 66 6b 01 00");
        // S and s both give 6b here, so two names that differ only in case get the same key.
        QTest::newRow("case does not count")
            << "MSysDb" << QByteArray("7f 60 6b 76 6b 4f 4c 01 00");
        QTest::newRow("digit") << "Table1" << QByteArray("7f 6d 4a 4c 5e 51 38 01 00");
        // The underscore takes two bytes, 2b 03, where each letter takes one.
        QTest::newRow("underscore")
            << "MSP_PROJECTS" << QByteArray("7f 60 6b 66 2b 03 66 69 64 5b 51 4d 6d 6b 01 00");
        QTest::newRow("blanks") << "only ascii chars"
                                << QByteArray(
                                       "7f 64 62 5e 76 07 4a 6b 4d 59 59 07 4d 57 4a 69 6b 01 00");
        QTest::newRow("k and x") << "Kiosk XML"
                                 << QByteArray("7f 5c 59 64 6b 5c 07 75 60 5e 01 00");
        // The hyphen has no weight in the main part, which holds just 38 for the digit. It follows
        // after the 01 bytes with its position: 07 with nothing before it, and 1b after the five
        // letters of the row below, which is 20 more, or 4 for each letter.
        QTest::newRow("hyphen recorded after the weights")
            << "-1" << QByteArray("7f 38 01 01 01 01 80 07 06 82 00");
        QTest::newRow("all digits")
            << "0123456789" << QByteArray("7f 36 38 3a 3c 3e 40 42 44 46 48 01 00");
        QTest::newRow("hyphen after five letters")
            << "Class-Indicator"
            << QByteArray(
                   "7f 4d 5e 4a 6b 6b 59 62 4f 59 4d 4a 6d 64 69 01 01 01 01 80 1b 06 82 00");
        // A mark adds its diacritic to the letter before it: e + U+0301 keys like é.
        QTest::newRow("letter and combining accent")
            << QString::fromUtf8("Cafe\u0301") << QByteArray("7f 4d 4a 53 51 01 02 02 02 0e 00");
        // Both kana give 7f 02 in the main part; their difference in size shows only after the 01
        // bytes.
        QTest::newRow("two kana, one small")
            << QString::fromUtf8("\u3042\u3041")
            << QByteArray("7f 7f 02 7f 02 01 01 01 a0 ff 02 80 ff 80 00");
    }
    void text() {
        QFETCH(QString, text);
        QFETCH(QByteArray, key);
        QCOMPARE(hex(textKey(text)), key);
    }

    // Every line of the shared file: a text and the key Access writes for it.
    void generalSortOrderFile() {
        KESTRIX_SHARED_FILE(path, "fixtures/index-keys/general-legacy.tsv");
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // Lines end in LF only; texts may hold U+2028 and U+2029.
        const QList<QByteArray> lines = file.readAll().split('\n');
        QStringList mismatches;
        int checked = 0;
        for (const QByteArray& line : lines) {
            // The newline at the end of the file leaves an empty last piece after the split.
            if (line.isEmpty()) {
                continue;
            }
            const qsizetype tab = line.indexOf('\t');
            // A tab at position 0 would mean an empty text, so it fails like a missing tab.
            QVERIFY2(tab > 0, line.constData());
            const QByteArray text = line.left(tab), want = line.mid(tab + 1);
            // The file gives the key after the flag byte.
            std::vector<uint8_t> key;
            // A refused text is noted and the loop goes on, so one run reports the bad lines
            // together. It is not counted in checked.
            try {
                IndexKey::appendText(key, std::string_view(text.constData(), size_t(tab)));
            } catch (const PackError& e) {
                mismatches << QString::fromUtf8(text) + ": " + e.what();
                continue;
            }
            // Two hex digits are cut off for the flag byte, which the file leaves out. The
            // condition below tests that byte by itself, so a wrong flag is still caught.
            const QByteArray got = hex(key, 0).mid(2);
            if (key.empty() || key[0] != 0x7F || got != want) {
                mismatches << QString::fromUtf8(text) + ": want " + want + ", got " + got;
            }
            ++checked;
        }
        // Without a lower limit, an empty or shortened file would pass with no mismatches.
        QVERIFY2(checked > 60000, qPrintable(QString::number(checked) + " lines read"));
        QVERIFY2(mismatches.isEmpty(),
                 qPrintable(QStringLiteral("%1 mismatches, first:\n").arg(mismatches.size()) +
                            mismatches.mid(0, 20).join('\n')));
    }

    void unsortable_data() {
        QTest::addColumn<QString>("text");
        // An empty problem means the text can be sorted; otherwise it is the start of the expected
        // reason.
        QTest::addColumn<QString>("problem");
        QTest::newRow("letters, accents, CJK")
            << QString::fromUtf8("Größe 日本 Ελληνικά") << QString();
        QTest::newRow("C1 control")
            << QString::fromUtf8("a\u0085b") << "it holds U+0085, which has no place";
        QTest::newRow("DEL") << QString::fromUtf8("a\x7f") << "it holds U+007F";
        // The character is a surrogate pair in the QString, but the reason must name the one code
        // point, not its halves.
        QTest::newRow("outside the BMP") << QString::fromUtf8("x😀") << "it holds U+1F600";
        QTest::newRow("noncharacter") << QString::fromUtf8("\uFFFF") << "it holds U+FFFF";
    }
    void unsortable() {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const auto found = IndexKey::unsortable(text.toStdString());
        if (problem.isEmpty()) {
            // The message expression tests found first, because an empty result must not be
            // dereferenced.
            QVERIFY2(!found, found ? found->c_str() : "");
            return;
        }
        QVERIFY(found);
        QVERIFY2(QString::fromStdString(*found).startsWith(problem), found->c_str());
        std::vector<uint8_t> key;
        // The check beforehand and the key builder must agree: what unsortable reports, appendText
        // must refuse.
        QVERIFY_THROWS_EXCEPTION(PackError, IndexKey::appendText(key, text.toStdString()));
    }

    // After the flag 7f come four bytes, highest first, with the sign bit flipped. So -1, ff ff ff
    // ff, becomes 7f ff ff ff, and 2 becomes 80 00 00 02; compared byte by byte, -1 sorts before 2
    // as it should.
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

// The tests need no event loop or child process, so no application object is created.
QTEST_APPLESS_MAIN(TestIndexKey)
#include "tst_indexkey.moc"
