// Every user table of every Access-made file in ../shared/interop (.mdb) and
// ../shared/interop-ace (.accdb), and of the files of ../shared/interop-new whose types are read
// (Large Number, Extended Date, the calculated Yes/No), read through Recordset and compared with
// its expected dump: columns, types and every value, in storage order.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "ExpectedText.h"
#include "SharedFiles.h"
#include "db/DbError.h"
#include "db/Recordset.h"

using namespace kestrix;

namespace {

// Maps the type names of the dumps to JetType; a name that is not listed gives Unknown. The table
// is static because the function is called for every column of every dump.
JetType TypeNamed(const QString& name) {
    static const QHash<QString, JetType> types = {
        {"TEXT", JetType::Text},
        {"MEMO", JetType::Memo},
        {"BYTE", JetType::Byte},
        {"INT", JetType::Integer},
        {"LONG", JetType::LongInteger},
        {"FLOAT", JetType::Single},
        {"DOUBLE", JetType::Double},
        {"MONEY", JetType::Currency},
        {"NUMERIC", JetType::Decimal},
        {"SHORT_DATE_TIME", JetType::DateTime},
        {"BOOLEAN", JetType::Boolean},
        {"BINARY", JetType::Binary},
        {"OLE", JetType::Ole},
        {"GUID", JetType::Guid},
        // A complex column (attachments, multi-value, version history) reads as its Long key.
        {"COMPLEX_TYPE", JetType::LongInteger},
        {"BIG_INT", JetType::LargeNumber},
        {"EXT_DATE_TIME", JetType::ExtendedDate},
    };
    return types.value(name, JetType::Unknown);
}

// "yyyy-MM-ddTHH:mm:ss[.fffffff]" -> the date, then the time unless it is midnight, the
// fraction without trailing zeros.
QString ExtendedDate(const QString& s) {
    // The fraction starts at position 20, behind the point at 19; a text without one gives an
    // empty string. "2024-01-02T03:04:05.1200000" yields "1200000", which the loop cuts to "12",
    // and the result is "2024-01-02 03:04:05.12".
    QString fraction = s.mid(20);
    while (fraction.endsWith(u'0')) {
        fraction.chop(1);
    }
    const QString time = s.mid(11, 8);
    // Both parts must be zero for the time to go: half a second past midnight is still written as
    // "00:00:00.5".
    if (time == QStringLiteral("00:00:00") && fraction.isEmpty()) {
        return s.left(10);
    }
    return s.left(10) + u' ' + time + (fraction.isEmpty() ? QString() : u'.' + fraction);
}

// The dump's value in the form Recordset gives it.
QString ExpectedValue(JetType type, const QJsonValue& value) {
    // Has to come before the isDouble() branch, which goes through a double and would turn
    // 9007199254740993 into 9007199254740992.
    if (type == JetType::LargeNumber) {
        // Beyond 2^53 the dump's whole number is no double.
        return QString::number(value.toInteger());
    }
    // These values are strings in the dump and would otherwise fall through to expected::Text at
    // the end.
    if (type == JetType::ExtendedDate) {
        return ExtendedDate(value.toString());
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // 17 significant digits identify a double exactly, so nothing is lost before
        // expected::Text brings the number into the form of its type.
        if (type == JetType::Double || type == JetType::Single) {
            return expected::Text(type, QString::number(number, 'g', 17));
        }
        // The remaining numbers are whole. The cast avoids the exponent that QString::number gives
        // large doubles: 1000000.0 would become "1e+06".
        return QString::number(qint64(number));
    }
    return expected::Text(type, value.toString());
}

}  // namespace

// everyTable compares whole tables with their dumps, and the other tests cover what a dump can't
// show: that system tables stay hidden, and how a calculated Yes/No behaves in a WHERE clause.
class tst_Interop : public QObject {
    Q_OBJECT

private slots:
    void everyTable_data();
    void everyTable();
    void onlyUserTables();
    void calculatedYesNoCriteria_data();
    void calculatedYesNoCriteria();
};

// One row for each dump. The path of a dump names its database and table:
// interop/expected/<stem>/<table>.json belongs to interop/<stem>.mdb, and the same under
// interop-ace to an .accdb file.
void tst_Interop::everyTable_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("dump");
    KESTRIX_SHARED_FILE(interop, "interop/expected");
    KESTRIX_SHARED_FILE(interopAce, "interop-ace/expected");
    const std::pair<QString, QString> folders[] = {
        {QStringLiteral("interop"), QStringLiteral(".mdb")},
        {QStringLiteral("interop-ace"), QStringLiteral(".accdb")}};
    // The newer types' files and the calculated Yes/No, each when it is there.
    const QStringList newTypes = {QStringLiteral("largeNumberV2016"),
                                  QStringLiteral("extDateV2019"), QStringLiteral("calcYesNoV2010")};
    for (const QString& stem : newTypes) {
        const QString folder = QStringLiteral("interop-new");
        const QString file = SharedFiles::existing(folder + u'/' + stem + QStringLiteral(".accdb"));
        const QDir tables(SharedFiles::path(folder + QStringLiteral("/expected/") + stem));
        // A file that is not there adds no rows, so its dumps are not compared with anything.
        if (file.isEmpty()) {
            continue;
        }
        for (const QString& json : tables.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            // Folder, stem and table together keep the row names apart, since several databases
            // may have a table of the same name. One such name is
            // "interop-new/calcYesNoV2010/Calc".
            QTest::addRow("%s/%s/%s", qPrintable(folder), qPrintable(stem),
                          qPrintable(json.chopped(5)))
                << file << json.chopped(5) << tables.filePath(json);
        }
    }
    // Here the folders under expected decide which databases are read; a database without such a
    // folder gets no row.
    for (const auto& [folder, suffix] : folders) {
        const QDir expected(SharedFiles::path(folder + QStringLiteral("/expected")));
        for (const QString& stem : expected.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir tables(expected.filePath(stem));
            for (const QString& json : tables.entryList({QStringLiteral("*.json")}, QDir::Files)) {
                QTest::addRow("%s/%s/%s", qPrintable(folder), qPrintable(stem),
                              qPrintable(json.chopped(5)))
                    << SharedFiles::path(folder + u'/' + stem + suffix) << json.chopped(5)
                    << tables.filePath(json);
            }
        }
    }
}

// Checks the shape first, then the values. The counts of columns and rows are compared before the
// loops, so the indexes into the JSON arrays stay in range.
void tst_Interop::everyTable() {
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, dump);
    QFile in(dump);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // A dump that does not parse gives an empty object and so no columns, and the comparison of
    // the column count then fails.
    const QJsonObject expected = QJsonDocument::fromJson(in.readAll()).object();
    const QJsonArray columns = expected.value(QStringLiteral("columns")).toArray();
    const QJsonArray rows = expected.value(QStringLiteral("rows")).toArray();

    Recordset rs;
    try {
        // No ORDER BY, because the dumps list the rows in storage order and that order is part of
        // the test.
        rs.Open(QStringLiteral("SELECT * FROM [%1]").arg(table), connectionStringFor(file));
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(rs.fieldCount(), int(columns.size()));
    for (int c = 0; c < rs.fieldCount(); ++c) {
        const QJsonObject column = columns[c].toObject();
        QCOMPARE(rs.fieldName(c), column.value(QStringLiteral("name")).toString());
        QCOMPARE(int(rs.fieldType(c)),
                 int(TypeNamed(column.value(QStringLiteral("type")).toString())));
    }
    QCOMPARE(rs.RecordCount(), qsizetype(rows.size()));
    for (qsizetype r = 0; r < rs.RecordCount(); ++r) {
        const QJsonArray row = rows[r].toArray();
        for (int c = 0; c < rs.fieldCount(); ++c) {
            const Value value = rs.fieldValue(c);
            const QString where =
                QStringLiteral("row %1, column %2").arg(r + 1).arg(rs.fieldName(c));
            // Null is settled first, because an empty text() could mean either Null or empty text.
            QVERIFY2(value.isNull() == row[c].isNull(),
                     qPrintable(where + QStringLiteral(": Null differs")));
            if (!row[c].isNull()) {
                const QString want = ExpectedValue(rs.fieldType(c), row[c]);
                QVERIFY2(value.text() == want,
                         qPrintable(where + QStringLiteral(": \"%1\", expected \"%2\"")
                                                .arg(value.text().left(80), want.left(80))));
            }
        }
        // The Recordset keeps its own position; r only indexes the dump, so both have to advance
        // together.
        rs.MoveNext();
    }
}

// A system table must look as if it did not exist, with the same message as a misspelled name.
void tst_Interop::onlyUserTables() {
    KESTRIX_SHARED_FILE(file, "interop/empty-access2000.mdb");
    Recordset rs;
    try {
        rs.Open(QStringLiteral("SELECT * FROM MSysObjects"), connectionStringFor(file));
        // Reached only if Open did not throw. QFAIL returns from the test, so the catch block is
        // not involved.
        QFAIL("a system table was readable");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("\"MSysObjects\" does not exist")),
                 qPrintable(e.message()));
    }
}

// The stored result of a calculated Yes/No compares as a Yes/No column's values do: True is -1,
// False 0.
void tst_Interop::calculatedYesNoCriteria_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("ids");
    QTest::newRow("-1") << QStringLiteral("Big = -1") << QStringLiteral("2");
    QTest::newRow("0") << QStringLiteral("Big = 0") << QStringLiteral("1");
    // Row 2 holds True and row 1 False. A True stored as 1 would still pass here but fail the "-1"
    // row, which is why both are tested.
    QTest::newRow("not 0") << QStringLiteral("Big <> 0") << QStringLiteral("2");
}

void tst_Interop::calculatedYesNoCriteria() {
    QFETCH(QString, where);
    QFETCH(QString, ids);
    KESTRIX_SHARED_FILE(file, "interop-new/calcYesNoV2010.accdb");
    Recordset rs;
    try {
        // ORDER BY fixes the order of the IDs, which are compared below as one joined text.
        rs.Open(QStringLiteral("SELECT ID FROM Calc WHERE %1 ORDER BY ID").arg(where),
                connectionStringFor(file));
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QStringList found;
    for (qsizetype r = 0; r < rs.RecordCount(); ++r) {
        found.append(rs.fieldValue(0).text());
        rs.MoveNext();
    }
    // Comparing the joined list catches missing and surplus rows alike: no match gives "", and two
    // matches give "1,2".
    QCOMPARE(found.join(u','), ids);
}

QTEST_GUILESS_MAIN(tst_Interop)
#include "tst_Interop.moc"
