// Text forms of Jet values and the decoding of stored Jet text.

#include <QTest>
#include <cmath>
#include <limits>
#include <string>

#include "db/ValueText.h"
#include "format/JetTextCodec.h"

using namespace kestrix;

namespace {

// Reads the bytes as UTF-8, so each comparison also checks how characters beyond ASCII were
// encoded.
QString Str(const std::string& s) {
    return QString::fromStdString(s);
}

// Takes ints so that bytes above 0x7F can stand in a braced list without a narrowing error. Bytes
// are appended one at a time, so a 0 is kept as data and does not end the array.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(char(v));
    }
    return out;
}

}  // namespace

// A slot with a partner ending in _data runs once for each row that partner adds. QFETCH finds a
// column by its name and type, so both functions must change together.
class tst_ValueText : public QObject {
    Q_OBJECT

private slots:
    void doubles_data();
    void doubles();
    void singles_data();
    void singles();
    void currency_data();
    void currency();
    void decimal_data();
    void decimal();
    void dates_data();
    void dates();
    void extendedDates_data();
    void extendedDates();
    void guidBinaryBoolean();
    void jet4Text_data();
    void jet4Text();
    void jet3Text();
};

// The rows pin at most 15 significant digits without trailing zeros, and an exponent of at least
// two digits with its sign. Exponent form begins below 1E-04 and at 1E+15.
void tst_ValueText::doubles_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << 0.05 << "0.05";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "-0";
    QTest::newRow("small exponent") << 1e-05 << "1E-05";
    QTest::newRow("just above exponent") << 0.0001 << "0.0001";
    // The sixteenth digit, 6, rounds the fifteenth from 5 up to 6.
    QTest::newRow("16 digits rounded") << 1234567890123456.0 << "1.23456789012346E+15";
    QTest::newRow("15 digits whole") << 123456789012345.0 << "123456789012345";
    QTest::newRow("1E+15") << 1e15 << "1E+15";
    QTest::newRow("pi") << M_PI << "3.14159265358979";
    QTest::newRow("tenth") << 0.1 << "0.1";
    // Rounding goes upwards here, so the text is slightly above the largest double and would not
    // read back as a finite one.
    QTest::newRow("largest") << std::numeric_limits<double>::max() << "1.79769313486232E+308";
    QTest::newRow("smallest subnormal") << 4.9e-324 << "4.94065645841247E-324";
    QTest::newRow("three-digit exponent") << -1e-300 << "-1E-300";
    QTest::newRow("p-value") << 6.614e-13 << "6.614E-13";
    QTest::newRow("17 significant digits") << 0.30000000000000004 << "0.3";
    QTest::newRow("three decimals") << 2.675 << "2.675";
    QTest::newRow("many decimals, large") << 999999999.99999 << "999999999.99999";
    // To 15 digits 9.999999999999999E-05 becomes 1E-04, so the choice between plain and exponent
    // form has to follow the rounding.
    QTest::newRow("just below 1E-04 rounds up") << 0.00009999999999999999 << "0.0001";
    QTest::newRow("negative decimals") << -123456.789 << "-123456.789";
}

void tst_ValueText::doubles() {
    QFETCH(double, value);
    QFETCH(QString, text);
    // The starting "x" must survive: the function appends to the string and does not replace it.
    std::string out = "x";
    ValueText::appendDouble(out, value);
    QCOMPARE(Str(out), "x" + text);
}

// Singles show at most seven significant digits. As a double, 0.1f is about 0.10000000149, and
// seven digits bring it back to 0.1.
void tst_ValueText::singles_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("one and a half") << 1.5f << "1.5";
    QTest::newRow("tenth") << 0.1f << "0.1";
    QTest::newRow("pi") << 3.14159f << "3.14159";
    QTest::newRow("largest") << std::numeric_limits<float>::max() << "3.402823E+38";
    QTest::newRow("smallest subnormal") << 1.4e-45f << "1.401298E-45";
    QTest::newRow("negative") << -2.5f << "-2.5";
    QTest::newRow("negative zero") << -0.0f << "-0";
}

void tst_ValueText::singles() {
    QFETCH(float, value);
    QFETCH(QString, text);
    std::string out;
    ValueText::appendSingle(out, value);
    QCOMPARE(Str(out), text);
}

// The value is a whole number of ten-thousandths: 185000 / 10000 gives 18.5, with trailing zeros
// dropped.
void tst_ValueText::currency_data() {
    QTest::addColumn<qint64>("tenThousandths");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << qint64(180000) << "18";
    QTest::newRow("half") << qint64(185000) << "18.5";
    QTest::newRow("smallest negative") << qint64(-1) << "-0.0001";
    QTest::newRow("zero") << qint64(0) << "0";
    // This minimum has no positive counterpart in qint64, so taking its sign off by plain negation
    // would overflow.
    QTest::newRow("minimum") << std::numeric_limits<qint64>::min() << "-922337203685477.5808";
    QTest::newRow("maximum") << std::numeric_limits<qint64>::max() << "922337203685477.5807";
}

void tst_ValueText::currency() {
    QFETCH(qint64, tenThousandths);
    QFETCH(QString, text);
    std::string out;
    ValueText::appendCurrency(out, tenThousandths);
    QCOMPARE(Str(out), text);
}

void tst_ValueText::decimal_data() {
    QTest::addColumn<bool>("negative");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("text");
    QTest::newRow("scaled") << false << "1500000" << 6 << "1.5";
    // Unlike the doubles, where -0.0 gives "-0", a zero magnitude drops its sign.
    QTest::newRow("zero keeps no sign") << true << "0" << 6 << "0";
    QTest::newRow("tiny negative") << true << "1" << 6 << "-0.000001";
    QTest::newRow("28 digits") << true << "1234567890123456789012345678" << 6
                               << "-1234567890123456789012.345678";
    QTest::newRow("no scale") << false << "42" << 0 << "42";
    // 4200 at scale 2 is 42.00; the zeros and the point both go, while the zeros of a whole part
    // must stay.
    QTest::newRow("trailing zeros of a whole") << false << "4200" << 2 << "42";
}

void tst_ValueText::decimal() {
    QFETCH(bool, negative);
    QFETCH(QString, digits);
    QFETCH(int, scale);
    QFETCH(QString, text);
    ValueText::UInt128 magnitude = 0;
    // Built digit by digit because 28 digits do not fit in 64 bits. Up to 38 digits fit in the
    // 128-bit magnitude; longer test values could wrap.
    for (QChar c : digits) {
        magnitude = magnitude * 10 + ValueText::UInt128(c.digitValue());
    }
    std::string out;
    ValueText::appendDecimal(out, negative, magnitude, scale);
    QCOMPARE(Str(out), text);
}

// The whole part counts days from 1899-12-30 and the fraction is the time of day. Midnight leaves
// the date alone, and day zero leaves the time alone.
void tst_ValueText::dates_data() {
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("midnight") << 37652.0 << "2003-01-31";
    QTest::newRow("date and time")
        << 37652.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0 << "2003-01-31 14:05:09";
    QTest::newRow("time only") << (14 * 3600 + 5 * 60 + 9) / 86400.0 << "14:05:09";
    QTest::newRow("day zero") << 0.0 << "00:00:00";
    // The fraction counts forward even on a negative day: -1.5 is day -1, 1899-12-29, plus half a
    // day. Plain arithmetic would give noon of 1899-12-28.
    QTest::newRow("negative day, positive time") << -1.5 << "1899-12-29 12:00:00";
    QTest::newRow("before 1753") << -657434.0 << "0100-01-01";
    QTest::newRow("last second of 9999") << 2958465.0 + 86399.0 / 86400.0 << "9999-12-31 23:59:59";
    QTest::newRow("leap day") << 45351.0 << "2024-02-29";
    // 86399.6 seconds round to 86400, which must carry into day 45352 rather than show as
    // 24:00:00.
    QTest::newRow("rounds to the next day") << 45351.0 + 86399.6 / 86400.0 << "2024-03-01";
}

void tst_ValueText::dates() {
    QFETCH(double, days);
    QFETCH(QString, text);
    std::string out;
    ValueText::appendDateTime(out, days);
    QCOMPARE(Str(out), text);
}

// The 42 stored bytes: days since 0001-01-01 and 100 ns ticks of the day, 19 digits each,
// then the precision and a byte left over. Empty text: no date.
void tst_ValueText::extendedDates_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("text");
    // 19 digits, a colon, 19 digits, ":7" and a zero byte make 42. The zero is added as a char,
    // since in a literal it would only end the string.
    const auto stored = [](const char* days, const char* ticks) {
        return QByteArray(days) + ':' + QByteArray(ticks) + ":7" + '\0';
    };
    QTest::newRow("first day") << stored("0000000000000000000", "0000000000000000000")
                               << "0001-01-01";
    // Day zero keeps its date here, whereas appendDateTime writes 00:00:00 for it.
    QTest::newRow("day zero of Date/Time, date kept")
        << stored("0000000000000693593", "0000000000000000000") << "1899-12-30";
    // 863999000000 ticks / 10000000 are 86399.9 seconds; trailing zeros of the fraction are
    // dropped.
    QTest::newRow("tenth of a second")
        << stored("0000000000000693592", "0000000863999000000") << "1899-12-29 23:59:59.9";
    QTest::newRow("whole seconds")
        << stored("0000000000000737483", "0000000450150000000") << "2020-02-29 12:30:15";
    QTest::newRow("100 ns") << stored("0000000000000737483", "0000000450151234567")
                            << "2020-02-29 12:30:15.1234567";
    QTest::newRow("first tick") << stored("0000000000000000000", "0000000000000000001")
                                << "0001-01-01 00:00:00.0000001";
    QTest::newRow("last tick of 9999")
        << stored("0000000000003652058", "0000000863999999999") << "9999-12-31 23:59:59.9999999";
    // One day after the last accepted one, 3652058.
    QTest::newRow("past 9999") << stored("0000000000003652059", "0000000000000000000") << "";
    // 864000000000 ticks are 86400 seconds, so the largest valid count is one less.
    QTest::newRow("a whole day of ticks")
        << stored("0000000000000000000", "0000000864000000000") << "";
    QTest::newRow("no digit") << stored("000000000000000000x", "0000000000000000000") << "";
    QTest::newRow("no separator")
        << QByteArray("0000000000000000000;0000000000000000000:7").append('\0') << "";
    // Nineteen nines exceed a signed 64-bit integer, so the range check must hold for such a
    // number too.
    QTest::newRow("huge") << stored("9999999999999999999", "0000000000000000000") << "";
}

void tst_ValueText::extendedDates() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    // The function gets a pointer and no length, so a row of the wrong size must fail before the
    // call.
    QCOMPARE(stored.size(), 42);
    std::string out;
    const bool isDate = ValueText::appendStoredExtendedDate(
        out, reinterpret_cast<const unsigned char*>(stored.data()));
    // For a rejected value only the result is checked, not what the string then holds.
    QCOMPARE(isDate, !text.isEmpty());
    if (isDate) {
        QCOMPARE(Str(out), text);
    }
}

void tst_ValueText::guidBinaryBoolean() {
    // The first three groups are stored low byte first, so FF 19 96 6F reads 6F9619FF; the last
    // eight bytes keep their order.
    const unsigned char guid[16] = {0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0,
                                    0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF};
    std::string out;
    ValueText::appendGuid(out, guid);
    QCOMPARE(Str(out), QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    out.clear();
    ValueText::appendBinary(out, 5000);
    QCOMPARE(Str(out), QStringLiteral("(binary, 5000 bytes)"));
    out.clear();
    // Both calls append to the same string, hence the joined text below.
    ValueText::appendBoolean(out, -1);
    ValueText::appendBoolean(out, 0);
    QCOMPARE(Str(out), QStringLiteral("TrueFalse"));
}

void tst_ValueText::jet4Text_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("utf-16") << Bytes({'A', 0, 0x1C, 0x04}) << QStringLiteral("A\u041C");
    // A leading FF FE marks compressed text, one byte a character: E9 becomes U+00E9.
    QTest::newRow("compressed") << Bytes({0xFF, 0xFE, 'a', 'b', 0xE9})
                                << QStringLiteral("ab\u00E9");
    // A zero byte switches between one and two bytes a character: after the first, AC 20 is
    // U+20AC, and the second switches back for the b.
    QTest::newRow("compressed with a two-byte run")
        << Bytes({0xFF, 0xFE, 'a', 0, 0xAC, 0x20, 0, 'b'}) << QStringLiteral("a\u20ACb");
    QTest::newRow("surrogate pair")
        << Bytes({0x3E, 0xD8, 0xEC, 0xDD}) << QString::fromUcs4(U"\U0001F9EC");
    // Half a pair becomes one replacement character, and decoding goes on with the x.
    QTest::newRow("lone surrogate") << Bytes({0x3E, 0xD8, 'x', 0}) << QStringLiteral("\uFFFDx");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("odd byte ignored") << Bytes({'A', 0, 'B'}) << QStringLiteral("A");
}

void tst_ValueText::jet4Text() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    std::string out;
    JetTextCodec::decodeJet4(out, reinterpret_cast<const unsigned char*>(stored.constData()),
                             std::size_t(stored.size()));
    QCOMPARE(Str(out), text);
}

// One byte a character, in Windows-1252: 0x80, 0x93 and 0x9F are the euro sign, a quotation mark
// and a letter, where Latin-1 has control codes.
void tst_ValueText::jet3Text() {
    const QByteArray stored = Bytes({'M', 0xE4, 0x80, 0x93, 0x9F});
    std::string out;
    JetTextCodec::decodeJet3(out, reinterpret_cast<const unsigned char*>(stored.constData()),
                             std::size_t(stored.size()));
    QCOMPARE(Str(out), QStringLiteral("M\u00E4\u20AC\u201C\u0178"));
}

// No application object is created; the tests only convert values in memory and need no event
// loop.
QTEST_APPLESS_MAIN(tst_ValueText)
#include "tst_ValueText.moc"
