/*
 * Checks how field text is turned into typed values and how a column's type is chosen from its
 * values. The value parsers return an empty optional for text they refuse, so most tables pair a
 * text with whether it is taken and with the value it then gives. These parsers are called without
 * an object, and each row stands alone. TypeInference instead gathers the values of a column in
 * one object, one add at a time with a flag for quoted ones, and gives the type at the end.
 */
#include <QtTest>
#include <cmath>

#include "pack/FieldParser.h"
#include "pack/TypeInference.h"

using kestrix::JetType;
using kestrix::pack::FieldParser;
using kestrix::pack::TypeInference;

// Makes JetType known to Qt's meta-type system, which a type needs to be a column of a test table
// and to be fetched from it.
Q_DECLARE_METATYPE(JetType)

class TestFieldParser : public QObject {
    Q_OBJECT

private slots:
    // The texts taken are digits with at most one sign before them. Blanks, a fraction or a
    // missing digit lead to a refusal, and the 0 in those rows is a filler that is not compared.
    void wholeNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "42" << true << qint64(42);
        QTest::newRow("plus sign") << "+7" << true << qint64(7);
        QTest::newRow("negative") << "-2147483648" << true << qint64(-2147483648LL);
        QTest::newRow("leading zeros") << "007" << true << qint64(7);
        // Twenty nines are more than even an unsigned 64-bit number holds. The text must be
        // refused, not wrapped around to some other value.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << false << qint64(0);
        QTest::newRow("fraction") << "1.0" << false << qint64(0);
        QTest::newRow("blank around") << " 1" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("double sign") << "+-1" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
    }
    void wholeNumber() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const auto v = FieldParser::wholeNumber(text.toStdString());
        // Once this has passed, ok also tells whether v holds a value, so the optional is not read
        // when it is empty. The other value tests rely on the same order.
        QCOMPARE(v.has_value(), ok);
        if (ok) {
            QCOMPARE(qint64(*v), value);
        }
    }

    void number_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("fraction") << "-2.5" << true << -2.5;
        // Digits may be missing on one side of the point but not on both: .5 and 5. are numbers, a
        // lone point is not.
        QTest::newRow("no leading digit") << ".5" << true << 0.5;
        QTest::newRow("no trailing digit") << "5." << true << 5.0;
        QTest::newRow("exponent") << "1E-05" << true << 1e-5;
        QTest::newRow("largest double")
            << "1.7976931348623157e308" << true << 1.7976931348623157e308;
        QTest::newRow("overflow") << "1e309" << false << 0.0;
        // C's strtod would take inf, nan and 0x10. The parser has to refuse all three, so such
        // words in a column stay text.
        QTest::newRow("infinity word") << "inf" << false << 0.0;
        QTest::newRow("nan word") << "nan" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("decimal comma") << "1,5" << false << 0.0;
        QTest::newRow("lone dot") << "." << false << 0.0;
    }
    void number() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto v = FieldParser::number(text.toStdString());
        QCOMPARE(v.has_value(), ok);
        if (ok) {
            QCOMPARE(*v, value);
        }
    }

    // Whole numbers written in digits that no Double holds exactly, and what they would become.
    void roundedWholeNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inexact");
        QTest::addColumn<double>("rounded");
        QTest::newRow("2^53") << "9007199254740992" << false << 0.0;
        // From 2^53 on, neighbouring Doubles are 2 apart. 2^53 + 1 lies halfway between two of
        // them and goes to the even one, 2^53; 2^53 + 3 goes up to 2^53 + 4 by the same rule.
        QTest::newRow("2^53 + 1") << "9007199254740993" << true << 9007199254740992.0;
        QTest::newRow("2^53 + 3, rounds up") << "9007199254740995" << true << 9007199254740996.0;
        QTest::newRow("negative") << "-9007199254740993" << true << -9007199254740992.0;
        QTest::newRow("leading plus") << "+9007199254740993" << true << 9007199254740992.0;
        QTest::newRow("leading zeros, small") << "00000000000000000001" << false << 0.0;
        QTest::newRow("15 digits") << "999999999999999" << false << 0.0;
        // Many digits do not make a number inexact: 1e20 is 2^20 times 5^20, and 5^20 is
        // 95367431640625, well below 2^53, so a Double holds it exactly.
        QTest::newRow("1e20 in digits") << "100000000000000000000" << false << 0.0;
        QTest::newRow("2^64 + 1") << "18446744073709551617" << true << 18446744073709551616.0;
        // Only plain digits with an optional sign are looked at. A point or an exponent gives no
        // answer, even where the value would be rounded.
        QTest::newRow("with a fraction") << "9007199254740993.0" << false << 0.0;
        QTest::newRow("exponent") << "9007199254740993e0" << false << 0.0;
        // A 1 with 400 zeros is past the largest Double, about 1.8e308, so there is no rounded
        // value to report.
        QTest::newRow("past Double's range") << "1" + QString(400, '0') << false << 0.0;
        QTest::newRow("not a number") << "90071992547409930x" << false << 0.0;
        QTest::newRow("two signs") << "+-9007199254740993" << false << 0.0;
    }
    void roundedWholeNumber() {
        QFETCH(QString, text);
        QFETCH(bool, inexact);
        QFETCH(double, rounded);
        const auto v = FieldParser::roundedWholeNumber(text.toStdString());
        // A value here means that the number would change as a Double. No value covers both the
        // numbers held exactly and the texts the question does not apply to.
        QCOMPARE(v.has_value(), inexact);
        if (inexact) {
            QCOMPARE(*v, rounded);
        }
    }

    void currency_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("scaled");
        // Amounts are whole numbers of ten-thousandths in 64 bits: 18 becomes 180000, and four
        // decimal places are the finest step.
        QTest::newRow("whole") << "18" << true << qint64(180000);
        QTest::newRow("four places") << "-0.0001" << true << qint64(-1);
        QTest::newRow("largest") << "922337203685477.5807" << true << qint64(INT64_MAX);
        // The negative side reaches one step further than the positive: the digits ending in .5808
        // are taken with a minus and refused without it. Building the positive amount first and
        // negating it would overflow here.
        QTest::newRow("smallest") << "-922337203685477.5808" << true << qint64(INT64_MIN);
        QTest::newRow("past the largest") << "922337203685477.5808" << false << qint64(0);
        // A fifth decimal place is refused, not rounded away, so no digit of an amount is lost
        // unnoticed.
        QTest::newRow("five places") << "1.00001" << false << qint64(0);
        QTest::newRow("exponent") << "1e3" << false << qint64(0);
    }
    void currency() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, scaled);
        const auto v = FieldParser::currency(text.toStdString());
        QCOMPARE(v.has_value(), ok);
        if (ok) {
            QCOMPARE(qint64(*v), scaled);
        }
    }

    void boolean_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");  // 1 true, 0 false, -1 refused
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("false lower case") << "false" << 0;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("-1") << "-1" << 1;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("yes") << "yes" << -1;
        QTest::newRow("2") << "2" << -1;
    }
    void boolean() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const auto v = FieldParser::boolean(text.toStdString());
        // A refusal is mapped to -1 so that one column can hold all three outcomes. It has nothing
        // to do with the text -1, which means true.
        QCOMPARE(v.has_value() ? int(*v) : -1, expected);
    }

    void dateTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("days");
        // Dates count in days from 1899-12-30, and the time of day is the fraction: noon on day
        // 37652 is 37652.5. A time alone falls on day 0.
        QTest::newRow("epoch") << "1899-12-30" << true << 0.0;
        QTest::newRow("date") << "2003-01-31" << true << 37652.0;
        QTest::newRow("date and time") << "2003-01-31T12:00:00" << true << 37652.5;
        QTest::newRow("blank separator, no seconds") << "2003-01-31 18:00" << true << 37652.75;
        QTest::newRow("time alone") << "06:00:00" << true << 0.25;
        // Before the epoch the fraction still grows with the time, away from zero: 1899-12-29 is
        // day -1, and six o'clock makes it -1.25, not -0.75. Adding the signed parts would give
        // the wrong moment.
        QTest::newRow("before the epoch counts time forward")
            << "1899-12-29T06:00:00" << true << -1.25;
        QTest::newRow("epoch with a time") << "1899-12-30T06:00" << true << 0.25;
        QTest::newRow("day before the epoch") << "1899-12-29" << true << -1.0;
        QTest::newRow("long before the epoch with a time")
            << "1800-01-01T18:00:00" << true << -36522.75;
        QTest::newRow("first day") << "0100-01-01" << true << -657434.0;
        QTest::newRow("leap day") << "2000-02-29" << true << 36585.0;
        // 1600 and 2000 are leap years because 400 divides them; 1900, 2100 and 100, refused
        // below, are not.
        QTest::newRow("leap day of a year divisible by 400") << "1600-02-29" << true << -109512.0;
        QTest::newRow("leap day before the epoch") << "1896-02-29" << true << -1400.0;
        QTest::newRow("leap day after 1900") << "1904-02-29" << true << 1521.0;
        QTest::newRow("last day") << "9999-12-31" << true << 2958465.0;
        QTest::newRow("last second")
            << "9999-12-31T23:59:59" << true << 2958465.0 + 86399.0 / 86400;
        QTest::newRow("milliseconds")
            << "2003-01-31T12:00:00.250" << true << 37652.5 + 0.25 / 86400;
        QTest::newRow("one fraction digit") << "06:00:00.5" << true << (21600.5) / 86400;
        QTest::newRow("fraction rounded to the millisecond") << "06:00:00.0004" << true << 0.25;
        // .9995 rounds to 1000 milliseconds, which carries through seconds, minutes and hours into
        // the next day: 37652 becomes 37653.
        QTest::newRow("fraction rounding up to the next day")
            << "2003-01-31T23:59:59.9995" << true << 37653.0;
        QTest::newRow("fraction before the epoch")
            << "1899-12-29T06:00:00.5" << true << -1.25 - 0.5 / 86400;
        QTest::newRow("fraction without digits") << "06:00:00." << false << 0.0;
        QTest::newRow("fraction of minutes") << "06:00.5" << false << 0.0;
        QTest::newRow("comma before the fraction") << "06:00:00,5" << false << 0.0;
        QTest::newRow("letter in the fraction") << "06:00:00.5x" << false << 0.0;
        // The same carry on 9999-12-31 would lead to a day past the last one, so the range has to
        // hold after rounding too.
        QTest::newRow("past the last day") << "9999-12-31T23:59:59.9999" << false << 0.0;
        QTest::newRow("no leap day") << "1900-02-29" << false << 0.0;
        QTest::newRow("no leap day in 2100") << "2100-02-29" << false << 0.0;
        QTest::newRow("no leap day in year 100") << "0100-02-29" << false << 0.0;
        QTest::newRow("day 0") << "2003-01-00" << false << 0.0;
        QTest::newRow("day 31 of a 30-day month") << "2003-04-31" << false << 0.0;
        QTest::newRow("month 0") << "2003-00-10" << false << 0.0;
        QTest::newRow("month 13") << "2003-13-01" << false << 0.0;
        QTest::newRow("hour 24") << "24:00:00" << false << 0.0;
        QTest::newRow("before year 100") << "0099-12-31" << false << 0.0;
        QTest::newRow("other order") << "31/01/2003" << false << 0.0;
        QTest::newRow("trailing zone") << "2003-01-31T12:00:00Z" << false << 0.0;
    }
    void dateTime() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, days);
        const auto v = FieldParser::dateTime(text.toStdString());
        QCOMPARE(v.has_value(), ok);
        if (ok) {
            // 1e-9 days are about 0.09 milliseconds. That is below the millisecond the parser
            // rounds to, so a value off by one is caught, yet above the steps of about 5e-10
            // between Doubles near the last day.
            QVERIFY2(std::fabs(*v - days) < 1e-9, qPrintable(QString::number(*v, 'g', 17)));
        }
    }

    // A leading zero is a zero with another digit right after it, once a sign is passed over: 01.5
    // and 00 have one. In 0, 0.5 and 0e5 the zero is the whole integer part, so they are ordinary
    // numbers.
    void hasLeadingZero_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leadingZero");
        QTest::newRow("00123") << "00123" << true;
        QTest::newRow("-007") << "-007" << true;
        QTest::newRow("+01") << "+01" << true;
        QTest::newRow("01.5") << "01.5" << true;
        QTest::newRow("00") << "00" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("-0") << "-0" << false;
        QTest::newRow("0.5") << "0.5" << false;
        QTest::newRow("-0.5") << "-0.5" << false;
        QTest::newRow("0e5") << "0e5" << false;
        QTest::newRow("10") << "10" << false;
        QTest::newRow("empty") << "" << false;
    }
    void hasLeadingZero() {
        QFETCH(QString, text);
        QFETCH(bool, leadingZero);
        QCOMPARE(FieldParser::hasLeadingZero(text.toStdString()), leadingZero);
    }

    void inference_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<JetType>("type");
        QTest::newRow("no values") << QStringList{} << JetType::Text;
        QTest::newRow("32-bit whole numbers")
            << QStringList{"1", "-2147483648", "2147483647"} << JetType::LongInteger;
        // 2147483648 is one more than a signed 32-bit number holds, and a single such value moves
        // the whole column to Double.
        QTest::newRow("past 32 bits") << QStringList{"1", "2147483648"} << JetType::Double;
        QTest::newRow("2^53") << QStringList{"1", "9007199254740992"} << JetType::Double;
        // As a Double the second value would turn into 9007199254740992. The column becomes Text
        // so that the digits stay as written.
        QTest::newRow("2^53 + 1") << QStringList{"1.5", "9007199254740993"} << JetType::Text;
        QTest::newRow("mixed numbers") << QStringList{"1", "2.5", "1e3"} << JetType::Double;
        QTest::newRow("one word") << QStringList{"1", "2.5", "n/a"} << JetType::Text;
        QTest::newRow("empty text is not a number") << QStringList{"1", ""} << JetType::Text;
        // 255 characters still fit Text, though each of these Greek letters takes two bytes in
        // UTF-8: the limit is not one of bytes.
        QTest::newRow("255 characters") << QStringList{QString(255, QChar(0x3B1))} << JetType::Text;
        QTest::newRow("256 characters") << QStringList{"x", QString(256, 'x')} << JetType::Memo;
        QTest::newRow("a leading zero keeps identifiers as text")
            << QStringList{"1", "00123"} << JetType::Text;
        QTest::newRow("a negative leading zero") << QStringList{"-007", "2.5"} << JetType::Text;
        QTest::newRow("zeros that are numbers")
            << QStringList{"0", "0.5", "-0.5", "0e5"} << JetType::Double;
        QTest::newRow("a quoted number") << QStringList{"1", "\"2\""} << JetType::Text;
        QTest::newRow("a quoted long text is Memo")
            << QStringList{"\"1\"", QString(256, 'x')} << JetType::Memo;
        // Length counts UTF-16 units. Each of these characters takes two, so 128 of them make 256,
        // one past the limit of Text.
        QTest::newRow("surrogate pairs count twice")
            << QStringList{QString::fromUtf8("😀").repeated(128)} << JetType::Memo;
    }
    void inference() {
        QFETCH(QStringList, values);
        QFETCH(JetType, type);
        TypeInference inference;
        // A value in double quotes stands for one written so in the file.
        for (const QString& v : values) {
            // Without the size check a lone quote would count as both the opening and the closing
            // one.
            const bool quoted = v.size() >= 2 && v.startsWith('"') && v.endsWith('"');
            inference.add((quoted ? v.mid(1, v.size() - 2) : v).toStdString(), quoted);
        }
        QCOMPARE(inference.type(), type);
    }

    void typeNames() {
        // Each name must lead to a type and that type back to the same name, so the two lookups
        // cannot drift apart for these ten.
        const char* names[] = {"Byte",     "Integer", "Long",     "Single", "Double",
                               "Currency", "Boolean", "DateTime", "Text",   "Memo"};
        for (const char* n : names) {
            const auto t = FieldParser::typeFromName(n);
            QVERIFY2(t.has_value(), n);
            QCOMPARE(QString::fromStdString(FieldParser::typeName(*t)), QString::fromLatin1(n));
        }
        QVERIFY(!FieldParser::typeFromName("Decimal").has_value());
    }
};

QTEST_APPLESS_MAIN(TestFieldParser)
#include "tst_fieldparser.moc"
