// calcYesNoV2010.accdb in ../shared/interop-new: a calculated Yes/No column as another Jet
// library writes it (the Yes/No type byte with the calculated flag, where Access writes an
// Integer's) beside a plain table. Both read through Recordset as their expected dumps say, the
// calculated column as its stored result.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "SharedFiles.h"
#include "db/DbError.h"
#include "db/Recordset.h"

using namespace kestrix;

namespace {

// Both tests open this one file, so the criteria run on the same Calc table whose values
// everyTable compares with the dump.
constexpr auto kFile = "interop-new/calcYesNoV2010.accdb";

// Lists only the types these two dumps use. Any other name gives Unknown, which everyTable
// rejects.
JetType TypeNamed(const QString& name) {
    static const QHash<QString, JetType> types = {
        {"TEXT", JetType::Text},
        {"LONG", JetType::LongInteger},
        {"BOOLEAN", JetType::Boolean},
    };
    return types.value(name, JetType::Unknown);
}

// The dump's value in the form Recordset gives it (the dumps hold only these kinds).
QString ExpectedValue(const QJsonValue& value) {
    // Recordset gives a Yes/No as the words True and False, while the dump has JSON booleans.
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    if (value.isDouble()) {
        // JSON numbers arrive as doubles. The cast writes them as whole numbers, 2.0 as "2", which
        // suits the Long columns, the only numeric type listed above.
        return QString::number(qint64(value.toDouble()));
    }
    return value.toString();
}

}  // namespace

// everyTable shows that the stored result is read with the right type and value;
// criteriaOnTheResult shows that SQL sees it as -1 or 0. The two can fail apart, since one looks
// at the text of a value and the other at its comparison in a WHERE clause.
class tst_InteropCalc : public QObject {
    Q_OBJECT

private slots:
    void everyTable_data();
    void everyTable();
    void criteriaOnTheResult_data();
    void criteriaOnTheResult();
};

void tst_InteropCalc::everyTable_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("dump");
    KESTRIX_SHARED_FILE(expected, "interop-new/expected/calcYesNoV2010");
    const QDir tables(expected);
    const QStringList dumps = tables.entryList({QStringLiteral("*.json")}, QDir::Files);
    // Fixes the set of dumps. Without it a missing dump would only mean one row less, and the test
    // would still pass. entryList sorts by name, so the order is certain.
    QCOMPARE(dumps, QStringList({QStringLiteral("Calc.json"), QStringLiteral("Plain.json")}));
    for (const QString& json : dumps) {
        QTest::newRow(qPrintable(json.chopped(5))) << json.chopped(5) << tables.filePath(json);
    }
}

// Opens the whole table and compares, in this order, column count, names and types, row count, and
// then each value. A later step relies on the counts checked before it.
void tst_InteropCalc::everyTable() {
    QFETCH(QString, table);
    QFETCH(QString, dump);
    KESTRIX_SHARED_FILE(file, kFile);
    QFile in(dump);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QJsonObject expected = QJsonDocument::fromJson(in.readAll()).object();
    const QJsonArray columns = expected.value(QStringLiteral("columns")).toArray();
    const QJsonArray rows = expected.value(QStringLiteral("rows")).toArray();
    // With no rows the loop below would compare nothing. This also stops a dump that did not
    // parse, since it gives an empty object.
    QVERIFY(!rows.isEmpty());

    Recordset rs;
    try {
        rs.Open(QStringLiteral("SELECT * FROM [%1]").arg(table), connectionStringFor(file));
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(rs.fieldCount(), int(columns.size()));
    for (int c = 0; c < rs.fieldCount(); ++c) {
        const QJsonObject column = columns[c].toObject();
        QCOMPARE(rs.fieldName(c), column.value(QStringLiteral("name")).toString());
        const JetType type = TypeNamed(column.value(QStringLiteral("type")).toString());
        // An unlisted type name must not pass by matching a column that Recordset itself reports
        // as Unknown.
        QVERIFY(type != JetType::Unknown);
        QCOMPARE(int(rs.fieldType(c)), int(type));
    }
    QCOMPARE(rs.RecordCount(), qsizetype(rows.size()));
    for (qsizetype r = 0; r < rs.RecordCount(); ++r) {
        const QJsonArray row = rows[r].toArray();
        for (int c = 0; c < rs.fieldCount(); ++c) {
            const Value value = rs.fieldValue(c);
            const QString where =
                QStringLiteral("row %1, column %2").arg(r + 1).arg(rs.fieldName(c));
            // Compared before the text, so that Null in place of an empty text is reported as
            // such.
            QVERIFY2(value.isNull() == row[c].isNull(),
                     qPrintable(where + QStringLiteral(": Null differs")));
            // For Null on both sides the check above is enough; there is no expected text to
            // compare.
            if (!row[c].isNull()) {
                QVERIFY2(value.text() == ExpectedValue(row[c]),
                         qPrintable(where + QStringLiteral(": \"%1\", expected \"%2\"")
                                                .arg(value.text(), ExpectedValue(row[c]))));
            }
        }
        // Moves the Recordset on with r, which only counts the rows of the dump.
        rs.MoveNext();
    }
}

// The stored result compares as a Yes/No column's values do: True is -1, False 0.
void tst_InteropCalc::criteriaOnTheResult_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("ids");
    // Row 2 is the one with True. Were the result kept as 1, this criterion would find nothing and
    // the joined text would be empty.
    QTest::newRow("-1") << QStringLiteral("Big = -1") << QStringLiteral("2");
    QTest::newRow("0") << QStringLiteral("Big = 0") << QStringLiteral("1");
    QTest::newRow("not 0") << QStringLiteral("Big <> 0") << QStringLiteral("2");
}

void tst_InteropCalc::criteriaOnTheResult() {
    QFETCH(QString, where);
    QFETCH(QString, ids);
    KESTRIX_SHARED_FILE(file, kFile);
    Recordset rs;
    try {
        // Only the ID is selected, so the calculated column matters here through the criterion
        // alone. Sorting makes the joined IDs predictable.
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
    // One comparison covers both the number of rows found and which ones they are.
    QCOMPARE(found.join(u','), ids);
}

QTEST_GUILESS_MAIN(tst_InteropCalc)
#include "tst_InteropCalc.moc"
