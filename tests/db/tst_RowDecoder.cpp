// The row decoder and the long-value reader on hand-made bytes, without a file: each Jet
// type's stored form, the stored results of expression columns, fields that do not fit, and
// Memo and OLE values inline, on one page and on a chain of pages.
#include <QTest>
#include <cstring>
#include <map>

#include "db/DamagedData.h"
#include "db/LongValueReader.h"
#include "db/RowDecoder.h"

using namespace kestrix;

namespace {

// The page layout, the reader and the decoder calls all use this one size, so they must change
// together.
constexpr int kPageSize = 4096;
// A 2-byte row count sits here, and putRows writes the 2-byte row starts right after it, at 14, 16
// and so on.
constexpr int kRowCountOffset = 12;  // Jet 4
constexpr int kFieldAt = 100;        // where a test row's field starts on page 0

// A cell as comparable text: N, I:<integer>, R:<%.17g>, T:<text> or B:<hex>.
QString describe(const JetCell& cell) {
    // There is no default case, so a compiler can warn when a kind is added. The return after the
    // switch serves only a value outside the enum.
    switch (cell.kind) {
        case JetCell::Kind::Null:
            return QStringLiteral("N");
        case JetCell::Kind::Integer:
            return QStringLiteral("I:%1").arg(cell.integer);
        case JetCell::Kind::Real:
            // 17 significant digits tell any two different doubles apart, so a lost last bit shows
            // up in the comparison.
            return QStringLiteral("R:") + QString::number(cell.real, 'g', 17);
        case JetCell::Kind::Text:
            return QStringLiteral("T:") +
                   QString::fromUtf8(cell.bytes.data(), qsizetype(cell.bytes.size()));
        case JetCell::Kind::Blob:
            return QStringLiteral("B:") +
                   QString::fromLatin1(
                       QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size())).toHex());
    }
    return QString();
}

// Least significant byte first; bits above the requested width are dropped, so Le(0xFFFE, 2) gives
// FE FF. `bytes` must not exceed 8, the width of the value being shifted.
QByteArray Le(quint64 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        out.append(char(value >> (8 * i)));
    }
    return out;
}

template <typename T>
QByteArray Raw(T value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// Pages of a file in memory; page 0 holds the rows under test, the others long-value rows.
class Pages {
public:
    explicit Pages(int count) : bytes_(count * kPageSize, '\0') {}

    // Nothing is checked or grown here: the caller keeps `at` plus the data's size within the
    // pages that were allocated.
    void put(int page, int at, const QByteArray& data) {
        std::memcpy(bytes_.data() + page * kPageSize + at, data.constData(), data.size());
    }
    // Lays out `rows` as the rows of a long-value page, the first at the page's end.
    void putRows(int page, const QList<QByteArray>& rows) {
        put(page, kRowCountOffset, Le(quint64(rows.size()), 2));
        int end = kPageSize;
        for (int r = 0; r < rows.size(); ++r) {
            // Rows are stacked downwards, each ending where the one before it starts. Two 6-byte
            // rows on a 4096-byte page start at 4090 and 4084.
            const int start = end - int(rows[r].size());
            put(page, kRowCountOffset + 2 + 2 * r, Le(quint64(start), 2));
            put(page, start, rows[r]);
            end = start;
        }
    }
    const unsigned char* page(std::int64_t n) const {
        return reinterpret_cast<const unsigned char*>(bytes_.constData()) + n * kPageSize;
    }
    std::int64_t count() const { return bytes_.size() / kPageSize; }

    LongValueReader reader() const {
        // The callback holds `this`, so the Pages object must outlive the reader. It checks no
        // page number itself; the page count passed beside it is what tells the reader where the
        // file ends.
        return LongValueReader(kPageSize, count(), kRowCountOffset,
                               [this](std::int64_t n, unsigned char* into) {
                                   std::memcpy(into, page(n), kPageSize);
                                   return true;
                               });
    }

private:
    QByteArray bytes_;
};

// A Memo or OLE reference: flags and length, then the page and row of the first piece.
QByteArray Reference(quint32 head, int page, int row) {
    // The top bits of `head` are flags and the rest is the length. The row takes the low byte of
    // the second word and the page the bytes above it, so page 2 row 0 is 0x200. The last 4 bytes
    // bring the reference to 12.
    return Le(head, 4) + Le(quint64(page) << 8 | quint64(row), 4) + Le(0, 4);
}

// An expression column's stored result: 16 bytes, the result's length, the result.
QByteArray Calculated(const QByteArray& result) {
    // The length lands at offset 16 and the result at 20, so a 4-byte number makes a 24-byte
    // field.
    return QByteArray(16, '\0') + Le(quint64(result.size()), 4) + result;
}

// Decodes one field of `type` stored as `stored` at kFieldAt on page 0 of `pages`.
QString DecodeOne(Pages& pages, JetType type, int scale, bool jet3, const QByteArray& stored,
                  bool isNull = false, bool calculated = false) {
    // The bytes must be on the page before decoding. They are written even when isNull is set, so
    // a null case shows that the flag decides and not the content.
    pages.put(0, kFieldAt, stored);
    const std::vector<JetColumn> columns{JetColumn{"c", type, scale, calculated}};
    LongValueReader longValues = pages.reader();
    RowDecoder decoder(columns, jet3, longValues);
    const FieldSlice field{kFieldAt, int(stored.size()), isNull};
    // There is one column, so one slice is enough and cell 0 is the whole row. The cell becomes a
    // QString while the pages and the decoder are still alive, so the result does not depend on
    // how long the cell's bytes last.
    return describe(decoder.decode(pages.page(0), kPageSize, &field).at(0));
}

}  // namespace

// Qt Test calls a slot's _data partner first, then runs the slot once per table row. QFETCH finds
// values by column name and type, so both must agree between the two.
class tst_RowDecoder : public QObject {
    Q_OBJECT

private slots:
    void eachType_data();
    void eachType();
    void calculated_data();
    void calculated();
    void calculatedCutShort_data();
    void calculatedCutShort();
    void fieldDoesNotFit_data();
    void fieldDoesNotFit();
    void extendedDateWithoutDate();
    void longValues_data();
    void longValues();
    void damagedLongValues_data();
    void damagedLongValues();
};

void tst_RowDecoder::eachType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("jet3");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QString>("cell");
    // The type travels as an int and is cast back in the test, which spares registering JetType
    // with Qt's meta-type system.
    const auto row = [](const char* name, JetType type, const QByteArray& stored,
                        const QString& cell, bool jet3 = false, int scale = 0,
                        bool isNull = false) {
        QTest::newRow(name) << int(type) << scale << jet3 << stored << isNull << cell;
    };
    // A byte is unsigned, so 0xFF is 255, while the wider integers below are signed: 0xFFFE in 2
    // bytes is -2.
    row("byte", JetType::Byte, Le(0xFF, 1), "I:255");
    row("integer", JetType::Integer, Le(0xFFFE, 2), "I:-2");
    row("long integer", JetType::LongInteger, Le(0xFFFFFFD6, 4), "I:-42");
    row("complex", JetType::Complex, Le(7, 4), "I:7");
    // This is 2^53 + 1, which a double cannot hold; a detour through floating point would give
    // ...992.
    row("large number", JetType::LargeNumber, Le(quint64(9007199254740993), 8),
        "I:9007199254740993");
    row("negative large number", JetType::LargeNumber, Le(quint64(-2147483649LL), 8),
        "I:-2147483649");
    row("smallest large number", JetType::LargeNumber, Le(quint64(1) << 63, 8),
        "I:-9223372036854775808");
    // Days since 1 January of year 1, then units of 100 ns within the day, each as 19 digits; with
    // the separators, the 7 and the closing zero byte that is 42 bytes. 450151234567 units are
    // 45015.1234567 seconds, or 12:30:15.1234567.
    row("extended date", JetType::ExtendedDate,
        QByteArray("0000000000000737483:0000000450151234567:7") + '\0',
        "T:2020-02-29 12:30:15.1234567");
    row("single", JetType::Single, Raw(2.5f), "R:2.5");
    row("double", JetType::Double, Raw(-0.05), "R:-0.050000000000000003");
    row("date", JetType::DateTime, Raw(37652.5), "R:37652.5");
    // Currency is a 64-bit integer in ten-thousandths: 185000 is 18.5, without trailing zeros. It
    // is delivered as text, which keeps the decimal digits exact.
    row("currency", JetType::Currency, Le(185000, 8), "T:18.5");
    row("negative currency", JetType::Currency, Le(quint64(-1), 8), "T:-0.0001");
    // A sign byte, 0x80 for negative, comes before four 32-bit words, and the number sits in the
    // last of them. The column's scale of 2 turns 12345 into 123.45.
    row("decimal", JetType::Decimal,
        QByteArray(1, char(0x80)) + Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(12345, 4), "T:-123.45",
        false, 2);
    // The first three groups are stored least significant byte first, so FF19966F reads 6F9619FF;
    // the last 8 bytes keep their order.
    row("guid", JetType::Guid, QByteArray::fromHex("FF19966F868B11D0B42D00C04FC964FF"),
        "T:{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    row("jet 4 text", JetType::Text, QByteArray::fromHex("470072005101"), u"T:Grő"_qs);
    // The leading FF FE marks text stored with one byte per character instead of the two used in
    // the row above.
    row("compressed text", JetType::Text, QByteArray::fromHex("fffe616263"), "T:abc");
    row("jet 3 text", JetType::Text, QByteArray::fromHex("80e9"), u"T:€é"_qs, true);
    row("binary", JetType::Binary, QByteArray::fromHex("0001"), "B:0001");
    row("unknown type", JetType::Unknown, QByteArray::fromHex("ab"), "B:ab");
    row("null", JetType::Double, Raw(1.0), "N", false, 0, true);
    // A plain yes/no column has no bytes of its own: the null flag carries the value, so it
    // decodes to -1 or 0 and not to Null.
    row("yes", JetType::Boolean, QByteArray(), "I:-1");
    row("no", JetType::Boolean, QByteArray(), "I:0", false, 0, true);
}

void tst_RowDecoder::eachType() {
    QFETCH(int, type);
    QFETCH(int, scale);
    QFETCH(bool, jet3);
    QFETCH(QByteArray, stored);
    QFETCH(bool, isNull);
    QFETCH(QString, cell);
    Pages pages(1);
    QCOMPARE(DecodeOne(pages, JetType(type), scale, jet3, stored, isNull), cell);
}

void tst_RowDecoder::calculated_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QString>("cell");
    const auto row = [](const char* name, JetType type, const QByteArray& stored,
                        const QString& cell, bool isNull = false) {
        QTest::newRow(name) << int(type) << stored << isNull << cell;
    };
    row("long integer", JetType::LongInteger, Calculated(Le(12, 4)), "I:12");
    row("currency", JetType::Currency, Calculated(Le(833333333, 8)), "T:83333.3333");
    row("single", JetType::Single, Calculated(Raw(2.5f)), "R:2.5");
    row("text", JetType::Text, Calculated(QByteArray::fromHex("fffe57617965")), "T:Waye");
    // Padding after the result is left out.
    row("padded", JetType::LongInteger, Calculated(Le(7, 4)) + QByteArray(3, '\0'), "I:7");
    // A Memo result is a long value (here kept in the row) holding the wrapped text.
    const QByteArray memo = Calculated(QByteArray::fromHex("fffe6c6f6e67"));
    // The wrapper is inside the long value, so the reference is resolved first and the result
    // unwrapped after. The length in the head is 26: 20 bytes of wrapper and 6 of text.
    row("memo", JetType::Memo, Reference(0x80000000u | quint32(memo.size()), 0, 0) + memo,
        "T:long");
    // Unlike a plain yes/no column, a calculated one keeps its value in a result byte, which
    // leaves the null flag free to mean Null, as the third of these rows shows.
    row("yes", JetType::Boolean, Calculated(QByteArray(1, char(0xFF))), "I:-1");
    row("no", JetType::Boolean, Calculated(QByteArray(1, '\0')), "I:0");
    row("null yes/no", JetType::Boolean, Calculated(QByteArray(1, char(0xFF))), "N", true);
    row("no result", JetType::Double, Calculated(QByteArray()), "N");
    // Length 14 (12 magnitude bytes: one 32-bit word, then one 64-bit word), scale 10.
    row("decimal", JetType::Decimal,
        Calculated(QByteArray::fromHex("0e000a00") + Le(0, 4) + Le(0xaee71fb004ecull, 8)),
        "T:19230.7692307692");
    // Length 0: the magnitude is what follows; the sign byte makes it negative.
    row("negative decimal", JetType::Decimal,
        Calculated(QByteArray::fromHex("00000680") + Le(0, 4) + Le(36222200, 8)), "T:-36.2222");
    // 16 magnitude bytes: two 64-bit words, the more significant first.
    row("wide decimal", JetType::Decimal,
        Calculated(QByteArray::fromHex("12000000") + Le(1, 8) + Le(0, 8)),
        "T:18446744073709551616");
}

void tst_RowDecoder::calculated() {
    QFETCH(int, type);
    QFETCH(QByteArray, stored);
    QFETCH(bool, isNull);
    QFETCH(QString, cell);
    Pages pages(1);
    QCOMPARE(DecodeOne(pages, JetType(type), 0, false, stored, isNull, true), cell);
}

void tst_RowDecoder::calculatedCutShort_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("stored");
    // 12 bytes end before the length field at offset 16. The next two rows have a whole wrapper,
    // but a result too small for its type: 4 bytes for a double, and a decimal that stops after
    // its own length.
    QTest::newRow("no header") << int(JetType::LongInteger) << QByteArray(12, '\0');
    QTest::newRow("short result") << int(JetType::Double) << Calculated(Le(1, 4));
    QTest::newRow("decimal without magnitude")
        << int(JetType::Decimal) << Calculated(QByteArray::fromHex("1200"));
}

void tst_RowDecoder::calculatedCutShort() {
    QFETCH(int, type);
    QFETCH(QByteArray, stored);
    Pages pages(1);
    try {
        // Reaching the next line means nothing was thrown. Only DamagedData is caught, so an
        // exception of another type fails the test as well.
        DecodeOne(pages, JetType(type), 0, false, stored, false, true);
        QFAIL("a calculated value cut short was decoded");
    } catch (const DamagedData& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("a calculated value is cut short"));
    }
}

void tst_RowDecoder::fieldDoesNotFit_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("size");
    QTest::newRow("shorter than its type") << int(JetType::Double) << kFieldAt << 4;
    // The field starts 2 bytes before the page's end and claims 4, so it runs 2 bytes over.
    QTest::newRow("past the page") << int(JetType::Text) << kPageSize - 2 << 4;
    QTest::newRow("before the page") << int(JetType::Binary) << -1 << 2;
    QTest::newRow("negative size") << int(JetType::Binary) << kFieldAt << -1;
    QTest::newRow("large number shorter than 8") << int(JetType::LargeNumber) << kFieldAt << 4;
    QTest::newRow("extended date shorter than 42") << int(JetType::ExtendedDate) << kFieldAt << 41;
}

void tst_RowDecoder::fieldDoesNotFit() {
    QFETCH(int, type);
    QFETCH(int, start);
    QFETCH(int, size);
    Pages pages(1);
    const std::vector<JetColumn> columns{JetColumn{"c", JetType(type), 0}};
    LongValueReader longValues = pages.reader();
    RowDecoder decoder(columns, false, longValues);
    // The slice is built by hand because DecodeOne fixes the start at kFieldAt and takes the size
    // from real bytes, so it could express neither a negative start nor a negative size.
    const FieldSlice field{start, size, false};
    try {
        decoder.decode(pages.page(0), kPageSize, &field);
        QFAIL("a field outside its row was decoded");
    } catch (const DamagedData& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("a field lies outside its row"));
    }
}

void tst_RowDecoder::extendedDateWithoutDate() {
    Pages pages(1);
    try {
        // The text has the full 42 bytes, so the length check passes and the date itself is
        // refused: day 3652058 is 31 December 9999, and this is one day later.
        DecodeOne(pages, JetType::ExtendedDate, 0, false,
                  QByteArray("0000000000003652059:0000000000000000000:7") + '\0');
        QFAIL("an extended date past 9999 was decoded");
    } catch (const DamagedData& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("an extended date holds no date"));
    }
}

void tst_RowDecoder::longValues_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("reference");
    QTest::addColumn<QString>("cell");
    const QByteArray memo = QByteArray::fromHex("fffe6c6f6e67");  // compressed "long"
    // 0x80000000 says the value follows the reference in the row; 0x40000000 below says one row
    // elsewhere holds all of it, with no chain pointer in front. No flag means a chain.
    QTest::newRow("memo in the row")
        << int(JetType::Memo) << Reference(0x80000000u | 6, 0, 0) + memo << "T:long";
    QTest::newRow("memo on one page")
        << int(JetType::Memo) << Reference(0x40000000u | 6, 1, 1) << "T:long";
    // Page 2 row 0 holds "0102" and points at page 1 row 0, which holds "0304".
    QTest::newRow("ole on a chain") << int(JetType::Ole) << Reference(4, 2, 0) << "B:01020304";
    // The second piece would bring the value to 4 bytes, but the length in the reference wins and
    // the last byte is dropped.
    QTest::newRow("ole cut to its length") << int(JetType::Ole) << Reference(3, 2, 0) << "B:010203";
    // 8 bytes are too few for a 12-byte reference; the outcome is an empty value and not an
    // exception.
    QTest::newRow("reference cut short") << int(JetType::Ole) << Le(4, 8) << "B:";
}

void tst_RowDecoder::longValues() {
    QFETCH(int, type);
    QFETCH(QByteArray, reference);
    QFETCH(QString, cell);
    Pages pages(3);
    // Row 0 starts with a zero pointer, which ends the chain, and then holds 0304. Row 1 is the
    // single-page memo, so its bytes begin with the text itself.
    pages.putRows(1, {QByteArray::fromHex("000000000304"), QByteArray::fromHex("fffe6c6f6e67")});
    pages.putRows(2, {Le(1 << 8 | 0, 4) + QByteArray::fromHex("0102")});
    QCOMPARE(DecodeOne(pages, JetType(type), 0, false, reference), cell);
}

void tst_RowDecoder::damagedLongValues_data() {
    QTest::addColumn<QByteArray>("reference");
    QTest::addColumn<QString>("message");
    // The length of 100 matters: each visit yields only the 2 bytes "ab", so the reader still
    // wants more when the pointer leads back to the same row.
    QTest::newRow("chain loops") << Reference(100, 1, 0) << "a long value's page chain loops";
    // The file has 3 pages, numbered 0 to 2. The row below names an existing page, but page 1 has
    // only row 0.
    QTest::newRow("page past the file")
        << Reference(4, 9, 0) << "a long value points outside the file";
    QTest::newRow("no such row") << Reference(4, 1, 5) << "a long value points outside the file";
    QTest::newRow("piece too short") << Reference(4, 2, 0) << "a long value's page is too short";
}

// Page 1 row 0 points at itself; page 2 row 0 is shorter than a chain pointer.
void tst_RowDecoder::damagedLongValues() {
    QFETCH(QByteArray, reference);
    QFETCH(QString, message);
    Pages pages(3);
    pages.putRows(1, {Le(1 << 8 | 0, 4) + QByteArray("ab")});
    pages.putRows(2, {QByteArray("x")});
    try {
        DecodeOne(pages, JetType::Ole, 0, false, reference);
        QFAIL("a damaged long value was read");
    } catch (const DamagedData& e) {
        // All the cases throw the same type, so the message is what shows that the intended check
        // refused the value.
        QCOMPARE(QString::fromLatin1(e.what()), message);
    }
}

QTEST_GUILESS_MAIN(tst_RowDecoder)
#include "tst_RowDecoder.moc"
