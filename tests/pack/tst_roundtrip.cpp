/*
 * Runs the packer as a separate process on CSV files and judges the database by what other readers
 * make of it. Small cases compare the exported rows with literal lists, while bulk cases stream
 * the source and the export side by side through CsvReader. Generated files go into one temporary
 * directory that the tests share. A failed pack gives an empty path and a failed comparison gives
 * false with a reason, which the tests turn into a failure with QVERIFY.
 */
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "pack/CsvReader.h"

using kestrix::pack::CsvReader;
using kestrix::pack::CsvRecord;

// Packs CSV files with the real kestrix-pack and reads them back with mdbtools' mdb-export and
// mdb-schema, and the packed fixtures also through the program's Recordset: every table,
// column, type and value must come back.
class TestRoundTrip : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Counts databases and exports together, so no two of these output files share a name in dir_.
    // CSV names come from the callers and may be reused; a later write replaces the earlier file.
    int serial_ = 0;

    static QString binary() { return QStringLiteral(KESTRIX_BIN_DIR "/kestrix-pack"); }

    // Runs a program to its end and returns its standard output followed by its standard error.
    // With outputFile set, standard output goes to that file and the returned text holds just the
    // errors. A program that cannot start, or that runs for more than 120 seconds, ends the whole
    // test run. A caller that passes no status, such as schema(), notices a failing program only
    // through its unexpected text.
    static QString run(const QString& program, const QStringList& args, int* status = nullptr,
                       const QString& outputFile = {}) {
        QProcess p;
        if (!outputFile.isEmpty()) {
            p.setStandardOutputFile(outputFile);
        }
        p.start(program, args);
        if (!p.waitForFinished(120000)) {
            qFatal("%s did not finish", qPrintable(program));
        }
        // A crash has no meaningful exit code, so it is reported as -1, which the callers treat
        // like any other nonzero status.
        if (status) {
            *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        }
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    QString writeCsv(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        // A short write counts as a failure too. On return f is destroyed, which flushes and
        // closes it before another process opens the path.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // Packs the files into a new database and returns its path (empty on failure, with a warning).
    QString pack(const QStringList& inputs, const QStringList& options = {}) {
        const QString out = dir_.filePath(QStringLiteral("db%1.mdb").arg(++serial_));
        int status = 0;
        // The order matters: options first, then the database to create, then the inputs. An input
        // is a plain path or has the form name=path, as in tableNames().
        const QString text = run(binary(), options + QStringList{out} + inputs, &status);
        if (status != 0) {
            qWarning("kestrix-pack failed (%d): %s", status, qPrintable(text));
            return {};
        }
        return out;
    }

    // Rows of a table as mdb-export writes them; a Null is the unquoted word NULL.
    QList<QStringList> exportRows(const QString& mdb, const QString& table) {
        const QString out = dir_.filePath(QStringLiteral("export%1.csv").arg(++serial_));
        int status = 0;
        run(QStringLiteral("mdb-export"),
            {"-0", "NULL", "-T", "%Y-%m-%d %H:%M:%S", "-b", "hex", mdb, table}, &status, out);
        QList<QStringList> rows;
        if (status != 0) {
            qWarning("mdb-export failed on %s", qPrintable(table));
            return rows;
        }
        // Only the field texts are kept, not the quoted flags, so in this result a Null and the
        // text NULL look alike. sameAsSource() reads the file itself to tell them apart. Row 0 is
        // the header, and a failed export gives no rows at all.
        CsvReader reader(out.toStdString());
        CsvRecord r;
        while (reader.next(r)) {
            QStringList fields;
            for (size_t i = 0; i < r.size(); ++i) {
                fields << QString::fromStdString(r.fields[i]);
            }
            rows << fields;
        }
        return rows;
    }

    // "column type" lines of each table as mdb-schema describes them.
    QMap<QString, QStringList> schema(const QString& mdb) {
        const QString text = run(QStringLiteral("mdb-schema"), {mdb});
        QMap<QString, QStringList> tables;
        QString current;
        static const QRegularExpression tableLine(QStringLiteral("^CREATE TABLE \\[(.*)\\]$"));
        // The type is matched lazily so that the trailing comma and blanks stay out of it: a line
        // with [id], tabs and "Long Integer, " gives "id" and "Long Integer".
        static const QRegularExpression columnLine(QStringLiteral("^\\t\\[(.*)\\]\\t+(.*?),? *$"));
        for (const QString& line : text.split('\n')) {
            if (const auto m = tableLine.match(line); m.hasMatch()) {
                current = m.captured(1);
                // Indexing alone creates the entry, so a table is listed even if no column line
                // follows it. Column lines are added to the table named last.
                tables[current];
            } else if (const auto c = columnLine.match(line); c.hasMatch()) {
                tables[current] << c.captured(1) + " " + c.captured(2);
            }
        }
        return tables;
    }

    QStringList tables(const QString& mdb) {
        // With one name per line, names that contain blanks stay whole. Skipping empty parts drops
        // the piece after the last line break.
        return run(QStringLiteral("mdb-tables"), {"-1", mdb}).split('\n', Qt::SkipEmptyParts);
    }

    // Writes mdb-export's rows of a table to a file (a Null as the unquoted word NULL).
    QString exportFile(const QString& mdb, const QString& table) {
        // The rows stay on disk so that sameAsSource() can stream them; exportRows() would hold a
        // large table in memory as strings.
        const QString out = dir_.filePath(QStringLiteral("export%1.csv").arg(++serial_));
        int status = 0;
        run(QStringLiteral("mdb-export"),
            {"-0", "NULL", "-T", "%Y-%m-%d %H:%M:%S", "-b", "hex", mdb, table}, &status, out);
        return status == 0 ? out : QString();
    }

    // Two number texts that mean the same value (the readers write numbers in their own forms).
    static bool sameNumber(const std::string& a, const std::string& b) {
        char* endA = nullptr;
        char* endB = nullptr;
        const double x = std::strtod(a.c_str(), &endA);
        const double y = std::strtod(b.c_str(), &endB);
        // Both texts must be numbers to their last character, so "12abc" never matches 12. The
        // tolerance is relative to the first value: 1000 allows a difference of 1e-11, and 0
        // allows none.
        return !a.empty() && !b.empty() && *endA == 0 && *endB == 0 &&
               std::fabs(x - y) <= 1e-14 * std::fabs(x);
    }

    // Compares a table as the Recordset gives it with its CSV source: the column names, then
    // every value: an empty unquoted field as Null, "" as empty text, numbers equal as numbers.
    // A date-time or Yes/No value as the source spells it, against the value text, which leaves
    // out a midnight time and the date 1899-12-30 and writes True and False.
    static bool sameDateTime(const std::string& source, const std::string& text,
                             kestrix::JetType type) {
        if (type == kestrix::JetType::Boolean) {
            // Only the source text 0 stands for False here; any other spelling expects True.
            return text == (source == "0" ? "False" : "True");
        }
        // The source "2003-01-31 00:00:00" matches the text "2003-01-31", and "1899-12-30
        // 14:05:09" matches "14:05:09". A value with both a real date and a time is not handled
        // here; it has to pass the caller's plain text comparison.
        return type == kestrix::JetType::DateTime &&
               (source == text + " 00:00:00" || source == "1899-12-30 " + text);
    }

    static bool sameInRecordset(const QString& csvPath, const QString& mdb, const QString& table,
                                QString* why) {
        kestrix::Recordset rs;
        try {
            rs.Open("SELECT * FROM [" + table + "]", kestrix::connectionStringFor(mdb));
        } catch (const kestrix::DbError& e) {
            *why = e.message();
            return false;
        }
        CsvReader source(csvPath.toStdString());
        CsvRecord want;
        source.next(want);
        QStringList header, names;
        for (size_t i = 0; i < want.size(); ++i) {
            header << QString::fromStdString(want.fields[i]);
        }
        for (int i = 0; i < rs.fieldCount(); ++i) {
            names << rs.fieldName(i);
        }
        // The names must agree in number and order, because the value loop pairs field i of the
        // source with field i of the recordset.
        if (names != header) {
            *why = "columns " + names.join(',') + " against " + header.join(',');
            return false;
        }
        qsizetype row = 0;
        // With no rows there is no first record to move to. The loop and the final count still
        // run, so an empty table is compared like any other.
        if (rs.RecordCount() > 0) {
            rs.MoveFirst();
        }
        for (; source.next(want); ++row, rs.MoveNext()) {
            // This has to come before the fields are read: once the recordset has run out there is
            // no current record for fieldValue() to read.
            if (row >= rs.RecordCount()) {
                *why = QStringLiteral("%1 rows, the source has more").arg(rs.RecordCount());
                return false;
            }
            for (size_t i = 0; i < want.size(); ++i) {
                const std::string& w = want.fields[i];
                const kestrix::Value v = rs.fieldValue(int(i));
                const std::string got(v.utf8());
                // An unquoted empty field demands Null, while a quoted one demands a value that is
                // not Null and has empty text. For other fields one matching form is enough: the
                // source 1.50 against 1.5 differs as text but passes as a number.
                const bool same = w.empty() && !want.quoted[i]
                                      ? v.isNull()
                                      : !v.isNull() && (got == w || sameNumber(w, got) ||
                                                        sameDateTime(w, got, v.type()));
                if (!same) {
                    *why = QStringLiteral("row %1 column %2: %3 against %4")
                               .arg(row + 1)
                               .arg(i)
                               .arg(QString::fromStdString(w),
                                    v.isNull() ? QStringLiteral("Null") : v.text());
                    return false;
                }
            }
        }
        // The loop stops when the source ends, so surplus rows in the recordset show up only in
        // this count.
        if (row != rs.RecordCount()) {
            *why =
                QStringLiteral("%1 rows against %2 in the source").arg(rs.RecordCount()).arg(row);
            return false;
        }
        return true;
    }

    // Compares an export with its CSV source, streaming both: the same texts, numbers equal as
    // numbers, an empty unquoted field as Null. libmdb's text binding returns empty text as
    // Null, so "" is matched by NULL here; the db layer's tests tell the two apart.
    static bool sameAsSource(const QString& csvPath, const QString& exportPath, QString* why) {
        if (exportPath.isEmpty()) {
            *why = QStringLiteral("mdb-export failed");
            return false;
        }
        CsvReader source(csvPath.toStdString()), exported(exportPath.toStdString());
        CsvRecord want, got;
        // Row 0 is the header, so column names are checked by the same code as values, and the row
        // number in a message counts data rows from 1.
        for (int row = 0;; ++row) {
            const bool more = source.next(want);
            // Both readers advance once in each turn, so the comparison succeeds only if they end
            // in the same turn.
            if (more != exported.next(got)) {
                *why = QStringLiteral("row %1: one side ends early").arg(row);
                return false;
            }
            if (!more) {
                return true;
            }
            if (want.size() != got.size()) {
                *why = QStringLiteral("row %1: %2 fields against %3")
                           .arg(row)
                           .arg(want.size())
                           .arg(got.size());
                return false;
            }
            for (size_t i = 0; i < want.size(); ++i) {
                const std::string& w = want.fields[i];
                const std::string& g = got.fields[i];
                // The quotes decide: an unquoted NULL is a Null, while a quoted "NULL" is text
                // that happens to have those letters.
                const bool gotNull = !got.quoted[i] && g == "NULL";
                // If an empty source field came back as anything but Null, control falls through
                // to the mismatch report below.
                if (w.empty()) {  // Null, or "" which libmdb returns as Null
                    if (gotNull) {
                        continue;
                    }
                } else if (!gotNull && w == g) {
                    // Comparing exact texts first settles strings and most numbers before any
                    // parsing. A source text NULL matches only if the export quotes it.
                    continue;
                } else if (!gotNull && !got.quoted[i] && sameNumber(w, g)) {
                    // Numeric equality is allowed only for unquoted fields. A quoted field is text
                    // and must match exactly: the source 007 fails against a quoted "7" but passes
                    // against an unquoted 7.
                    continue;
                }
                *why = QStringLiteral("row %1 column %2: %3 against %4")
                           .arg(row)
                           .arg(i)
                           .arg(QString::fromStdString(w), QString::fromStdString(g));
                return false;
            }
        }
    }

private slots:
    void initTestCase() {
        // QtTest runs this before the other tests and skips them all if it fails. Without these
        // checks a missing program would surface as a fatal error in run().
        QVERIFY2(QFileInfo::exists(binary()), qPrintable(binary()));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty(),
                 "mdbtools (mdb-export, mdb-schema) must be installed");
    }

    void types_data() {
        QTest::addColumn<QByteArray>("values");  // one per line, after the header line "v"
        QTest::addColumn<QString>("type");       // --type, or empty for inference
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QStringList>("expected");
        // The two extremes of a signed 32-bit integer must still be inferred as Long Integer. The
        // empty line at the end is a record with one empty field, which comes back as NULL and
        // must not change the inferred type.
        QTest::newRow("inferred Long Integer")
            << QByteArray("1\n-2147483648\n2147483647\n\n") << QString() << "Long Integer"
            << QStringList{"1", "-2147483648", "2147483647", "NULL"};
        // 2147483648 is one more than a Long Integer can hold, and the fractions rule that type
        // out as well. Whole numbers such as 3 are exported without a decimal point.
        QTest::newRow("inferred Double")
            << QByteArray("0.05\n-2.5\n3\n1E-05\n2147483648\n\n") << QString() << "Double"
            << QStringList{"0.05", "-2.5", "3", "1e-05", "2147483648", "NULL"};
        QTest::newRow("Byte") << QByteArray("0\n255\n\n") << "Byte"
                              << "Byte" << QStringList{"0", "255", "NULL"};
        QTest::newRow("Integer") << QByteArray("-32768\n32767\n") << "Integer"
                                 << "Integer" << QStringList{"-32768", "32767"};
        QTest::newRow("Long") << QByteArray("7\n") << "Long"
                              << "Long Integer" << QStringList{"7"};
        QTest::newRow("Single") << QByteArray("1.5\n-0.25\n3.4e38\n") << "Single"
                                << "Single" << QStringList{"1.5", "-0.25", "3.4e+38"};
        QTest::newRow("Double given") << QByteArray("1\n") << "Double"
                                      << "Double" << QStringList{"1"};
        // Currency is a signed 64-bit count of ten-thousandths, so the last value,
        // 9223372036854775807 units, is the largest it can hold.
        QTest::newRow("Currency") << QByteArray("18\n18.5\n-0.0001\n922337203685477.5807\n")
                                  << "Currency"
                                  << "Currency"
                                  << QStringList{"18.0000", "18.5000", "-0.0001",
                                                 "922337203685477.5807"};
        // The empty value at the end comes back as 0 because the column cannot hold Null. True, 1
        // and -1 all come back as 1.
        QTest::newRow("Boolean, Null as False")
            << QByteArray("True\nFalse\n1\n0\n-1\n\n") << "Boolean"
            << "Boolean NOT NULL" << QStringList{"1", "0", "1", "0", "1", "0"};
        // A date alone gets midnight, a time alone gets the day 1899-12-30, and missing seconds
        // become 00. The T between date and time is accepted like a blank.
        QTest::newRow("DateTime")
            << QByteArray(
                   "2003-01-31\n2003-01-31T14:05:09\n1999-12-31 23:59\n14:05:09\n1899-12-30\n")
            << "DateTime"
            << "DateTime"
            << QStringList{"2003-01-31 00:00:00", "2003-01-31 14:05:09", "1999-12-31 23:59:00",
                           "1899-12-30 14:05:09", "1899-12-30 00:00:00"};
        QTest::newRow("numbers kept as Text") << QByteArray("007\n1e3\n") << "Text"
                                              << "Text (255)" << QStringList{"007", "1e3"};
        QTest::newRow("inferred Text with commas, quotes and line breaks")
            << QByteArray("\"a,b\"\n\"say \"\"hi\"\"\"\n\"two\r\nlines\"\n\"lf\nonly\"\n\n")
            << QString() << "Text (255)"
            << QStringList{"a,b", "say \"hi\"", "two\r\nlines", "lf\nonly", "NULL"};
        QTest::newRow("Windows-1252, Greek and CJK")
            << QString::fromUtf8(
                   "€ š œ Ÿ “quoted” – … ÿ\nΑλφα βήτα γάμμα\n基因表达 遺伝子 유전자\n")
                   .toUtf8()
            << QString() << "Text (255)"
            << QStringList{QString::fromUtf8("€ š œ Ÿ “quoted” – … ÿ"),
                           QString::fromUtf8("Αλφα βήτα γάμμα"),
                           QString::fromUtf8("基因表达 遺伝子 유전자")};
        // libmdb's text conversion turns each half of a surrogate pair into '?'; the character
        // itself is stored as its UTF-16 pair.
        QTest::newRow("outside the BMP comes back from mdb-export as ??")
            << QString::fromUtf8("x😀y\n").toUtf8() << QString() << "Text (255)"
            << QStringList{"x??y"};
        QTest::newRow("Memo given") << QByteArray("short\n\n") << "Memo"
                                    << "Memo/Hyperlink (255)" << QStringList{"short", "NULL"};
    }
    void types() {
        QFETCH(QByteArray, values);
        QFETCH(QString, type);
        QFETCH(QString, schema);
        QFETCH(QStringList, expected);
        // The file name t.csv makes the table t and the added header makes the column v, which is
        // why the option below names t.v.
        const QString csv = writeCsv(QStringLiteral("t.csv"), "v\n" + values);
        const QString mdb =
            pack({csv}, type.isEmpty() ? QStringList{} : QStringList{"--type", "t.v=" + type});
        QVERIFY(!mdb.isEmpty());
        // QFETCH has declared a local variable called schema, which hides the method, so the call
        // needs this->.
        QCOMPARE(this->schema(mdb).value(QStringLiteral("t")), QStringList{"v " + schema});
        const QList<QStringList> rows = exportRows(mdb, QStringLiteral("t"));
        QStringList got;
        for (int i = 1; i < rows.size(); ++i) {
            got << rows[i].value(0);
        }
        // value(0) gives an empty list when the export failed, so the test reports a mismatch
        // instead of reading out of range.
        QCOMPARE(rows.value(0), QStringList{"v"});
        QCOMPARE(got, expected);
    }

    void memo_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("300 characters") << QString(300, 'm');
        QTest::newRow("1,000 Latin-1 characters (compressed)") << QString(1000, QChar(0xE9));
        QTest::newRow("2,000 Latin-1 characters (too long to compress)")
            << QString(2000, QChar(0xE9));
        QTest::newRow("100,000 characters over a page chain") << QString(100000, 'q');
        QString mixed;
        for (int i = 0; i < 100000; ++i) {
            // Every seventh character is a Greek letter from 0x3B1 to 0x3C4 and the others run
            // through a to z: i = 7 gives 0x3B8 and i = 8 gives 'i'. The text therefore cannot be
            // stored as Latin-1 alone, and a shifted or lost piece shows up as a difference.
            mixed += QChar(i % 7 == 0 ? QChar(0x3B1 + i % 20) : QChar('a' + i % 26));
        }
        QTest::newRow("100,000 mixed Greek and Latin") << mixed;
        // The piece is 11 characters long, so 40 copies make 440, which is past the 255 that a
        // Text column holds.
        QTest::newRow("line breaks and quotes") << QString("a \"b\"\r\nc,d\n").repeated(40);
    }
    void memo() {
        QFETCH(QString, text);
        // Quotes in the text are doubled, as CSV requires. An empty and a short value follow the
        // long one, to show that the rows after it still read correctly.
        QByteArray csv = "id,m\n1,\"" + text.toUtf8().replace("\"", "\"\"") + "\"\n2,\n3,tail\n";
        const QString mdb = pack({writeCsv(QStringLiteral("m.csv"), csv)});
        QVERIFY(!mdb.isEmpty());
        QCOMPARE(schema(mdb).value(QStringLiteral("m")),
                 (QStringList{"id Long Integer",
                              text.size() > 255 ? "m Memo/Hyperlink (255)" : "m Text (255)"}));
        const QList<QStringList> rows = exportRows(mdb, QStringLiteral("m"));
        // The header and three records. The check also guards the fixed indexes below, since a
        // failed QCOMPARE leaves the function.
        QCOMPARE(rows.size(), 4);
        // A failure reports the length that came back instead of printing up to 100,000
        // characters.
        QVERIFY2(rows[1].value(1) == text,
                 qPrintable(QStringLiteral("%1 characters back").arg(rows[1].value(1).size())));
        QCOMPARE(rows[2], (QStringList{"2", "NULL"}));
        QCOMPARE(rows[3], (QStringList{"3", "tail"}));
    }

    void shapes_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::newRow("0 rows") << QByteArray("a,b\r\n");
        QTest::newRow("1 row") << QByteArray("a,b\r\n1,x\r\n");
        QByteArray wide;
        for (int r = 0; r < 4; ++r) {
            QStringList fields;
            // 255 is the largest number of fields an Access table can have. Whole numbers,
            // fractions and text take turns across the columns: row 1 has 1003 in c3, 1.004 in c4
            // and "t1-5" in c5. Row 2 leaves its text fields empty, so Nulls are spread over the
            // whole width.
            for (int c = 0; c < 255; ++c) {
                fields << (r == 0       ? QStringLiteral("c%1").arg(c)
                           : c % 3 == 0 ? QString::number(r * 1000 + c)
                           : c % 3 == 1
                               ? QString::number(r + c / 1000.0, 'g', 12)
                               : (r == 2 ? QString() : QStringLiteral("t%1-%2").arg(r).arg(c)));
            }
            wide += fields.join(',').toUtf8() + "\n";
        }
        QTest::newRow("255 columns") << wide;
        QByteArray many = "n,half,label\n";
        for (int i = 0; i < 3000; ++i) {
            // The second column alternates between whole and half values, up to 1499.5, which fits
            // the six significant digits that QByteArray::number writes by default.
            many += QByteArray::number(i) + "," + QByteArray::number(i / 2.0) + ",row " +
                    QByteArray::number(i) + "\n";
        }
        QTest::newRow("3,000 rows over many pages") << many;
    }
    void shapes() {
        QFETCH(QByteArray, csv);
        const QString source = writeCsv(QStringLiteral("s.csv"), csv);
        const QString mdb = pack({source});
        QVERIFY(!mdb.isEmpty());
        QString why;
        QVERIFY2(sameAsSource(source, exportFile(mdb, QStringLiteral("s")), &why), qPrintable(why));
    }

    void largeTable() {
        // 150,000 rows of 30 columns: whole numbers, fractions and text, made here from a
        // fixed formula so that every value can be checked.
        const QString source = dir_.filePath(QStringLiteral("big.csv"));
        {
            // The enclosing braces close the file, and so flush it, before the packer opens it.
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            std::string line;
            for (int c = 0; c < 30; ++c) {
                line += (c ? ",col" : "col") + std::to_string(c);
            }
            line += '\n';
            char buf[64];
            for (int r = 0; r < 150000; ++r) {
                for (int c = 0; c < 30; ++c) {
                    if (c) {
                        line += ',';
                    }
                    if (c < 10) {
                        // Values run from -71271 (row 0, column 9) to 4649969 (last row, column
                        // 0), well inside a Long Integer.
                        line += std::to_string(qint64(r) * 31 - c * 7919);
                    } else if (c < 20) {
                        // Sixty-fourths are exact in binary and short in decimal, so 15 digits
                        // write each value without loss: row 1, column 10 is 0.015625 - 10 =
                        // -9.984375.
                        std::snprintf(buf, sizeof buf, "%.15g", (r % 9973) / 64.0 - c);
                        // Reached for text columns too would be wrong: buf holds only the number
                        // just formatted for this field.
                        line += buf;
                    } else if ((r + c) % 11 != 0) {
                        line += "gene" + std::to_string(r % 5000) + "_" + std::to_string(c);
                    }
                }
                line += '\n';
                // The text is written out in pieces of about 1 MiB to keep memory use flat; the
                // write after the loop saves the remainder.
                if (line.size() > (1 << 20)) {
                    f.write(line.data(), qint64(line.size()));
                    line.clear();
                }
            }
            f.write(line.data(), qint64(line.size()));
        }
        const QString mdb = pack({source});
        QVERIFY(!mdb.isEmpty());
        const QStringList columns = schema(mdb).value(QStringLiteral("big"));
        // The count is checked before columns is indexed, because a failed schema() gives an empty
        // list.
        QCOMPARE(columns.size(), 30);
        QCOMPARE(columns[0], QStringLiteral("col0 Long Integer"));
        QCOMPARE(columns[10], QStringLiteral("col10 Double"));
        QCOMPARE(columns[29], QStringLiteral("col29 Text (255)"));
        QString why;
        QVERIFY2(sameAsSource(source, exportFile(mdb, QStringLiteral("big")), &why),
                 qPrintable(why));
    }

    void tableNames() {
        const QString a =
            writeCsv(QStringLiteral("Class Names.csv"), "ClassID,ClassNames\nUp,Up\n");
        const QString b = writeCsv(QStringLiteral("x.csv"), "Field2\nProbe Set ID\n");
        const QString c = writeCsv(QStringLiteral("Kestrix Display.CSV"), "Project\nDemo\n");
        // A table is named after its file without the extension, in either letter case, unless a
        // name= prefix gives another. The tables are listed in the order of the inputs.
        const QString mdb = pack({a, "Sequence Identity=" + b, c});
        QVERIFY(!mdb.isEmpty());
        QCOMPARE(tables(mdb), (QStringList{"Class Names", "Sequence Identity", "Kestrix Display"}));
        QCOMPARE(exportRows(mdb, QStringLiteral("Sequence Identity")),
                 (QList<QStringList>{{"Field2"}, {"Probe Set ID"}}));
    }

    void manyTables() {
        // More catalog entries than one index page holds.
        QStringList inputs, names;
        for (int i = 0; i < 300; ++i) {
            names << QStringLiteral("Results of the experiment number %1").arg(i);
            inputs << writeCsv(names.last() + ".csv", "n\n" + QByteArray::number(i) + "\n");
        }
        const QString mdb = pack(inputs);
        QVERIFY(!mdb.isEmpty());
        QStringList listed = tables(mdb);
        listed.sort();
        names.sort();
        QCOMPARE(listed, names);
        // The names are sorted as text, so the last one is number 99 rather than 299, and its
        // single value is 99.
        QCOMPARE(exportRows(mdb, names.last()), (QList<QStringList>{{"n"}, {"99"}}));
    }

    void catalog() {
        // What a new Access database holds besides the user tables.
        const QString mdb = pack({writeCsv(QStringLiteral("t.csv"), "a\n1\n")});
        QVERIFY(!mdb.isEmpty());
        const QStringList all =
            run(QStringLiteral("mdb-tables"), {"-1", "-S", mdb}).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(all,
                 (QStringList{"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships", "t"}));
        QStringList names;
        // Fields 2 and 3 of each catalog row are joined, so the user table reads "t/1". The rows
        // are not sorted: their order is part of the check, with the user table after the built-in
        // entries.
        for (const QStringList& row : exportRows(mdb, QStringLiteral("MSysObjects")).mid(1)) {
            names << row.value(2) + "/" + row.value(3);
        }
        QCOMPARE(names, (QStringList{"Tables/3", "Databases/3", "Relationships/3", "MSysDb/2",
                                     "MSysObjects/1", "MSysACEs/1", "MSysQueries/1",
                                     "MSysRelationships/1", "DataAccessPages/3", "Forms/3",
                                     "Modules/3", "Reports/3", "Scripts/3", "SysRel/3", "t/1"}));
        const QString props = run(QStringLiteral("mdb-prop"), {mdb, QStringLiteral("MSysDb")});
        QVERIFY2(props.contains(QStringLiteral("AccessVersion: 08.50")), qPrintable(props));
    }

    void creationTimeIsLocalTime() {
        // The catalog rows carry the creation time in local time, to the second. A zone 14
        // hours east of UTC tells it from UTC wherever the test runs.
        const QByteArray oldZone = qgetenv("TZ");
        // In a POSIX TZ value the sign is reversed, so -14 means 14 hours ahead of UTC. The packer
        // inherits the variable. The bounds are computed from UTC plus 14 hours, so they do not
        // depend on this process taking up the new zone.
        qputenv("TZ", "XST-14");
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(14 * 3600);
        const QString mdb = pack({writeCsv(QStringLiteral("t.csv"), "a\n1\n")});
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(14 * 3600);
        // A null value means that TZ was not set, which differs from set but empty. The zone is
        // restored before the first check, because a failed check returns at once and would leave
        // it changed for later tests.
        if (oldZone.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", oldZone);
        }
        QVERIFY(!mdb.isEmpty());
        const QList<QStringList> rows = exportRows(mdb, QStringLiteral("MSysObjects"));
        QVERIFY(rows.size() > 1);
        QCOMPARE(rows[0].mid(4, 2), (QStringList{"DateCreate", "DateUpdate"}));
        // Whole seconds, in the form whose text order is time order.
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        const QString created = rows[1].value(4);
        // Both bounds lose their fractions of a second, as the stored time does. Otherwise a
        // database made within the same second as before could seem older than it.
        QVERIFY2(created >= before.toString(format) && created <= after.toString(format),
                 qPrintable(created + " against " + before.toString(format)));
        QCOMPARE(rows[1].value(5), rows[1].value(4));
    }

    void packedFixtures_data() {
        QTest::addColumn<QString>("sources");
        QTest::addColumn<QString>("mdb");
        QTest::newRow("demo") << QStringLiteral(KESTRIX_SOURCE_DIR "/examples/demo")
                              << QStringLiteral(KESTRIX_BIN_DIR "/../examples/demo.mdb");
        // Each folder under tests/data becomes a case of its own and is paired with the database
        // of the same name, so a new fixture needs no change here.
        for (const QString& name : QDir(QStringLiteral(KESTRIX_SOURCE_DIR "/tests/data"))
                                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QTest::newRow(qPrintable(name))
                << QStringLiteral(KESTRIX_SOURCE_DIR "/tests/data/") + name
                << QStringLiteral(KESTRIX_TESTDATA_DIR "/") + name + ".mdb";
        }
    }
    void packedFixtures() {
        QFETCH(QString, sources);
        QFETCH(QString, mdb);
        if (!QFileInfo::exists(mdb)) {
            QSKIP(qPrintable(mdb + " is not built"));
        }
        const QStringList csvs = QDir(sources).entryList({"*.csv"}, QDir::Files);
        QVERIFY(!csvs.isEmpty());
        QStringList names = tables(mdb);
        QStringList expectedNames;
        for (const QString& csv : csvs) {
            // Only the last extension is removed, so a file a.b.csv belongs to the table a.b.
            const QString table = QFileInfo(csv).completeBaseName();
            expectedNames << table;
            QString why;
            QVERIFY2(sameAsSource(sources + "/" + csv, exportFile(mdb, table), &why),
                     qPrintable(table + ": mdb-export: " + why));
            QVERIFY2(sameInRecordset(sources + "/" + csv, mdb, table, &why),
                     qPrintable(table + ": Recordset: " + why));
        }
        names.sort();
        expectedNames.sort();
        // A missing table already fails in the loop; this comparison also catches tables that have
        // no CSV source.
        QCOMPARE(names, expectedNames);
    }
};

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
