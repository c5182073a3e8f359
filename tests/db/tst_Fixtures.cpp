// Every table of every shared fixture read through Recordset against the CSV files that hold
// its exact data; notable values checked literally; the files that are no databases.

#include <unistd.h>
#include <QDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>

#include "SharedFiles.h"
#include "TestHelpers.h"

#include "ExpectedText.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "pack/CsvReader.h"

using namespace kestrix;

namespace {

// The path is built from the shared root, so tests name a fixture only by its file name, such as
// "types.mdb".
QString Fixture(const QString& name) {
    return SharedFiles::path(QStringLiteral("fixtures/") + name);
}

QString Connect(const QString& file) {
    return connectionStringFor(Fixture(file));
}

// Everything written to descriptor 2 while it lives, by this process and by the children it
// starts meanwhile, which inherit the descriptor.
class StandardErrorCapture {
public:
    // Redirects descriptor 2 to the temporary file. If a step fails, capturing() stays false, and
    // the caller has to check that before relying on what take() returns.
    StandardErrorCapture() {
        if (!file_.open()) {
            return;
        }
        // Text still buffered in stderr belongs to the time before the capture. Without the flush
        // it would be written into the file later.
        std::fflush(stderr);
        // Keeps a second descriptor on the old target, the only way back once dup2 has replaced
        // descriptor 2.
        saved_ = ::dup(STDERR_FILENO);
        // The && keeps dup2 from running when the old target could not be saved, since the
        // redirection could then not be undone.
        capturing_ = saved_ >= 0 && ::dup2(int(file_.handle()), STDERR_FILENO) >= 0;
    }
    // Covers a test that returns early, for example from a failed QVERIFY before take(). After
    // take() it has nothing left to do.
    ~StandardErrorCapture() { restore(); }
    // A copy would hold the same saved descriptor and close it a second time.
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Tells whether the redirection succeeded, not whether it is still in force: it stays true
    // after take().
    bool capturing() const { return capturing_; }
    // Ends the capture; what was written.
    QByteArray take() {
        // Restoring comes first because it flushes stderr, which puts text still buffered into the
        // file before it is read.
        restore();
        // Descriptor 2 was a duplicate of this file's descriptor and shared its offset, so the
        // writes left it at the end. Reading must start again from 0.
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore() {
        // A saved_ of -1 means there is nothing to undo, which makes a second call harmless, as
        // when the destructor runs after take(). The flush must precede dup2, or captured text
        // would go to the old target.
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            // Marks the capture as undone, so that a descriptor number that may since have been
            // reused is not closed again.
            saved_ = -1;
        }
    }

    QTemporaryFile file_;
    // Stays -1 until dup succeeds, so restore() leaves descriptor 2 alone when the constructor
    // gave up early.
    int saved_ = -1;
    bool capturing_ = false;
};

}  // namespace

// Each test is a pair: the _data method lists the rows, and the method of the same name opens a
// new Recordset for each. The first three pairs expect Open to succeed and check values or types;
// nonDatabases expects it to fail with a certain message.
class tst_Fixtures : public QObject {
    Q_OBJECT

private slots:
    void everyTable_data();
    void everyTable();
    void columnTypes_data();
    void columnTypes();
    void notableValues_data();
    void notableValues();
    void nonDatabases_data();
    void nonDatabases();
};

// The directory layout is the list of tests: a folder named types with Results.csv in it gives the
// row "types/Results", which reads table Results of types.mdb. A new CSV file is picked up without
// a change here.
void tst_Fixtures::everyTable_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("csv");
    KESTRIX_SHARED_FILE(fixtures, "fixtures");
    const QDir dir(fixtures);
    for (const QString& folder : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir tables(dir.filePath(folder));
        for (const QString& csv : tables.entryList({QStringLiteral("*.csv")}, QDir::Files)) {
            // Cuts the four characters of ".csv", which leaves the table name.
            const QString table = csv.chopped(4);
            QTest::addRow("%s/%s", qPrintable(folder), qPrintable(table))
                << folder + QStringLiteral(".mdb") << table << tables.filePath(csv);
        }
    }
}

// Walks the table and its CSV file in step, one record against one row, so both must hold their
// rows in the same order.
void tst_Fixtures::everyTable() {
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, csv);
    Recordset rs;
    // The brackets let table names with a hyphen or a blank through, such as Class-Indicator.
    OPEN_OR_FAIL(rs, QStringLiteral("SELECT * FROM [%1]").arg(table), Connect(file));

    pack::CsvReader reader(QFile::encodeName(csv).toStdString());
    pack::CsvRecord record;
    // The first record is the header. Its fields must be the column names in the table's order,
    // because the values below are matched by position.
    QVERIFY(reader.next(record));
    QCOMPARE(int(record.size()), rs.fieldCount());
    for (int c = 0; c < rs.fieldCount(); ++c) {
        QCOMPARE(rs.fieldName(c), QString::fromStdString(record.fields[std::size_t(c)]));
    }
    qsizetype row = 0;
    while (reader.next(record)) {
        // Checked before the row is read, so that a longer CSV ends the test with this message and
        // not with reads behind the last row.
        QVERIFY2(row < rs.RecordCount(), "the CSV has more rows than the table");
        QCOMPARE(int(record.size()), rs.fieldCount());
        for (int c = 0; c < rs.fieldCount(); ++c) {
            const std::size_t i = std::size_t(c);
            const Value value = rs.fieldValue(c);
            // An empty field without quotes is Null, while a quoted empty field is empty text. The
            // text alone would not tell them apart.
            const bool null = record.fields[i].empty() && !record.quoted[i];
            const QString where =
                QStringLiteral("row %1, column %2").arg(row + 1).arg(rs.fieldName(c));
            const bool binary =
                rs.fieldType(c) == JetType::Binary || rs.fieldType(c) == JetType::Ole;
            // Such a field looks like Null although the table holds a value of 0 bytes. The value
            // is checked here and the loop goes on, because the Null comparison below would report
            // a difference.
            if (null && binary && !value.isNull()) {
                // The CSV writes empty binary data the way it writes Null.
                QCOMPARE(value.text(), QStringLiteral("(binary, 0 bytes)"));
                continue;
            }
            QVERIFY2(value.isNull() == null, qPrintable(where + QStringLiteral(": Null differs")));
            if (!null) {
                // Brings the CSV text into the form that Value::text() has for this column type,
                // so the comparison is one of text with text.
                const QString want =
                    expected::Text(rs.fieldType(c), QString::fromStdString(record.fields[i]));
                // The whole texts are compared; only the message is cut to 80 characters, which
                // keeps long memos out of the log.
                QVERIFY2(value.text() == want,
                         qPrintable(where + QStringLiteral(": \"%1\", expected \"%2\"")
                                                .arg(value.text().left(80), want.left(80))));
            }
        }
        // fieldValue reads the current row, so the Recordset has to advance once for each CSV
        // record.
        rs.MoveNext();
        ++row;
    }
    // The other direction of the check in the loop: a CSV with fewer rows than the table ends the
    // loop early and leaves row below the count.
    QCOMPARE(row, rs.RecordCount());
}

void tst_Fixtures::columnTypes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QList<int>>("types");
    // Turns the types into ints, which QCOMPARE can print when one differs.
    const auto t = [](std::initializer_list<JetType> list) {
        QList<int> out;
        for (JetType type : list) {
            out.append(int(type));
        }
        return out;
    };
    using J = JetType;
    QTest::newRow("types.mdb Results")
        << "types.mdb"
        << "SELECT * FROM Results"
        << t({J::LongInteger, J::Byte, J::Integer, J::LongInteger, J::Single, J::Double,
              J::Currency, J::Decimal, J::DateTime, J::Boolean, J::Text, J::Memo, J::Binary, J::Ole,
              J::Guid});
    QTest::newRow("types.mdb Class-Indicator")
        << "types.mdb"
        << "SELECT * FROM [Class-Indicator]"
        << t({J::LongInteger, J::Integer, J::Boolean, J::Double, J::Byte});
    QTest::newRow("demo.mdb Results")
        << "demo.mdb"
        << "select Results.* from  Results "
        << t({J::LongInteger, J::Text, J::Text, J::Text, J::Memo, J::Text, J::Text, J::Double,
              J::Double, J::Double, J::Double});
    // None of these is a plain column of the table, so the type follows from the result: ABS of a
    // Double is Double, ID * 2 is a Long Integer, and the concatenation is Text.
    QTest::newRow("computed columns take SQLite's type")
        << "demo.mdb"
        << "select ABS(FoldChange), ID * 2, 'x' || Chromosome from Results"
        << t({J::Double, J::LongInteger, J::Text});
}

void tst_Fixtures::columnTypes() {
    KESTRIX_SHARED_FILE(fixtures, "fixtures");
    QFETCH(QString, file);
    QFETCH(QString, statement);
    QFETCH(QList<int>, types);
    Recordset rs;
    OPEN_OR_FAIL(rs, statement, Connect(file));
    // Also keeps types[c] below within the list.
    QCOMPARE(rs.fieldCount(), int(types.size()));
    for (int c = 0; c < rs.fieldCount(); ++c) {
        QCOMPARE(int(rs.fieldType(c)), types[c]);
    }
}

// Each row's statement is meant to yield the value in its first field, since notableValues() looks
// only at field 0 of the first row. The small lambdas fill in the columns that are the same for a
// group of rows.
void tst_Fixtures::notableValues_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("null");
    QTest::addColumn<QString>("text");
    const auto value = [](const char* name, const char* file, const QString& statement,
                          const QString& text) {
        QTest::newRow(name) << file << statement << false << text;
    };
    // A Null row still carries a text, the empty one, so Value::text() of Null has to be empty
    // too.
    const auto null = [](const char* name, const char* file, const QString& statement) {
        QTest::newRow(name) << file << statement << true << QString();
    };
    const auto types = [](const char* column, int id) {
        return QStringLiteral("select %1 from Results where ID = %2").arg(column).arg(id);
    };
    // Every type of types.mdb as text, as the grid shows it.
    value("Byte", "types.mdb", types("ByteCol", 3), "255");
    value("Integer minimum", "types.mdb", types("IntCol", 2), "-32768");
    value("Long minimum", "types.mdb", types("LongCol", 2), "-2147483648");
    // Singles are written with up to 7 significant digits and Doubles with up to 15, in both cases
    // with E notation for very large and very small values.
    value("Single maximum", "types.mdb", types("SingleCol", 3), "3.402823E+38");
    value("Single subnormal", "types.mdb", types("SingleCol", 4), "1.401298E-45");
    value("Single pi", "types.mdb", types("SingleCol", 8), "3.14159");
    value("Double minimum", "types.mdb", types("DoubleCol", 2), "-1.79769313486232E+308");
    value("Double subnormal", "types.mdb", types("DoubleCol", 4), "4.94065645841247E-324");
    value("Double pi", "types.mdb", types("DoubleCol", 8), "3.14159265358979");
    // Currency is a 64-bit integer counting ten-thousandths, so its ends are -2^63 / 10000 and
    // (2^63 - 1) / 10000. A double could not hold all 19 digits.
    value("Currency minimum", "types.mdb", types("MoneyCol", 2), "-922337203685477.5808");
    value("Currency maximum", "types.mdb", types("MoneyCol", 3), "922337203685477.5807");
    value("Currency fraction", "types.mdb", types("MoneyCol", 6), "-0.0001");
    // 28 significant digits, far more than a double keeps, so this passes only if the value stays
    // decimal all the way.
    value("Decimal minimum", "types.mdb", types("DecimalCol", 2), "-1234567890123456789012.345678");
    value("Decimal zero", "types.mdb", types("DecimalCol", 6), "0");
    value("Decimal one and a half", "types.mdb", types("DecimalCol", 1), "1.5");
    // A time of midnight is left out of the text.
    value("Date only", "types.mdb", types("DateCol", 1), "2024-02-29");
    value("Date before 1899", "types.mdb", types("DateCol", 2), "1850-06-15 18:00:00");
    value("Date in 9999", "types.mdb", types("DateCol", 3), "9999-12-31 23:59:59");
    // Day 0 of the Jet calendar is 1899-12-30. A value on that day is shown as a time without a
    // date.
    value("Time only", "types.mdb", types("DateCol", 4), "10:30:00");
    // Before day 0 the whole part counts days backwards, but the fraction still counts forwards
    // from midnight: -1.5 is one day before 1899-12-30, at 12:00, and not 1899-12-28 12:00.
    value("Negative date", "types.mdb", types("DateCol", 6), "1899-12-29 12:00:00");
    value("Earliest date", "types.mdb", types("DateCol", 10), "0100-01-01");
    value("Yes", "types.mdb", types("BoolCol", 1), "True");
    value("No", "types.mdb", types("BoolCol", 5), "False");
    // The expected text is the same as for Null; the null flag of the row, false here, makes the
    // difference.
    value("Empty text is no Null", "types.mdb", types("TextCol", 2), "");
    value("Empty memo is no Null", "types.mdb", types("MemoCol", 2), "");
    value("Binary starting with 0", "types.mdb", types("BinaryCol", 1), "(binary, 4 bytes)");
    value("Empty binary", "types.mdb", types("BinaryCol", 2), "(binary, 0 bytes)");
    // Zero bytes count as data and do not end the value.
    value("Binary 00 00", "types.mdb", types("BinaryCol", 8), "(binary, 2 bytes)");
    // 70000 bytes are more than one Jet page holds, so the value has to be put together from
    // several.
    value("OLE over pages", "types.mdb", types("OleCol", 3), "(binary, 70000 bytes)");
    value("GUID", "types.mdb", types("GuidCol", 1), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    value("GUID all F", "types.mdb", types("GuidCol", 3), "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}");
    null("Null Double", "types.mdb", types("DoubleCol", 5));
    null("Null GUID", "types.mdb", types("GuidCol", 9));
    // Asks for the length, so the row needs no literal of ten thousand characters.
    value("Long memo", "types.mdb",
          QStringLiteral("select length(MemoCol) from Results where ID = 3"), "10010");
    // Null against empty text, apostrophes, line breaks.
    const auto gene = [](int id) {
        return QStringLiteral("select [Gene Symbol] from Results where ID = %1").arg(id);
    };
    value("edge empty text", "edge.mdb", gene(9), "");
    null("edge Null text", "edge.mdb", gene(10));
    value("edge apostrophe", "edge.mdb", gene(2), "O'Brien");
    // Two apostrophes in the data are two characters, not an escaped one, and must come back as
    // two.
    value("edge two apostrophes", "edge.mdb", gene(15), "It''s");
    value("edge quotes", "edge.mdb", gene(17), "say \"hi\"");
    value("edge line break", "edge.mdb", gene(18), "two\r\nlines");
    value("edge blanks kept", "edge.mdb", gene(19), "  padded  ");
    value("demo memo of 12004 characters", "demo.mdb",
          QStringLiteral("select length(Function) from Results where ID = 1161"), "12004");
    // Unicode, in values and in names.
    value("unicode euro", "unicode.mdb", gene(1), "€URO1");
    // This character takes two UTF-16 units in a QString, so a conversion that handles single
    // units would break it.
    value("unicode outside the BMP", "unicode.mdb", gene(7), "🧬");
    // The letter and its combining accent stay two code points. QString compares without
    // normalizing, so a composed é would fail.
    value("unicode decomposed", "unicode.mdb", gene(9), "e\u0301");
    value("unicode uncompressed name", "unicode.mdb",
          QStringLiteral("select Name from Results where ID = 7"), "emoji 🧬 😀");
    value("unicode column name", "unicode.mdb",
          QStringLiteral("select [Größe (µm)] from Results where ID = 4"), "40 µm");
    value("unicode project", "unicode.mdb", QStringLiteral("Select * from [Kestrix Display] "),
          "Étude “Hypoxie” – Phase II");
}

void tst_Fixtures::notableValues() {
    KESTRIX_SHARED_FILE(fixtures, "fixtures");
    QFETCH(QString, file);
    QFETCH(QString, statement);
    QFETCH(bool, null);
    QFETCH(QString, text);
    Recordset rs;
    OPEN_OR_FAIL(rs, statement, Connect(file));
    // fieldValue(0) needs a current row, so a statement that finds nothing must fail here.
    QVERIFY(rs.RecordCount() >= 1);
    const Value value = rs.fieldValue(0);
    // Compared on its own because Null and empty text both give an empty text().
    QCOMPARE(value.isNull(), null);
    QCOMPARE(value.text(), text);
}

// The first three rows fail because of the file, whatever the statement asks; the other three
// because of what the statement names. The message column holds only a part of the expected error
// text.
void tst_Fixtures::nonDatabases_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    const QString any = QStringLiteral("Select * from [Kestrix Display] ");
    QTest::newRow("empty file") << "empty-file.mdb" << any << "is empty";
    QTest::newRow("text file") << "not-a-database.mdb" << any << "is not a Jet";
    QTest::newRow("truncated") << "truncated.mdb" << any << "damaged or truncated";
    QTest::newRow("missing table")
        << "missing-table.mdb"
        << "select Results.* from  Results inner join [Class-Indicator] on Results.ID = "
           "[Class-Indicator].ID  where [Class-Indicator].Up = 1 "
        << "table \"Class-Indicator\" does not exist";
    QTest::newRow("missing column") << "bad-names.mdb"
                                    << "select distinct [Missing Column] from Results"
                                    << "column \"Missing Column\" does not exist";
    // Without brackets, Bad Class is two words, so the statement is no valid SQL and fails as a
    // whole, not over a missing column.
    QTest::newRow("class id with a space")
        << "bad-names.mdb"
        << "select Results.* from  Results inner join [Class-Indicator] on Results.ID = "
           "[Class-Indicator].ID  where [Class-Indicator].Bad Class = 1 "
        << "cannot be run";
}

void tst_Fixtures::nonDatabases() {
    KESTRIX_SHARED_FILE(fixtures, "fixtures");
    QFETCH(QString, file);
    QFETCH(QString, statement);
    QFETCH(QString, message);
    // A reader started afresh, so that it writes where the capture reads.
    SnapshotCache::instance().clear();
    Recordset rs;
    // Whatever libmdb prints about the file, in this process or in the reader, lands here.
    StandardErrorCapture capture;
    // Without a working capture the diagnostics would be empty in any case, and the check for
    // silence below would prove nothing.
    QVERIFY(capture.capturing());
    QString error;
    try {
        rs.Open(statement, Connect(file));
    } catch (const DbError& e) {
        error = e.message();
    }
    // Ends the capture before the checks, so descriptor 2 has its old target again when they
    // report.
    const QByteArray diagnostics = capture.take();
    // Also catches an Open that did not throw: error is then empty and contains none of the
    // messages.
    QVERIFY2(error.contains(message), qPrintable(error));
    // The message has to name the full path of the file, so that a user can tell which database is
    // meant.
    QVERIFY2(error.contains(Fixture(file)), qPrintable(error));
    QVERIFY2(diagnostics.isEmpty(), diagnostics.constData());
    // A failed Open must leave the Recordset closed.
    QVERIFY(!rs.isOpen());
}

QTEST_GUILESS_MAIN(tst_Fixtures)
#include "tst_Fixtures.moc"
