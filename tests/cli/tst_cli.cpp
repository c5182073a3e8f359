// kestrix-search on its own: its statements, exit statuses, output file and encodings. What it
// shares with the windows is tst_SameAsTheWindows'.
#include <iconv.h>
#include <sys/resource.h>
#include <csignal>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "SearchTool.h"
#include "SharedFiles.h"
#include "ToolRun.h"

namespace {

// Runs kestrix-search as a separate process and checks its exit status, its two output streams and
// the files it leaves. Table-driven tests take their arguments from the slot of the same name
// ending in _data, and fixture names become paths through Fixture. Fixed statements and messages
// are compared with literals, while rows are mostly compared between two runs of the tool that
// must agree. The statuses expected are 0 for success, 1 for no records, 2 for a refused command
// line and 3 for a failure in reading, searching or writing.
const QByteArray kBom("\xEF\xBB\xBF");
const QByteArray kUtf8Note(
    "kestrix-search: Some cells hold characters that Windows-1252 cannot represent, so the CSV "
    "was written as UTF-8 with a byte-order mark.\n");

// Converts with iconv, so the tool's encoding is checked by something other than itself. A failure
// returns a text in parentheses instead of throwing, which then shows up in the failed comparison.
QByteArray Cp1252ToUtf8(const QByteArray& bytes) {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == iconv_t(-1)) {
        return "(no iconv)";
    }
    // A Windows-1252 character takes at most three bytes in UTF-8: the euro sign, byte 0x80,
    // becomes E2 82 AC. The extra byte keeps the buffer from being empty when the input is.
    QByteArray out(bytes.size() * 3 + 1, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1)) {
        return "(not Windows-1252)";
    }
    // iconv lowers outLeft by what it wrote. One euro sign gives a buffer of 4 with 1 left, so 3
    // bytes stay.
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

}  // namespace

class tst_cli : public QObject {
    Q_OBJECT

private slots:
    void sqlStatement_data();
    void sqlStatement();
    void cutOffWhiteSpace_data();
    void cutOffWhiteSpace();
    void exitStatus_data();
    void exitStatus();
    void outputFileReplacedOnlyWhenComplete();
    void utf8Encoding_data();
    void utf8Encoding();
    void info();
    void manyCriteriaRun();
};

// The statements are compared byte for byte, so the doubled blanks, the missing blank before "And"
// and the blank before the line break all count. A change in spacing alone fails these rows.
void tst_cli::sqlStatement_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("statement");

    // Two classes are joined with "or" inside parentheses, so that the criterion after them
    // applies to both. With one class, as in the Sig row below, there are no parentheses.
    QTest::newRow("filtered worked example")
        << "data:worked.mdb"
        << QStringList{"--sql", "-c", "C1", "-c", "C3", "-w", "P >= 1", "-s", "P"}
        << QByteArray(
               "select Results.* from  Results inner join [Class-Indicator] on Results.ID "
               "= [Class-Indicator].ID  where ([Class-Indicator].C1 = 1  or "
               "[Class-Indicator].C3 = 1 )And P >= 1 Order By P ASC \n");
    // Two values for the same column are alternatives, and a search by identifier does without the
    // join to Class-Indicator.
    QTest::newRow("sequence worked example")
        << "data:worked.mdb" << QStringList{"--sql", "-m", "X=V", "-m", "X=W"}
        << QByteArray(
               "select Results.* from  Results  where (Results.[X] = 'V'  or "
               "Results.[X] = 'W' )\n");
    // Names typed in another case come out as the database spells them: "sig" becomes Sig,
    // "foldchange" becomes FoldChange, and "abs" becomes ABS.
    QTest::newRow("filtered, names with blanks and cases")
        << "demo.mdb" << QStringList{"--sql", "-c",     "sig",   "-w", "abs(foldchange) > 1.5",
                                     "-s",    "pvalue", "--desc"}
        << QByteArray(
               "select Results.* from  Results inner join [Class-Indicator] on Results.ID "
               "= [Class-Indicator].ID  where [Class-Indicator].Sig = 1 And "
               "ABS(FoldChange) > 1.5 Order By PValue DESC \n");
    // With neither a class nor a match given, every class is included, here ClsA, ClsB and ClsC.
    QTest::newRow("default search, every class")
        << "edge.mdb" << QStringList{"--sql"}
        << QByteArray(
               "select Results.* from  Results inner join [Class-Indicator] on Results.ID "
               "= [Class-Indicator].ID  where ([Class-Indicator].ClsA = 1  or "
               "[Class-Indicator].ClsB = 1  or [Class-Indicator].ClsC = 1 )\n");
    // The apostrophe is doubled to stay inside the SQL literal. Probe ID comes before Gene Symbol
    // although the option names them the other way round, so the order typed does not decide the
    // order of the columns.
    QTest::newRow("fields and an apostrophe")
        << "edge.mdb"
        << QStringList{"--sql", "-f", "Gene Symbol,Probe ID", "-m", "gene symbol=O'Brien"}
        << QByteArray(
               "select  Results.[Probe ID], Results.[Gene Symbol] from  Results  where "
               "Results.[Gene Symbol] = 'O''Brien' \n");
}

void tst_cli::sqlStatement() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, statement);
    REQUIRE_SHARED(fixture);

    const Outcome o = RunTool(QStringList{Fixture(fixture)} + args);
    QCOMPARE(o.err, QByteArray());
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.out, statement);
}

void tst_cli::cutOffWhiteSpace_data() {
    QTest::addColumn<QString>("criterion");
    QTest::newRow("tab after") << "PValue < 0.05\t";
    QTest::newRow("line break after") << "PValue < 0.05\r\n";
    QTest::newRow("tab before") << "PValue <\t0.05";
    QTest::newRow("vertical tab and form feed") << "PValue < \v0.05\f";
}

// A cut-off with white space around it, as pasted from a spreadsheet cell, is taken as the
// number alone, as the search window takes it: the same statement and the same rows.
void tst_cli::cutOffWhiteSpace() {
    QFETCH(QString, criterion);
    REQUIRE_SHARED("demo.mdb");
    const QString demo = Fixture("demo.mdb");
    const Outcome statement = RunTool({demo, "--sql", "-w", criterion});
    QCOMPARE(statement.err, QByteArray());
    QCOMPARE(statement.exitCode, 0);
    // The literal is checked before the two runs are compared, since they could otherwise agree on
    // a wrong statement. The closing parenthesis belongs to the list of classes, all of them being
    // included by default.
    QVERIFY2(statement.out.endsWith(")And PValue < 0.05 \n"), statement.out.constData());
    QCOMPARE(statement.out, RunTool({demo, "--sql", "-w", "PValue < 0.05"}).out);
    const Outcome rows = RunTool({demo, "-w", criterion});
    QCOMPARE(rows.exitCode, 0);
    QCOMPARE(rows.out, RunTool({demo, "-w", "PValue < 0.05"}).out);
}

// Each message is a fragment that standard error must contain, chosen to name the offending
// option, name or value. That way a row cannot pass because the tool refused its arguments for
// some other reason with the same status.
void tst_cli::exitStatus_data() {
    QTest::addColumn<QStringList>("args");  // a leading "@name" stands for that fixture
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");  // on standard error; empty: nothing there

    QTest::newRow("help") << QStringList{"--help"} << 0 << QString();
    QTest::newRow("version") << QStringList{"--version"} << 0 << QString();
    // An empty result has a status of its own, so a script can tell it from a mistake in the
    // options (2) or a failure (3).
    QTest::newRow("nothing found")
        << QStringList{"@demo.mdb", "-w", "PValue < 0"} << 1 << "No Records Found";
    QTest::newRow("match value not there")
        << QStringList{"@edge.mdb", "-m", "Gene Symbol=DELETED_ROW"} << 1 << "No Records Found";

    QTest::newRow("unknown option")
        << QStringList{"@demo.mdb", "--frobnicate"} << 2 << "frobnicate";
    // The options themselves are acceptable here, so the status is 3 and not 2: P is a known
    // statistic and 3 is a number, but the stored values are text.
    QTest::newRow("a statistic stored as text compared with a number")
        << QStringList{"@data:text-statistic.mdb", "-c", "C1", "-w", "P < 3"} << 3
        << "Data type mismatch in criteria expression.";
    QTest::newRow("its absolute value too")
        << QStringList{"@data:text-statistic.mdb", "-w", "ABS(P) < 3"} << 3
        << "Data type mismatch in criteria expression.";
    QTest::newRow("a statistic named beyond ASCII too")
        << QStringList{"@data:text-statistic.mdb", "-w", "Größe < 3"} << 3
        << "Data type mismatch in criteria expression.";
    QTest::newRow("no database") << QStringList{"--sql"} << 2 << "DATABASE";
    // The second name has no "@", so it is passed as it stands; the run is refused for having two
    // databases, and other.mdb need not exist.
    QTest::newRow("two databases") << QStringList{"@demo.mdb", "other.mdb"} << 2 << "other.mdb";
    QTest::newRow("unknown class") << QStringList{"@demo.mdb", "-c", "Nope"} << 2 << "\"Nope\"";
    QTest::newRow("unknown statistic")
        << QStringList{"@demo.mdb", "-w", "Score > 1"} << 2 << "\"Score\"";
    QTest::newRow("unknown sort statistic")
        << QStringList{"@demo.mdb", "-s", "Score"} << 2 << "\"Score\"";
    QTest::newRow("criterion without operator")
        << QStringList{"@demo.mdb", "-w", "PValue 0.05"} << 2 << "PValue 0.05";
    QTest::newRow("unknown operator")
        << QStringList{"@demo.mdb", "-w", "PValue <> 0.05"} << 2 << "\"<>\"";
    QTest::newRow("cut-off not a number")
        << QStringList{"@demo.mdb", "-w", "PValue < 0.05; drop"} << 2 << "\"0.05; drop\"";
    // Several values are accepted for one column only, as the sequence example in
    // sqlStatement_data shows; a second column is refused.
    QTest::newRow("match on two columns")
        << QStringList{"@demo.mdb", "-m", "Gene Symbol=A", "-m", "Probe Set ID=B"} << 2
        << "Probe Set ID=B";
    QTest::newRow("match with a class")
        << QStringList{"@demo.mdb", "-m", "Gene Symbol=A", "-c", "Up"} << 2 << "--class";
    QTest::newRow("match without value separator")
        << QStringList{"@demo.mdb", "-m", "Gene Symbol"} << 2 << "COLUMN=VALUE";
    QTest::newRow("unknown identifier column")
        << QStringList{"@demo.mdb", "-m", "Name=x"} << 2 << "\"Name\"";
    QTest::newRow("unknown field") << QStringList{"@demo.mdb", "-f", "ID,Nope"} << 2 << "\"Nope\"";
    QTest::newRow("no field") << QStringList{"@demo.mdb", "-f", ""} << 2
                              << "You must select at least one field.";
    QTest::newRow("sql with output")
        << QStringList{"@demo.mdb", "--sql", "-o", "x.csv"} << 2 << "--output";
    QTest::newRow("info with search options")
        << QStringList{"@demo.mdb", "--info", "-c", "Up"} << 2 << "--info";
    QTest::newRow("desc without sort") << QStringList{"@demo.mdb", "--desc"} << 2 << "--desc";
    QTest::newRow("unknown encoding")
        << QStringList{"@demo.mdb", "--encoding", "latin1"} << 2 << "\"latin1\"";
    QTest::newRow("no class to include")
        << QStringList{"@empty-lookups.mdb"} << 2 << "You Must Select A Function";
    QTest::newRow("class id that is not a plain name")
        << QStringList{"@bad-names.mdb", "-c", "Bad Class"} << 2 << "\"Bad Class\"";
    // No class is named, yet the default takes in every class, so the unusable name still stops
    // the search.
    QTest::newRow("every class includes one that is not a plain name")
        << QStringList{"@bad-names.mdb"} << 2 << "\"Bad Class\"";
    QTest::newRow("sort statistic that is not a plain name")
        << QStringList{"@bad-names.mdb", "-c", "Good", "-s", "P Value"} << 2 << "\"P Value\"";
    QTest::newRow("criterion statistic that is not a plain name")
        << QStringList{"@bad-names.mdb", "-c", "Good", "-w", "P Value < 1"} << 2 << "\"P Value\"";
    // The order of the criterion's refusals: operator, statistic, plain name, cut-off.
    QTest::newRow("unknown operator before unknown statistic")
        << QStringList{"@demo.mdb", "-w", "Score <> x"} << 2 << "unknown operator \"<>\"";
    // The cut-off x is wrong too. The longer fragment shows that the name was refused first, since
    // the name alone might also appear in a message about the cut-off.
    QTest::newRow("plain name before cut-off")
        << QStringList{"@bad-names.mdb", "-c", "Good", "-w", "P Value < x"} << 2
        << "\"P Value\" cannot be searched";

    QTest::newRow("missing file") << QStringList{"/nonexistent/none.mdb"} << 3 << "none.mdb";
    QTest::newRow("not a database")
        << QStringList{"@not-a-database.mdb"} << 3 << "not-a-database.mdb";
    QTest::newRow("empty file") << QStringList{"@empty-file.mdb", "--sql"} << 3 << "empty-file.mdb";
    QTest::newRow("no project information")
        << QStringList{"@data:empty-project.mdb"} << 3 << "Unable To Find Project Information";
    // --sql runs no search, but it still needs the project information and fails in the same way
    // without it.
    QTest::newRow("no project information, statement only")
        << QStringList{"@data:empty-project.mdb", "--sql"} << 3
        << "Unable To Find Project Information";
    QTest::newRow("no project information, sequence search")
        << QStringList{"@data:empty-project.mdb", "-m", "GeneSymbol=VEGFA"} << 3
        << "Unable To Find Project Information";
    QTest::newRow("statement fails: no Class-Indicator")
        << QStringList{"@missing-table.mdb"} << 3 << "Class-Indicator";
    // Compare "unknown identifier column" above, which ends with 2: this column passes the check
    // of the options and fails only when the statement runs, hence 3.
    QTest::newRow("statement fails: identifier column not in Results")
        << QStringList{"@bad-names.mdb", "-m", "Missing Column=x"} << 3 << "Missing Column";
}

void tst_cli::exitStatus() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // args is a local copy, so each "@" entry can be replaced by its path: "@data:worked.mdb"
    // would be looked up as "data:worked.mdb".
    for (QString& a : args) {
        if (a.startsWith(u'@')) {
            REQUIRE_SHARED(a.mid(1));
            a = Fixture(a.mid(1));
        }
    }
    const Outcome o = RunTool(args);
    QCOMPARE(o.exitCode, exitCode);
    // The two streams exclude each other in this table. A row without a message must print
    // something on standard output and nothing on standard error; a row with one must leave
    // standard output empty, so that a pipe never receives half a result.
    if (message.isEmpty()) {
        QCOMPARE(o.err, QByteArray());
        QVERIFY(!o.out.isEmpty());
    } else {
        QVERIFY2(QString::fromUtf8(o.err).contains(message), o.err.constData());
        QCOMPARE(o.out, QByteArray());
    }
}

void tst_cli::outputFileReplacedOnlyWhenComplete() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("out.csv");
    const QString demo = Fixture("data:worked.mdb");
    // True only if all five bytes were accepted. The QFile is destroyed on return, which flushes
    // and closes it before the tool is started.
    const auto writeOld = [&] {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("old\r\n") == 5;
    };
    const auto contents = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };

    QVERIFY(writeOld());
    Outcome o = RunTool({demo, "-c", "C2", "-o", path});
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.out, QByteArray());
    // A file gets the same bytes as standard output would.
    QCOMPARE(contents(), RunTool({demo, "-c", "C2"}).out);

    // The successful run replaced the file, so the old contents are put back before the runs that
    // must leave them alone.
    QVERIFY(writeOld());
    o = RunTool({demo, "-w", "P < 0", "-o", path});
    QCOMPARE(o.exitCode, 1);
    QCOMPARE(contents(), QByteArray("old\r\n"));

    // The old contents need no rewriting here, because the check just above has shown them to be
    // still in place; the same holds for the run without project information further down.
    o = RunTool({demo, "-w", "P < x", "-o", path});
    QCOMPARE(o.exitCode, 2);
    QCOMPARE(contents(), QByteArray("old\r\n"));

    // Standard output that cannot take the rows: a file past the process's size limit.
    {
        QProcess limited;
        limited.setStandardOutputFile(dir.filePath("limited.csv"));
        // The modifier runs in the child between fork and exec, so the limit does not touch the
        // test process. SIGXFSZ has to be ignored, which lasts across exec: by default it would
        // kill the tool at the limit, whereas now the write fails with an error the tool can
        // report.
        limited.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are both one byte, so writing the rows to limited.csv cannot
            // succeed.
            const rlimit one{1, 1};
            ::setrlimit(RLIMIT_FSIZE, &one);
        });
        limited.start(QStringLiteral(KESTRIX_BIN_DIR "/kestrix-search"), {demo});
        QVERIFY(limited.waitForFinished(60000));
        QCOMPARE(limited.exitCode(), 3);
        QVERIFY(limited.readAllStandardError().contains("standard output"));
    }

    // A project without its information stops before any row is read.
    o = RunTool({Fixture("data:empty-project.mdb"), "-o", path});
    QCOMPARE(o.exitCode, 3);
    QCOMPARE(o.err, QByteArray("kestrix-search: Unable To Find Project Information\n"));
    QCOMPARE(contents(), QByteArray("old\r\n"));

    o = RunTool({demo, "-o", dir.filePath("no/such/folder/out.csv")});
    QCOMPARE(o.exitCode, 3);
    QVERIFY2(o.err.contains("no/such/folder/out.csv"), o.err.constData());
    // The missing folders are not created on the way to the failure; not even the first one, "no",
    // may exist.
    QVERIFY(!QFileInfo::exists(dir.filePath("no")));
}

void tst_cli::utf8Encoding_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("fallback");  // the default encoding gives way to UTF-8
    QTest::newRow("needs the UTF-8 fallback") << QStringList{Fixture("unicode.mdb")} << true;
    // The same database as the row above. Limiting the rows and the fields leaves out what
    // Windows-1252 cannot hold, while the euro sign, ü, ö, ß and µ all have a place in it.
    QTest::newRow("fits Windows-1252")
        << QStringList{Fixture("unicode.mdb"), "-m", "Gene Symbol=€URO1", "-m",
                       "Gene Symbol=Müller",   "-f", "ID,Größe (µm),Name"}
        << false;
    QTest::newRow("ASCII only") << QStringList{Fixture("edge.mdb")} << false;
}

// The default encoding writes Windows-1252 where it can and UTF-8 with a byte-order mark where
// it cannot, and says so on standard error; asked for UTF-8, it says nothing.
void tst_cli::utf8Encoding() {
    QFETCH(QStringList, args);
    QFETCH(bool, fallback);
    REQUIRE_SHARED(args.first());
    const Outcome ansi = RunTool(args);
    const Outcome utf8 = RunTool(args + QStringList{"--encoding", "utf-8"});
    QCOMPARE(ansi.exitCode, 0);
    QCOMPARE(utf8.exitCode, 0);
    QCOMPARE(ansi.out.startsWith(kBom), fallback);
    // The note goes with the fallback and with nothing else, and its wording is compared in full.
    QCOMPARE(ansi.err, fallback ? kUtf8Note : QByteArray());
    QCOMPARE(utf8.err, QByteArray());
    // Both runs must hold the same text. After a fallback only the three bytes of the mark differ,
    // as --encoding utf-8 writes none; otherwise the Windows-1252 output is converted first, which
    // leaves plain ASCII unchanged.
    QCOMPARE(utf8.out, ansi.out.startsWith(kBom) ? ansi.out.mid(3) : Cp1252ToUtf8(ansi.out));

    // The same into a file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("out.csv");
    const Outcome file = RunTool(args + QStringList{"-o", path});
    QCOMPARE(file.exitCode, 0);
    // The note appears on standard error even though the rows go to a file.
    QCOMPARE(file.err, ansi.err);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), ansi.out);
}

void tst_cli::info() {
    REQUIRE_SHARED("edge.mdb");
    const Outcome o = RunTool({Fixture("edge.mdb"), "--info"});
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.err, QByteArray());
    const QString text = QString::fromUtf8(o.out);
    // Doubled blanks inside the values are expected to be printed as stored. Each fragment ends
    // with its line break, so extra text after a value fails, but the order of the lines is not
    // checked.
    for (const char* line : {"Project: Edge  Case   Project\n",
                             "Investigators: Ann Lee,  Bo Chen\n", "Bioinformaticians: Cy  Dunn\n",
                             "Technology: Two-colour  array\n", "Report: Report  One\n",
                             "  ClsB\tClass B\n", "  Score\tScore (signed)\n", "  Probe ID\n"}) {
        QVERIFY2(text.contains(QString::fromUtf8(line)), line);
    }

    // Where a search ends with 3, --info reports the missing project information on standard
    // error, ends with 0 and still lists the classes.
    const Outcome empty = RunTool({Fixture("empty-project.mdb"), "--info"});
    QCOMPARE(empty.exitCode, 0);
    QVERIFY(empty.err.contains("Unable To Find Project Information"));
    QVERIFY(empty.out.contains("  Up\t"));
}

// As many criteria as anyone adds run, with the rows of one, and --sql prints them as one flat
// chain, the statement the search window builds.
void tst_cli::manyCriteriaRun() {
    const QString db = Fixture("data:worked.mdb");
    const Outcome one = RunTool({db, "-c", "C1", "-w", "P >= 0"});
    QCOMPARE(one.exitCode, 0);
    for (const int count : {32, 33, 40}) {
        QStringList args{db, "-c", "C1", "-c", "C3"};
        QByteArray statement(
            "select Results.* from  Results inner join [Class-Indicator] on Results.ID = "
            "[Class-Indicator].ID  where ([Class-Indicator].C1 = 1  or [Class-Indicator].C3 = 1 )");
        for (int i = 0; i < count; ++i) {
            // Even turns add P >= -1 and odd ones P >= 0, so 32 criteria are 16 of each. Together
            // they mean P >= 0, which is why the rows can be compared with those of that single
            // criterion below.
            args << "-w" << QStringLiteral("P >= %1").arg(i % 2 ? "0" : "-1");
            // Each piece ends with a blank and none begins with one, so the first "And" follows
            // the parenthesis directly and "Order By" can be appended as it is.
            statement += i % 2 ? "And P >= 0 " : "And P >= -1 ";
        }
        const Outcome sql = RunTool(args + QStringList{"--sql", "-s", "P"});
        QCOMPARE(sql.exitCode, 0);
        QCOMPARE(sql.out, statement + "Order By P ASC \n");
        const Outcome rows = RunTool(args + QStringList{"-s", "P"});
        QVERIFY2(rows.exitCode == 0, rows.err.constData());
        QCOMPARE(rows.out, RunTool({db, "-c", "C1", "-c", "C3", "-w", "P >= 0", "-s", "P"}).out);
    }
    QStringList args{db, "-c", "C1"};
    // 1200 copies of the criterion used for the first run narrow nothing further, so the output
    // must equal that of one. This checks that the length of the chain alone does not make the
    // search fail.
    for (int i = 0; i < 1200; ++i) {
        args << "-w"
             << "P >= 0";
    }
    const Outcome many = RunTool(args);
    QVERIFY2(many.exitCode == 0, many.err.constData());
    QCOMPARE(many.out, one.out);
}

QTEST_MAIN(tst_cli)
#include "tst_cli.moc"
