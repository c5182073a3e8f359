/*
 * Packs generated tables of several sizes and compares the cells Recordset returns with those
 * written. shapes() uses one function, cell(r, c), twice: to build the CSV and, after packing, to
 * work out again what a cell should read, so no table of expected values is kept. This relies on
 * the rows coming back in the order they were packed.
 */
#include <QTemporaryDir>
#include <QtTest>
#include <charconv>
#include <string>

#include "PackTable.h"
#include "db/DbError.h"
#include "db/Recordset.h"

using kestrix::JetType;
using kestrix::Recordset;

// Tables of every shape written by kestrix-pack and read back through the program's own
// database layer: no rows, one row, the most columns, and a big table.
class tst_packshapes : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void shapes_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("0 rows") << 0 << 3;
        QTest::newRow("1 row") << 1 << 3;
        QTest::newRow("255 columns") << 5 << 255;
        QTest::newRow("150,000 rows x 30") << 150000 << 30;
    }
    void shapes() {
        // Cell (r, c): a whole number, a fraction or a text by column, Null now and then.
        QFETCH(int, rows);
        QFETCH(int, columns);
        // Written into a buffer: 4.5 million cells make allocations the bulk of this test's
        // own time under the sanitizers.
        auto cell = [](int r, int c, std::string& out) {
            out.clear();
            // Empty output stands for Null. Row 0 has it in column 5 and row 5 in column 0; within
            // a column it comes once in 13 rows, so even the table of 5 rows has no column that is
            // Null throughout.
            if ((r + c) % 13 == 5) {
                return;
            }
            char digits[16];
            const auto number = [&](int n) {
                // to_chars writes no terminating zero, so the length comes from the end it
                // returns. The 16 bytes hold any 32-bit int, which needs at most 11.
                const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
                out.append(digits, std::size_t(end - digits));
            };
            switch (c % 3) {
                case 0:
                    number(r * 7 - c);
                    return;
                case 1:
                    number(r % 1000);
                    out += ".25";
                    return;
                default:
                    // Row 5000, column 2 gives g1,2; the comma is why these columns have to be
                    // quoted in the CSV.
                    out += 'g';
                    number(r % 4999);
                    out += ',';
                    number(c);
                    return;
            }
        };
        std::string csv;
        for (int c = 0; c < columns; ++c) {
            csv += (c ? ",c" : "c") + std::to_string(c);
        }
        csv += "\n";
        csv.reserve(csv.size() + std::size_t(rows) * std::size_t(columns) * 8);
        std::string text;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                cell(r, c, text);
                if (c) {
                    csv += ',';
                }
                // A Null cell goes without quotes, since a quoted empty field is read as
                // zero-length text.
                if (c % 3 == 2 && !text.empty()) {
                    csv += '"';
                    csv += text;
                    csv += '"';
                } else {
                    csv += text;
                }
            }
            csv += '\n';
        }
        const QString mdb = PackTable(dir_, QByteArray::fromStdString(csv));
        QVERIFY(!mdb.isEmpty());
        Recordset rs;
        rs.Open(QStringLiteral("SELECT * FROM t"), kestrix::connectionStringFor(mdb));
        QCOMPARE(rs.fieldCount(), columns);
        QCOMPARE(rs.RecordCount(), qsizetype(rows));
        // Without rows there are no values to infer a type from, and Text is expected; otherwise
        // column 0 holds whole numbers.
        QCOMPARE(rs.fieldType(0), rows ? JetType::LongInteger : JetType::Text);
        if (rows == 0) {
            return;
        }
        rs.MoveFirst();
        std::string want;
        for (int r = 0; r < rows; ++r, rs.MoveNext()) {
            for (int c = 0; c < columns; ++c) {
                const kestrix::Value v = rs.fieldValue(c);
                cell(r, c, want);
                // Null has to agree on both sides before texts are compared. The first difference
                // ends the test, as QFAIL returns.
                if (want.empty() != v.isNull() || (!want.empty() && v.utf8() != want)) {
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2: %3 against %4")
                                         .arg(r)
                                         .arg(c)
                                         .arg(QString::fromStdString(want), v.text())));
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(tst_packshapes)
#include "tst_packshapes.moc"
