/*
 * Checks the Jet 4 text encoder against expected stored bytes and then sends those bytes back
 * through the decoder. A data row gives a UTF-8 text, whether compression is allowed, the stored
 * bytes in hex and the length in UTF-16 units. The one test function encodes the text behind a
 * marker byte, compares bytes, length and UTF-16 form, and decodes what follows the marker. The
 * decoder is not told whether compression was on, so it has to find that out from the bytes.
 */
#include <QtTest>

#include "format/JetTextCodec.h"

using kestrix::JetTextCodec;

// The writer's side of the shared text codec: the bytes stored for a text, which the reader's
// side must turn back into the same text.
class TestTextEncoding : public QObject {
    Q_OBJECT

private slots:
    void encodeJet4_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QByteArray>("stored");  // hex
        QTest::addColumn<int>("units");          // UTF-16 code units
        // An empty text stores nothing at all, not even the FF FE mark, although compression is
        // allowed.
        QTest::newRow("empty") << QByteArray() << true << QByteArray() << 0;
        QTest::newRow("ASCII compressed")
            << QByteArray("Ab") << true << QByteArray("fffe4162") << 2;
        QTest::newRow("ASCII where compression is off")
            << QByteArray("Ab") << false << QByteArray("41006200") << 2;
        QTest::newRow("Latin-1 compressed")
            << QByteArray("d\xC3\xA9j\xC3\xA0") << true << QByteArray("fffe64e96ae0") << 4;
        QTest::newRow("a character past U+00FF keeps UTF-16")
            << QByteArray("\xC3\xA9\xCE\xB1") << true << QByteArray("e900b103") << 2;
        // The length 3 is given because the text would otherwise end at its NUL.
        QTest::newRow("a NUL character keeps UTF-16")
            << QByteArray("a\0b", 3) << true << QByteArray("610000006200") << 3;
        // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00, stored low byte first.
        // With the x that makes three units.
        QTest::newRow("outside the BMP as a surrogate pair")
            << QByteArray("x\xF0\x9F\x98\x80") << true << QByteArray("78003dd800de") << 3;
    }
    void encodeJet4() {
        QFETCH(QByteArray, utf8);
        QFETCH(bool, compress);
        QFETCH(QByteArray, stored);
        QFETCH(int, units);
        const std::string_view text(utf8.constData(), size_t(utf8.size()));
        std::vector<uint8_t> bytes = {0x55};  // appended to, never replaced
        JetTextCodec::encodeJet4(bytes, text, compress);
        QCOMPARE(bytes.front(), uint8_t(0x55));
        const QByteArray got(reinterpret_cast<const char*>(bytes.data()) + 1,
                             qsizetype(bytes.size()) - 1);
        QCOMPARE(got.toHex(), stored);
        QCOMPARE(int(JetTextCodec::utf16Length(text)), units);
        const std::u16string utf16 = JetTextCodec::toUtf16(text);
        QCOMPARE(QString::fromStdU16String(utf16), QString::fromUtf8(utf8));

        std::string back;
        JetTextCodec::decodeJet4(back, bytes.data() + 1, bytes.size() - 1);
        QCOMPARE(QByteArray::fromStdString(back), utf8);
    }
};

QTEST_APPLESS_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"
