/*
 * Checks the Windows-1252 encoder against the C library's iconv and against a few results written
 * out by hand. The sweep converts each UTF-8 text with iconv first, then expects the encoder to
 * agree on whether it fits and to append the same bytes. One encoder and one iconv descriptor
 * serve the whole sweep, so a failed text must not affect the next.
 */
#include <iconv.h>

#include <QTest>
#include <string>

#include "export/Windows1252Encoder.h"

using kestrix::Windows1252Encoder;

namespace {

// The UTF-8 of one code point (surrogates too, as malformed input).
std::string Utf8Of(char32_t point) {
    std::string s;
    if (point < 0x80) {
        s += char(point);
    } else if (point < 0x800) {
        s += char(0xC0 | (point >> 6));
        s += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        s += char(0xE0 | (point >> 12));
        s += char(0x80 | ((point >> 6) & 0x3F));
        s += char(0x80 | (point & 0x3F));
    } else {
        s += char(0xF0 | (point >> 18));
        s += char(0x80 | ((point >> 12) & 0x3F));
        s += char(0x80 | ((point >> 6) & 0x3F));
        s += char(0x80 | (point & 0x3F));
    }
    return s;
}

// What the C library's converter makes of the whole text, or false.
class Converter {
public:
    Converter() : cd_(iconv_open("WINDOWS-1252", "UTF-8")) {}
    ~Converter() { iconv_close(cd_); }
    bool convert(const std::string& utf8, std::string& out) {
        // A Windows-1252 character is one byte and takes at least one in UTF-8, so the input's
        // length is room enough.
        out.assign(utf8.size(), '\0');
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = utf8.size();
        char* dest = out.data();
        std::size_t destLeft = out.size();
        const std::size_t rc = iconv(cd_, &in, &inLeft, &dest, &destLeft);
        // Called without input, iconv returns the descriptor to its initial state, ready for the
        // next text even after a failure.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(out.size() - destLeft);
        return rc != std::size_t(-1) && inLeft == 0;
    }

private:
    iconv_t cd_;
};

}  // namespace

class tst_Windows1252Encoder : public QObject {
    Q_OBJECT

private slots:
    void sameAsTheConverter();
    void examples_data();
    void examples();
};

// Every character, alone and between others, and malformed bytes: the encoder says what the
// converter says, byte for byte, and leaves what it appends to untouched when it cannot.
void tst_Windows1252Encoder::sameAsTheConverter() {
    Windows1252Encoder encoder;
    Converter converter;
    int fitted = 0;
    const auto check = [&](const std::string& utf8) {
        std::string expected;
        const bool fits = converter.convert(utf8, expected);
        std::string out = "before";
        QCOMPARE(encoder.append(utf8, out), fits);
        QCOMPARE(out, fits ? "before" + expected : std::string("before"));
        QCOMPARE(encoder.canEncode(utf8), fits);
        fitted += fits ? 1 : 0;
    };
    // Below U+3000 no code point is skipped, which takes in all that Windows-1252 holds (its
    // highest is the trade mark, U+2122); above, steps of 61 still land on surrogates.
    for (char32_t point = 0; point < 0x110000; point += point < 0x3000 ? 1 : 61) {
        check(Utf8Of(point));
        check("a" + Utf8Of(point) + "\xC3\xA9 \xE2\x82\xAC");
    }
    // Overlong forms, lone continuation bytes, cut sequences.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        // 0x80 and 0xBF bound the continuation bytes; 0x41 and 0xC0 lie outside them. Some
        // combinations are well formed: 0xE2 0x82 0xAC is the euro sign.
        for (const unsigned next : {0x41u, 0x80u, 0x82u, 0xACu, 0xBFu, 0xC0u}) {
            check(std::string{char(lead), char(next)});
            check(std::string{char(lead), char(next), char(0xAC)});
            check(std::string{'x', char(lead)});
        }
    }
    // The 123 characters above 127 that Windows-1252 has, and ASCII.
    QVERIFY(fitted > 2 * (128 + 123));
}

void tst_Windows1252Encoder::examples_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii") << QByteArray("plain") << true << QByteArray("plain");
    QTest::newRow("latin") << QByteArray("M\xC3\xBCller") << true << QByteArray("M\xFCller");
    QTest::newRow("euro") << QByteArray("\xE2\x82\xAC 5") << true << QByteArray("\x80 5");
    QTest::newRow("trade mark") << QByteArray("\xE2\x84\xA2") << true << QByteArray("\x99");
    // The leading "a" would fit by itself, but the whole text is refused and the output stays
    // empty.
    QTest::newRow("cjk") << QByteArray("a\xE4\xB8\xAD") << false << QByteArray();
    QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << false << QByteArray();
}

void tst_Windows1252Encoder::examples() {
    QFETCH(QByteArray, utf8);
    QFETCH(bool, fits);
    QFETCH(QByteArray, expected);
    Windows1252Encoder encoder;
    std::string out;
    QCOMPARE(encoder.append(utf8.toStdString(), out), fits);
    QCOMPARE(QByteArray::fromStdString(out), expected);
}

QTEST_GUILESS_MAIN(tst_Windows1252Encoder)
#include "tst_Windows1252Encoder.moc"
