/*
 * Checks what comes back when CSV lines are packed into a Jet database and read through Recordset.
 * A row of values_data() is one CSV column, v, of table t; values() puts the header line in front,
 * packs it, opens the result and compares the column's name, type and texts. Rows without a type
 * name test the type the packer picks from the values, while the others pass theirs with --type.
 * The packings are all given the same temporary folder.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "PackTable.h"
#include "db/DbError.h"
#include "db/Recordset.h"

using kestrix::JetType;
using kestrix::Recordset;

// Registers JetType with QMetaType, through which addColumn<JetType>() stores it and QFETCH gets
// it back.
Q_DECLARE_METATYPE(JetType)

// Databases written by kestrix-pack, read back through the program's own database layer:
// types, Null against empty text, long and non-Latin text. The table shapes are
// tst_packshapes'.
class TestPackRecordset : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Packs `csv` as table t (with the given --type arguments); empty path on failure.
    QString pack(const QByteArray& csv, const QStringList& options = {}) {
        return PackTable(dir_, csv, options);
    }

    // Column 0 of every row, as the layer gives it: its text, or <null>.
    static QStringList firstColumn(Recordset& rs) {
        QStringList values;
        // MoveFirst() is called just when there is a row to stand on. The rows are then taken in
        // the order the recordset gives, which values() compares with the order of the CSV lines.
        if (rs.RecordCount() > 0) {
            rs.MoveFirst();
        }
        for (qsizetype i = 0; i < rs.RecordCount(); ++i, rs.MoveNext()) {
            const kestrix::Value v = rs.fieldValue(0);
            // Decoded so that a leading U+FEFF stays, unlike Value::text().
            QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
            values << (v.isNull() ? QStringLiteral("<null>")
                                  : QString(utf8(QByteArrayView(v.utf8().data(),
                                                                qsizetype(v.utf8().size())))));
        }
        return values;
    }

private slots:
    void values_data() {
        QTest::addColumn<QByteArray>("values");  // lines after the header line "v"
        QTest::addColumn<QString>("type");
        QTest::addColumn<JetType>("jetType");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Long Integer")
            << QByteArray("1\n-2147483648\n2147483647\n\n") << QString() << JetType::LongInteger
            << QStringList{"1", "-2147483648", "2147483647", "<null>"};
        // Double is shown with 15 significant digits, so the 16 digits of 1234567890123456 come
        // back rounded as 1.23456789012346E+15. The whole number 3 shares the column with the
        // fractions.
        QTest::newRow("Double") << QByteArray("0.05\n-2.5\n3\n1E-05\n1234567890123456\n")
                                << QString() << JetType::Double
                                << QStringList{"0.05", "-2.5", "3", "1E-05",
                                               "1.23456789012346E+15"};
        QTest::newRow("Byte") << QByteArray("0\n255\n") << "Byte" << JetType::Byte
                              << QStringList{"0", "255"};
        QTest::newRow("Integer") << QByteArray("-32768\n32767\n") << "Integer" << JetType::Integer
                                 << QStringList{"-32768", "32767"};
        QTest::newRow("Single") << QByteArray("1.5\n0.1\n-3.4e38\n") << "Single" << JetType::Single
                                << QStringList{"1.5", "0.1", "-3.4E+38"};
        // The largest Single, written as the shortest text that rounds to it.
        QTest::newRow("Single at the ends of its range")
            << QByteArray("3.4028235E38\n-3.4028235E38\n") << "Single" << JetType::Single
            << QStringList{"3.402823E+38", "-3.402823E+38"};
        // Currency is a 64-bit count of ten-thousandths, so the last value, 9223372036854775807 of
        // them, is the largest it can hold.
        QTest::newRow("Currency") << QByteArray("18\n18.5\n-0.0001\n922337203685477.5807\n")
                                  << "Currency" << JetType::Currency
                                  << QStringList{"18", "18.5", "-0.0001", "922337203685477.5807"};
        QTest::newRow("Boolean; Null is False")
            << QByteArray("True\nfalse\n-1\n0\n\n") << "Boolean" << JetType::Boolean
            << QStringList{"True", "False", "True", "False", "False"};
        // A time alone falls on day zero, 1899-12-30, and is shown without a date.
        // 1899-12-29T06:00:00 lies before that day, where the serial number is negative: -1.25,
        // whose fraction still counts forward from midnight.
        QTest::newRow("DateTime") << QByteArray(
                                         "2003-01-31\n2003-01-31T14:05:09\n14:05:09\n"
                                         "1899-12-29T06:00:00\n0632-01-01\n9999-12-31 23:59:59\n")
                                  << "DateTime" << JetType::DateTime
                                  << QStringList{"2003-01-31", "2003-01-31 14:05:09",
                                                 "14:05:09",   "1899-12-29 06:00:00",
                                                 "0632-01-01", "9999-12-31 23:59:59"};
        QTest::newRow("Null against empty text") << QByteArray("\"\"\n\nx\n") << QString()
                                                 << JetType::Text << QStringList{"", "<null>", "x"};
        QTest::newRow("empty Memo")
            << QByteArray("\"\"\n\n") << "Memo" << JetType::Memo << QStringList{"", "<null>"};
        QTest::newRow("commas, quotes and line breaks")
            << QByteArray("\"a,b\"\n\"say \"\"hi\"\"\"\n\"two\r\nlines\"\n") << QString()
            << JetType::Text << QStringList{"a,b", "say \"hi\"", "two\r\nlines"};
        QTest::newRow("Windows-1252, Greek, CJK and outside the BMP")
            << QString::fromUtf8("€ š œ Ÿ “q” – … ÿ\nΑλφα βήτα\n基因表达 유전자\nx😀y\U0002000B\n")
                   .toUtf8()
            << QString() << JetType::Text
            << QStringList{QString::fromUtf8("€ š œ Ÿ “q” – … ÿ"), QString::fromUtf8("Αλφα βήτα"),
                           QString::fromUtf8("基因表达 유전자"),
                           QString::fromUtf8("x😀y\U0002000B")};
        // Stored as UTF-16, U+FEFF would start with the bytes that mark the compressed form.
        // (Built from UTF-8 bytes: QString::fromUtf8 drops a leading U+FEFF.)
        const QString bom(QChar(0xFEFF));
        // values() puts the header line first, so these U+FEFF bytes belong to field values and
        // not to the start of the file. The literal is split before abc because a hex escape takes
        // in the hex digits that follow it, and a, b and c are such digits. The last value is
        // U+FEFF alone, which must come back neither Null nor empty.
        QTest::newRow("Text starting with U+FEFF")
            << QByteArray(
                   "\xEF\xBB\xBF"
                   "abc\n\xEF\xBB\xBF\xCE\xB1\xCE\xB2 x\xC3\xA9\n\xEF\xBB\xBF\n")
            << QString() << JetType::Text
            << QStringList{bom + "abc", bom + QString::fromUtf8("αβ xé"), bom};
        const QString bomMemo = bom + QString(2000, QChar(0xE9)) + QString(500, QChar(0x3B1));
        QTest::newRow("Memo starting with U+FEFF")
            << "\xEF\xBB\xBF" + bomMemo.mid(1).toUtf8() + "\n"
            << QString() << JetType::Memo << QStringList{bomMemo};
        // No type is given: 300 characters are more than the 255 a Text column can hold, so the
        // packer has to arrive at Memo from the length.
        QTest::newRow("Memo of 300")
            << "\"" + QByteArray(300, 'm') + "\"\n"
            << QString() << JetType::Memo << QStringList{QString(300, 'm')};
        QString mixed;
        // Every ninth character is Greek, beginning with U+03B1 at i = 0, while i = 1 gives b. The
        // 11,112 Greek letters take two bytes each in UTF-8, so the field is 111,112 bytes long.
        for (int i = 0; i < 100000; ++i) {
            mixed += i % 9 == 0 ? QChar(0x3B1 + i % 20) : QChar('a' + i % 26);
        }
        QTest::newRow("Memo of 100,000") << mixed.toUtf8() + "\n"
                                         << QString() << JetType::Memo << QStringList{mixed};
    }
    void values() {
        QFETCH(QByteArray, values);
        QFETCH(QString, type);
        QFETCH(JetType, jetType);
        QFETCH(QStringList, expected);
        // For Byte the argument reads t.v=Byte, naming table t and column v; an empty type passes
        // no argument at all.
        const QString mdb = pack(
            "v\n" + values, type.isEmpty() ? QStringList{} : QStringList{"--type", "t.v=" + type});
        QVERIFY(!mdb.isEmpty());
        Recordset rs;
        rs.Open(QStringLiteral("SELECT * FROM t"), kestrix::connectionStringFor(mdb));
        QCOMPARE(rs.fieldCount(), 1);
        QCOMPARE(rs.fieldName(0), QStringLiteral("v"));
        QCOMPARE(rs.fieldType(0), jetType);
        QCOMPARE(firstColumn(rs), expected);
    }
};

QTEST_GUILESS_MAIN(TestPackRecordset)
#include "tst_packrecordset.moc"
