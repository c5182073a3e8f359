/*
 * Writes small CSV and TSV inputs to a temporary folder, runs kestrix-pack on them, and compares
 * exit code, standard error and the packed tables with a table of expectations. QtTest calls a
 * test slot once per row of the _data slot that shares its name, and QFETCH picks the columns up
 * by name. Accepted inputs are read back as text through Recordset, or as raw Doubles through
 * JetFile where the text would hide milliseconds; refused ones must leave no database. The last
 * test packs a whole project and searches it. Tests share no state, since each makes its own
 * folder.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "ToolRun.h"
#include "db/JetFile.h"
#include "db/Recordset.h"
#include "pack/FieldParser.h"

using kestrix::JetType;
using kestrix::pack::FieldParser;

// What kestrix-pack makes of identifiers, dates and the files R and limma write, read back
// through the program's own reader and found through kestrix-search.
class TestPackInput : public QObject {
    Q_OBJECT

    static void write(const QString& path, const QByteArray& bytes) {
        // A failed QVERIFY2 or QCOMPARE returns from this helper only: the failure is recorded,
        // but the calling test goes on. The file closes when f goes out of scope, so the bytes are
        // flushed before the caller starts the tool.
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // The columns of `table` as "name:Type", and its rows with the cells joined by '|' (a
    // Null as <null>), as the program reads them.
    static QStringList columnsOf(const QString& mdb, const QString& table, QStringList* rows) {
        kestrix::Recordset rs;
        rs.Open("SELECT * FROM [" + table + "]", kestrix::connectionStringFor(mdb));
        QStringList columns;
        // Columns are collected before the row count is looked at, so a table without rows still
        // yields them. The type's spelling comes from FieldParser::typeName, which is why the
        // expectations say Long and Text.
        for (int i = 0; i < rs.fieldCount(); ++i) {
            columns << rs.fieldName(i) + ":" +
                           QString::fromStdString(FieldParser::typeName(rs.fieldType(i)));
        }
        // With no rows there is nothing to move to; the loop below then does not run and `rows`
        // stays as it was.
        if (rs.RecordCount() > 0) {
            rs.MoveFirst();
        }
        for (qsizetype r = 0; r < rs.RecordCount(); ++r, rs.MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.fieldCount(); ++i) {
                // Null and empty text must look different: "3|NA|-0.5|12|" ends in an empty text,
                // where a Null would give <null>. A cell holding '|' or the word <null> itself
                // would be ambiguous, so test values must avoid both.
                const kestrix::Value v = rs.fieldValue(i);
                cells << (v.isNull() ? QStringLiteral("<null>") : v.text());
            }
            // Rows are appended and the list is not cleared first, so a caller that compares the
            // rows of one table has to pass an empty list.
            rows->append(cells.join('|'));
        }
        return columns;
    }

    // The stored Doubles of the first column of the only table.
    static QList<double> storedReals(const QString& mdb) {
        // Goes below Recordset, whose text form stops at whole seconds, to get at the number
        // itself. JetFile takes a byte string, so the path is first put into the file system's
        // encoding.
        kestrix::JetFile file(QFile::encodeName(mdb).toStdString());
        QList<double> values;
        // Table 0 is the one read, and `real` is taken without a look at the column's type, so
        // this fits only a file whose first table starts with a column stored as a Double, such as
        // a DateTime.
        file.readRows(
            0, [&values](const std::vector<kestrix::JetCell>& row) { values << row[0].real; });
        return values;
    }

    // KESTRIX_SOURCE_DIR has to be defined by the build as a string literal: it is joined to the
    // path at compile time, and a variable would not compile here.
    static QString projectFile(const QString& name) {
        return QStringLiteral(KESTRIX_SOURCE_DIR "/tests/data/small/") + name;
    }

private slots:
    // One file packed as table t; its columns and rows as read back, and what standard error
    // said.
    void packed_data() {
        QTest::addColumn<QString>("file");  // the input's name in a new folder
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("notes");  // standard error, every line

        // As numbers, 035767 and 35767 would be the same 35767 and two identifiers would merge; as
        // Text they stay two values.
        QTest::newRow("quoted identifiers with leading zeros stay Text")
            << "t.csv" << QByteArray("ID,Entrez ID\n1,\"00123\"\n2,\"035767\"\n3,\"35767\"\n")
            << QStringList{} << QStringList{"ID:Long", "Entrez ID:Text"}
            << QStringList{"1|00123", "2|035767", "3|35767"} << "";
        // The quotes around the 3 decide for the whole column, so the unquoted 2.5 becomes Text as
        // well and comes back as written.
        QTest::newRow("one quoted number keeps its column Text")
            << "t.csv" << QByteArray("a,b\n1,2.5\n2,\"3\"\n") << QStringList{}
            << QStringList{"a:Long", "b:Text"} << QStringList{"1|2.5", "2|3"} << "";
        // Each column has one value with a leading zero and one plain 5: a single such value is
        // enough to make the column Text. A sign before the zero, or a fraction after it, makes no
        // difference.
        QTest::newRow("unquoted leading zeros stay Text")
            << "t.csv" << QByteArray("code,neg,frac\n00123,-007,01.5\n5,5,5\n") << QStringList{}
            << QStringList{"code:Text", "neg:Text", "frac:Text"}
            << QStringList{"00123|-007|01.5", "5|5|5"} << "";
        // A zero counts as leading only when another digit follows it. Here it stands alone, or
        // before a point or an exponent, so -0 and +0 are Long and read back as 0, and 0e5 is a
        // Double of value 0.
        QTest::newRow("0, 0.5, -0.5 and 0e5 are still numbers")
            << "t.csv" << QByteArray("w,d\n0,0.5\n-0,-0.5\n+0,0e5\n") << QStringList{}
            << QStringList{"w:Long", "d:Double"} << QStringList{"0|0.5", "0|-0.5", "0|0"} << "";
        // An explicit type overrides both signs of an identifier, the quotes and the leading
        // zeros, and the zeros are then lost: 00123 is stored as 123 and 007 as 7.
        QTest::newRow("--type still decides: Long on a quoted 00123")
            << "t.csv" << QByteArray("a\n\"00123\"\n007\n") << QStringList{"--type", "t.a=Long"}
            << QStringList{"a:Long"} << QStringList{"123", "7"} << "";

        // write.csv(data): row names in a first column without a name, strings quoted, NA
        // unquoted in every kind of column.
        QTest::newRow("R write.csv")
            << "t.csv"
            << QByteArray(
                   "\"\",\"Symbol\",\"logFC\",\"Count\",\"Note\"\n"
                   "\"1\",\"VEGFA\",1.25,3,\"up\"\n"
                   "\"2\",\"HIF1A\",NA,NA,NA\n"
                   "\"3\",\"NA\",-0.5,12,\"\"\n")
            << QStringList{}
            << QStringList{"row_names:Text", "Symbol:Text", "logFC:Double", "Count:Long",
                           "Note:Text"}
            << QStringList{"1|VEGFA|1.25|3|up", "2|HIF1A|<null>|<null>|<null>", "3|NA|-0.5|12|"}
            << "kestrix-pack: %1: column 1 has no name (as R writes the row names); it is named "
               "\"row_names\"\n";
        // The marker is checked before the value is parsed as the given type. Its counterpart
        // among the refused inputs is a quoted "NA", which is text and fails as a Double.
        QTest::newRow("NA under --type Double is Null")
            << "t.csv" << QByteArray("a,b\nx,1\ny,NA\n") << QStringList{"--type", "t.b=Double"}
            << QStringList{"a:Text", "b:Double"} << QStringList{"x|1", "y|<null>"} << "";
        // A Null takes no part in choosing the type, so column a is Long in spite of its "-". NA
        // is no longer a marker and stays as text, while the empty field is still Null.
        QTest::newRow("--null sets the markers instead of NA")
            << "t.csv" << QByteArray("a,b\n-,NA\n1,\n") << QStringList{"--null", "-"}
            << QStringList{"a:Long", "b:Text"} << QStringList{"<null>|NA", "1|<null>"} << "";
        // The blank last line is a record with one empty field, not something to skip, so a
        // one-column file gives two rows here.
        QTest::newRow("--null '' leaves only the empty field")
            << "t.csv" << QByteArray("a\nNA\n\n") << QStringList{"--null", ""}
            << QStringList{"a:Text"} << QStringList{"NA", "<null>"} << "";

        // topTable(fit, n = Inf) written with write.table(sep = "\t", quote = FALSE): the
        // header leaves the row names out.
        QTest::newRow("limma topTable as TSV")
            << "top.tsv"
            << QByteArray(
                   "logFC\tAveExpr\tt\tP.Value\tadj.P.Val\tB\n"
                   "1007_s_at\t1.5\t7.25\t4.1\t0.0004\t0.012\t1.3\n"
                   "1053_at\t-0.75\t9.5\t-2.2\t0.03\t0.21\t-4.5\n")
            << QStringList{}
            << QStringList{"row_names:Text", "logFC:Double",     "AveExpr:Double", "t:Double",
                           "P_Value:Double", "adj_P_Val:Double", "B:Double"}
            << QStringList{"1007_s_at|1.5|7.25|4.1|0.0004|0.012|1.3",
                           "1053_at|-0.75|9.5|-2.2|0.03|0.21|-4.5"}
            << "kestrix-pack: %1: column 1 has no name (as R writes the row names); it is named "
               "\"row_names\"\n"
               "kestrix-pack: %1: column 5 \"P.Value\" is named \"P_Value\" (Access allows no . "
               "in a column name)\n"
               "kestrix-pack: %1: column 6 \"adj.P.Val\" is named \"adj_P_Val\" (Access allows "
               "no . in a column name)\n";
        // The header has as many names as the row has fields, so no row_names column is added and
        // the only note is about the renamed column.
        QTest::newRow("limma with the row names' header, as .txt")
            << "top.txt" << QByteArray("ID\tadj.P.Val\n\"1007_s_at\"\t0.012\n") << QStringList{}
            << QStringList{"ID:Text", "adj_P_Val:Double"} << QStringList{"1007_s_at|0.012"}
            << "kestrix-pack: %1: column 2 \"adj.P.Val\" is named \"adj_P_Val\" (Access allows "
               "no . in a column name)\n";
        // The first line decides the separator for the whole file. The comma in the second line
        // comes too late to matter and stays inside the value "x,y".
        QTest::newRow("tabs and no comma in the first line of a .csv")
            << "t.csv" << QByteArray("a\tb\n1\tx,y\n") << QStringList{}
            << QStringList{"a:Long", "b:Text"} << QStringList{"1|x,y"} << "";
        // The option wins over the file's ending, and the tab is then an ordinary character of the
        // value.
        QTest::newRow("--separator forces a comma in a .tsv")
            << "t.tsv" << QByteArray("a,b\n1,x\ty\n") << QStringList{"--separator", ","}
            << QStringList{"a:Long", "b:Text"} << QStringList{"1|x\ty"} << "";
        // With ; between the fields, 2,5 is one field. It is not taken as a decimal number with a
        // comma, so the column is Text.
        QTest::newRow("--separator ;")
            << "t.csv" << QByteArray("a;b\n1;2,5\n") << QStringList{"--separator", ";"}
            << QStringList{"a:Long", "b:Text"} << QStringList{"1|2,5"} << "";
        QTest::newRow("--delimiter is --separator")
            << "t.csv" << QByteArray("a;b\n1;2,5\n") << QStringList{"--delimiter", ";"}
            << QStringList{"a:Long", "b:Text"} << QStringList{"1|2,5"} << "";
        // One marker is given as a separate argument and the other after an equals sign, so both
        // spellings are covered. "-" and "?" become Null, and NA, no longer a marker, stays text.
        QTest::newRow("--na is --null, and the two add up")
            << "t.csv" << QByteArray("a,b\n-,NA\n1,?\n") << QStringList{"--na", "-", "--null=?"}
            << QStringList{"a:Long", "b:Text"} << QStringList{"<null>|NA", "1|<null>"} << "";
        // In t.p.v the table ends at the first dot and the column is p.v, dots included. The
        // second option uses the new name, q_v, for the column the file calls q.v.
        QTest::newRow("--type names a renamed column by either name")
            << "t.csv" << QByteArray("p.v,q.v\n1,2\n")
            << QStringList{"--type", "t.p.v=Double", "--type", "t.q_v=Text"}
            << QStringList{"p_v:Double", "q_v:Text"} << QStringList{"1|2"}
            << "kestrix-pack: %1: column 1 \"p.v\" is named \"p_v\" (Access allows no . in a "
               "column name)\n"
               "kestrix-pack: %1: column 2 \"q.v\" is named \"q_v\" (Access allows no . in a "
               "column name)\n";
        // The quotes make the difference: nothing after the comma is Null, while "" is an empty
        // text, seen as "2|" with nothing after the bar.
        QTest::newRow("plain CSV: commas, an empty unquoted field is Null")
            << "t.csv" << QByteArray("a,b\n1,\n2,\"\"\n") << QStringList{}
            << QStringList{"a:Long", "b:Text"} << QStringList{"1|<null>", "2|"} << "";
    }
    void packed() {
        QFETCH(QString, file);
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, options);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, rows);
        QFETCH(QString, notes);
        QTemporaryDir dir;
        const QString input = dir.filePath(file);
        write(input, csv);
        const QString mdb = dir.filePath("out.mdb");
        // "t=" names the table, so the same query reads back any of the inputs, whatever the file
        // is called.
        const ToolOutcome r = RunTool("kestrix-pack", options + QStringList{mdb, "t=" + input});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // The notes hold %1 where the tool prints the input's path, which is different for each
        // temporary folder. Rows with empty notes require that standard error stays silent.
        QCOMPARE(QString::fromUtf8(r.err), QString(notes).replace("%1", input));
        QStringList read;
        // This call also fills `read`, so it has to come before the comparison of the rows.
        QCOMPARE(columnsOf(mdb, "t", &read), columns);
        QCOMPARE(read, rows);
    }

    // A table takes the name of a .tsv or .txt file without its ending, as of a .csv.
    void tableNamedAfterATabSeparatedFile() {
        QTemporaryDir dir;
        write(dir.filePath("top.tsv"), "a\tb\n1\t2\n");
        // The upper-case ending is deliberate: .TXT must be cut off like .txt, leaving Genes with
        // its case unchanged.
        write(dir.filePath("Genes.TXT"), "a\n1\n");
        const ToolOutcome r =
            RunTool("kestrix-pack",
                    {dir.filePath("out.mdb"), dir.filePath("top.tsv"), dir.filePath("Genes.TXT")});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // Only there because columnsOf needs a list; both calls append to it and the rows are not
        // checked.
        QStringList rows;
        QCOMPARE(columnsOf(dir.filePath("out.mdb"), "top", &rows),
                 (QStringList{"a:Long", "b:Long"}));
        QCOMPARE(columnsOf(dir.filePath("out.mdb"), "Genes", &rows), QStringList{"a:Long"});
    }

    // `message` is a fragment to be found somewhere in standard error, so a row can leave out the
    // path in front and stop in mid-sentence, as "is not an ISO" does.
    void refused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        // The unnamed first column would be called row_names, and names are compared without
        // regard to case, so it collides with Row_Names.
        QTest::newRow("row names beside a column named row_names")
            << "t.csv" << QByteArray("\"\",Row_Names\n1,2\n") << QStringList{}
            << "line 1: column 1 \"\" and column 2 \"Row_Names\" would both be named "
               "\"Row_Names\"";
        // Each dot becomes an underscore, which turns both adj.P.Val and adj_P.Val into adj_P_Val.
        QTest::newRow("two names that become one")
            << "t.csv" << QByteArray("adj.P.Val,adj_P.Val\n1,2\n") << QStringList{}
            << "line 1: column 1 \"adj.P.Val\" and column 2 \"adj_P.Val\" would both be named "
               "\"adj_P_Val\"";
        QTest::newRow("a row without the row names after one with them")
            << "t.txt" << QByteArray("a\tb\nx\t1\t2\n1\t2\n") << QStringList{}
            << "line 3: 2 fields, but line 2 has 3 (the row names and the header's 2)";
        QTest::newRow("an empty name that is not the first")
            << "t.csv" << QByteArray("a,\n1,2\n") << QStringList{}
            << "line 1: column 2 \"\": the name is empty";
        QTest::newRow("a lone empty name") << "t.csv" << QByteArray("\"\"\n1\n") << QStringList{}
                                           << "line 1: column 1 \"\": the name is empty";
        // The first line holds a comma as well as a tab, so the comma is the separator and the tab
        // ends up inside the name. Without the comma the file would be read as tab-separated.
        QTest::newRow("a tab in a name of a comma-separated file")
            << "t.csv" << QByteArray("a\tb,c\n") << QStringList{}
            << "column 1 \"a\tb\": the name holds a tab (for a tab-separated file, give "
               "--separator tab)";
        QTest::newRow("a quoted NA is text, not a number")
            << "t.csv" << QByteArray("a\n\"NA\"\n") << QStringList{"--type", "t.a=Double"}
            << "line 2: column 1 \"a\" (Double): \"NA\" is not a number";
        // .9996 rounds up to 1000 milliseconds, which would carry into the year 10000. The same
        // carry on an earlier day is accepted, as fractionalSeconds_data shows.
        QTest::newRow("fractional seconds past the last day")
            << "t.csv" << QByteArray("a\n9999-12-31T23:59:59.9996\n")
            << QStringList{"--type", "t.a=DateTime"}
            << "\"9999-12-31T23:59:59.9996\" is not an ISO";
        QTest::newRow("a fraction without digits")
            << "t.csv" << QByteArray("a\n2020-01-01T12:00:00.\n")
            << QStringList{"--type", "t.a=DateTime"} << "\"2020-01-01T12:00:00.\" is not an ISO";
        // 12:00 is hours and minutes; a fraction is taken only after seconds.
        QTest::newRow("a fraction of minutes")
            << "t.csv" << QByteArray("a\n12:00.5\n") << QStringList{"--type", "t.a=DateTime"}
            << "\"12:00.5\" is not an ISO";
        QTest::newRow("a separator of two characters")
            << "t.csv" << QByteArray("a\n") << QStringList{"--separator", ";;"}
            << "--separator ;;: expected one character, such as , or ;, or the word tab";
        QTest::newRow("a quote as separator")
            << "t.csv" << QByteArray("a\n") << QStringList{"--separator", "\""}
            << "--separator \": expected one character";
        QTest::newRow("--null without its value")
            << "t.csv" << QByteArray("a\n") << QStringList{"--null"} << "--null needs TEXT";
        QTest::newRow("--na without its value")
            << "t.csv" << QByteArray("a\n") << QStringList{"--na"} << "--na needs TEXT";
        QTest::newRow("--separator without its value")
            << "t.csv" << QByteArray("a\n") << QStringList{"--separator"}
            << "--separator needs SEP";
    }
    // Options with exactly one entry are taken to be the ones missing their value and go last. Put
    // first, --null would swallow the path of out.mdb as its TEXT and the expected message would
    // not appear. A new row with a complete option in a single entry would also be moved to the
    // end.
    void refused() {
        QFETCH(QString, file);
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        QTemporaryDir dir;
        write(dir.filePath(file), csv);
        // The value-taking options without their value come last, so nothing follows them.
        const QStringList args =
            options.size() == 1
                ? QStringList{dir.filePath("out.mdb"), dir.filePath(file)} + options
                : options + QStringList{dir.filePath("out.mdb"), dir.filePath(file)};
        const ToolOutcome r = RunTool("kestrix-pack", args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        QVERIFY(!QFileInfo::exists(dir.filePath("out.mdb")));
    }

    // Seconds with a fraction, kept to the millisecond: the stored Double is the one nearest
    // to the time, and the text form stays at whole seconds.
    void fractionalSeconds_data() {
        QTest::addColumn<QString>("value");
        // Milliseconds since day 0 over 86400000 per day: 43831.5 days are 3787041600000 ms, so .6
        // adds 600. Both numbers are whole and below 2^53, hence exact, and the division is the
        // only rounding.
        QTest::addColumn<double>("days");  // the time as an exact ratio, before rounding
        QTest::addColumn<QString>("shown");
        const double noon = 43831.5;  // 2020-01-01 12:00
        QTest::newRow(".000 is the whole second")
            << "2020-01-01T12:00:00.000" << noon << "2020-01-01 12:00:00";
        // The Double nearest to 12:00:00.5 lies just below the half second, and the text,
        // rounded to the nearest second, shows 12:00:00.
        QTest::newRow(".5") << "2020-01-01T12:00:00.5" << 3787041600500.0 / 86400000
                            << "2020-01-01 12:00:00";
        QTest::newRow(".6") << "2020-01-01T12:00:00.6" << 3787041600600.0 / 86400000
                            << "2020-01-01 12:00:01";
        QTest::newRow(".999") << "2020-01-01 12:00:00.999" << 3787041600999.0 / 86400000
                              << "2020-01-01 12:00:01";
        QTest::newRow(".001") << "2020-01-01T12:00:00.001" << 3787041600001.0 / 86400000
                              << "2020-01-01 12:00:00";
        QTest::newRow("microseconds round to the millisecond")
            << "2020-01-01T12:00:00.123456" << 3787041600123.0 / 86400000 << "2020-01-01 12:00:00";
        QTest::newRow("a fourth digit of 5 rounds up")
            << "2020-01-01T12:00:00.1235" << 3787041600124.0 / 86400000 << "2020-01-01 12:00:00";
        // .9999 rounds to 1000 ms and carries through seconds, minutes and hours to 43832.0. At
        // midnight the text form drops the time and shows the date alone.
        QTest::newRow("rounding up to the next day")
            << "2020-01-01T23:59:59.9999" << 43832.0 << "2020-01-02";
        // Without a date the value is just the part of a day, 21600250 ms or a little over 0.25,
        // and the text shows no date.
        QTest::newRow("a time alone") << "06:00:00.250" << 21600250.0 / 86400000 << "06:00:00";
        // The day is negative but the time is added to its size: 1899-12-29 is day -1, and
        // 06:00:00.5 gives about -1.250006, not -0.749994.
        QTest::newRow("before 1899-12-30 the time still counts up")
            << "1899-12-29T06:00:00.5" << -(86400000.0 + 21600500.0) / 86400000
            << "1899-12-29 06:00:01";
    }
    void fractionalSeconds() {
        QFETCH(QString, value);
        QFETCH(double, days);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        write(dir.filePath("t.csv"), "a\n" + value.toUtf8() + "\n2020-01-01T12:00:00\n");
        const QString mdb = dir.filePath("out.mdb");
        const ToolOutcome r =
            RunTool("kestrix-pack", {"--type", "t.a=DateTime", mdb, dir.filePath("t.csv")});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // The check against `days` uses == because QCOMPARE accepts doubles that differ by about 1
        // part in 10^12. Near 43831.5 that is almost 4 ms, enough to hide a wrong millisecond.
        const QList<double> stored = storedReals(mdb);
        // Stops the test before stored[0] and stored[1] are read from a list that is too short.
        QCOMPARE(stored.size(), 2);
        // Exactly the ratio's Double: the test computes it by one correctly rounded division.
        QVERIFY2(stored[0] == days, qPrintable(QString::number(stored[0], 'g', 17) +
                                               " != " + QString::number(days, 'g', 17)));
        // A whole second is stored as it always was.
        QCOMPARE(stored[1], 43831.5);
        QStringList rows;
        columnsOf(mdb, "t", &rows);
        QCOMPARE(rows.first(), shown);
    }

    // The quoted Entrez IDs stay as written, so a sequence search finds exactly the one asked
    // for: 035767, not 35767.
    void searchFindsTheQuotedIdentifierExactly_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("found");  // the ID column of the rows found
        QTest::newRow("leading zero") << "035767" << QByteArray("2");
        QTest::newRow("without it") << "35767" << QByteArray("3");
        QTest::newRow("two leading zeros") << "00123" << QByteArray("1");
    }
    void searchFindsTheQuotedIdentifierExactly() {
        QFETCH(QString, value);
        QFETCH(QByteArray, found);
        QTemporaryDir dir;
        QStringList inputs;
        // A table is named after its file, so the files keep their names when copied. These four
        // come from the small test project; the two tables this test depends on are written below.
        for (const char* name :
             {"Class Names.csv", "Class-Indicator.csv", "Kestrix Display.csv", "Statistic.csv"}) {
            QVERIFY(QFile::copy(projectFile(name), dir.filePath(name)));
            inputs << dir.filePath(name);
        }
        write(dir.filePath("Results.csv"),
              "ID,Entrez ID,FoldChange,PValue\n"
              "1,\"00123\",1.5,0.01\n"
              "2,\"035767\",2.5,0.02\n"
              "3,\"35767\",-1.5,0.03\n");
        // One row naming Entrez ID, the same column of Results that the search below matches on.
        write(dir.filePath("Sequence Identity.csv"), "Field2\nEntrez ID\n");
        inputs << dir.filePath("Results.csv") << dir.filePath("Sequence Identity.csv");
        const QString mdb = dir.filePath("project.mdb");
        const ToolOutcome packed = RunTool("kestrix-pack", QStringList{mdb} + inputs);
        QVERIFY2(packed.exitCode == 0, packed.err.constData());
        // -m gives the column and the value to match, -f the columns to print. Comparing the whole
        // output also proves that a single row was found, as a second match would add a line.
        const ToolOutcome r =
            RunTool("kestrix-search", {"-m", "Entrez ID=" + value, "-f", "ID,Entrez ID", mdb});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // The export's CSV: every value quoted, a comma after each, CRLF.
        QCOMPARE(r.out,
                 "\"ID\",\"Entrez ID\",\r\n\"" + found + "\",\"" + value.toUtf8() + "\",\r\n");
    }
};

// Needs no display, as it creates a QCoreApplication. The .moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPackInput)
#include "tst_packinput.moc"
