// kestrix-search beside the tools around it: standard CSV and tab-separated output, every row,
// - for standard input and output (kestrix-pack's too), write failures of what it prints, and
// a quiet figure.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "SearchTool.h"

namespace {

// Found from the folder of the built binaries, so the tests do not depend on the folder they are
// started in. It is an absolute path only if KESTRIX_BIN_DIR is one, which the runs with a working
// directory of their own rely on.
const QString kDemo = QStringLiteral(KESTRIX_BIN_DIR "/../examples/demo.mdb");

QString Binary(const QString& program) {
    return QStringLiteral(KESTRIX_BIN_DIR "/") + program;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // The marker keeps a file that is missing or cannot be opened from passing for an empty one in
    // a comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A run in `folder` with standard input from `input` (a file; none when empty), and the
// environment without `unset`.
Outcome RunIn(const QString& folder, const QStringList& args, const QString& input = QString(),
              const QString& unset = QString(), const QString& program = "kestrix-search") {
    QProcess p;
    // Relative names in the arguments, such as out.csv, are resolved here, so a test finds its
    // output in its own temporary folder.
    p.setWorkingDirectory(folder);
    if (!input.isEmpty()) {
        p.setStandardInputFile(input);
    }
    // Starts from the full environment of the test, so that `unset` is the only difference from an
    // ordinary run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!unset.isEmpty()) {
        env.remove(unset);
    }
    p.setProcessEnvironment(env);
    p.start(Binary(program), args);
    Outcome o;
    // Covers a program that cannot start, one that runs longer than 60 seconds and one that
    // crashes. The exit code is left as Outcome sets it, and the reason goes into `err`, where the
    // tests' checks bring it out.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        o.err = "did not finish normally";
        return o;
    }
    o.exitCode = p.exitCode();
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

// A run whose standard output is a pipe that nobody reads any more, with SIGPIPE ignored:
// each write fails with EPIPE.
Outcome RunIntoClosedPipe(const QString& program, const QStringList& args) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    ::close(fds[0]);
    // The read end is already closed before the program starts, so its very first write fails and
    // the result does not depend on timing.
    const int writeEnd = fds[1];
    QProcess p;
    // Runs in the child between fork and exec, after QProcess has set up its channels, so dup2
    // replaces the standard output that QProcess had connected. An ignored signal stays ignored
    // across exec. Only async-signal-safe calls belong in here.
    p.setChildProcessModifier([writeEnd] {
        ::signal(SIGPIPE, SIG_IGN);
        ::dup2(writeEnd, STDOUT_FILENO);
    });
    p.start(Binary(program), args);
    const bool finished = p.waitForFinished(60000);
    ::close(writeEnd);
    // `out` is never filled: what the program prints goes to the broken pipe and not to QProcess.
    Outcome o;
    if (!finished || p.exitStatus() != QProcess::NormalExit) {
        o.err = "did not finish normally";
        return o;
    }
    o.exitCode = p.exitCode();
    o.err = p.readAllStandardError();
    return o;
}

}  // namespace

// The tests share one scheme of exit codes: 0 for success, 2 for arguments that are refused, 3 for
// input that cannot be read or output that cannot be written.
class tst_SearchOutputs : public QObject {
    Q_OBJECT

private slots:
    void styles_data();
    void styles();
    void utf8ByDefaultForAnalysisTools();
    void styleRefusals_data();
    void styleRefusals();
    void allRows();
    void standardOutputByDash();
    void databaseFromStandardInput_data();
    void databaseFromStandardInput();
    void notAJetFileOnStandardInput();
    void databaseFromFifo();
    void matchFileFromStandardInput();
    void standardInputReadOnce();
    void packStandardInput_data();
    void packStandardInput();
    void writeFailureOfPrintedText_data();
    void writeFailureOfPrintedText();
    void figureWithoutRuntimeFolder();
};

void tst_SearchOutputs::styles_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output");  // -o name; empty for standard output
    QTest::addColumn<QByteArray>("start");

    // Shared by the rows below; `search + ...` builds a new list each time and leaves this one as
    // it is.
    const QStringList search{"-c", "HypoxiaUp", "-f", "GeneSymbol,FoldChange"};
    // In this style a comma follows each field, the last one included, and lines end in CRLF.
    QTest::newRow("the results window's CSV by default")
        << search << QString()
        << QByteArray("\"GeneSymbol\",\"FoldChange\",\r\n\"VEGFA\",\"3.504\",\r\n");
    QTest::newRow("--csv export") << search + QStringList{"--csv", "export"} << "out.csv"
                                  << QByteArray("\"GeneSymbol\",\"FoldChange\",\r\n\"VEGFA\"");
    // The standard style keeps the quotes and the CRLF but has no comma after the last field, so a
    // reader sees two columns and not a third, empty one.
    QTest::newRow("--csv standard")
        << search + QStringList{"--csv", "standard"} << QString()
        << QByteArray("\"GeneSymbol\",\"FoldChange\"\r\n\"VEGFA\",\"3.504\"\r\n\"SLC2A1\"");
    // Tab-separated text has neither quotes nor a trailing separator, and its lines end in a bare
    // LF.
    QTest::newRow("--format tsv") << search + QStringList{"--format", "tsv"} << QString()
                                  << QByteArray("GeneSymbol\tFoldChange\nVEGFA\t3.504\nSLC2A1\t");
    // With no --format the name decides, whatever the case of its ending: out.TSV is taken as
    // tab-separated.
    QTest::newRow("-o FILE.tsv") << search << "out.TSV"
                                 << QByteArray("GeneSymbol\tFoldChange\nVEGFA\t3.504\n");
    // A format that is given outright wins over the ending of the file name.
    QTest::newRow("--format csv over -o FILE.tsv")
        << search + QStringList{"--format", "csv"} << "out.tsv"
        << QByteArray("\"GeneSymbol\",\"FoldChange\",\r\n");
}

void tst_SearchOutputs::styles() {
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(QByteArray, start);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!output.isEmpty()) {
        args << "-o" << output;
    }
    const Outcome o = RunIn(dir.path(), args << kDemo);
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.err, QByteArray());
    // Without an output name the rows are on standard output; with one they are in the test's
    // folder, because the name is relative to the working directory of the run.
    const QByteArray bytes = output.isEmpty() ? o.out : ReadAll(dir.filePath(output));
    QVERIFY2(bytes.startsWith(start), bytes.left(200).constData());
    // 260 rows of HypoxiaUp after the header, one line each.
    const QByteArray end = start.contains('\t') ? "\n" : "\r\n";
    // 260 rows and the header make 261 line ends. Which line end is counted follows from `start`:
    // a tab in it means tab-separated text.
    QCOMPARE(bytes.count(end), 261);
}

// pandas and R read UTF-8 by default: so are the standard CSV and the tab-separated text, unless
// --encoding asks for the results window's encoding.
void tst_SearchOutputs::utf8ByDefaultForAnalysisTools() {
    REQUIRE_SHARED("unicode.mdb");
    // The search matches Müller in Gene Symbol, and its ü exists in Windows-1252, so the default
    // export has no reason to fall back to UTF-8. -f names Gene Symbol last, yet the checks below
    // find it as the second cell: the table's order holds.
    const QStringList fits{Fixture("unicode.mdb"), "-m", "Gene Symbol=Müller", "-f",
                           "ID,Name,Gene Symbol"};
    const Outcome exported = RunTool(fits);
    const Outcome standard = RunTool(fits + QStringList{"--csv", "standard"});
    const Outcome tsv = RunTool(fits + QStringList{"--format", "tsv"});
    const Outcome tsvAnsi =
        RunTool(fits + QStringList{"--format", "tsv", "--encoding", "windows-1252"});
    for (const Outcome* o : {&exported, &standard, &tsv, &tsvAnsi}) {
        QCOMPARE(o->exitCode, 0);
        QCOMPARE(o->err, QByteArray());
    }
    // ü is the single byte FC in Windows-1252 and the pair C3 BC in UTF-8. The escapes work
    // because "l" is no hexadecimal digit; a letter from a to f in its place would be read as part
    // of the escape.
    QVERIFY2(exported.out.contains("M\xFCller"), exported.out.constData());
    QVERIFY2(standard.out.contains("\"4\",\"M\xC3\xBCller\",\"Latin-1"), standard.out.constData());
    // Unlike the results window's fallback to UTF-8, the standard CSV carries no byte-order mark.
    QVERIFY2(!standard.out.startsWith("\xEF\xBB\xBF"), standard.out.constData());
    QVERIFY2(tsv.out.contains("\n4\tM\xC3\xBCller\tLatin-1"), tsv.out.constData());
    QVERIFY2(tsvAnsi.out.contains("\n4\tM\xFCller\tLatin-1"), tsvAnsi.out.constData());
}

void tst_SearchOutputs::styleRefusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("unknown style")
        << QStringList{"--csv", "excel"} << QByteArray("--csv \"excel\" is not known");
    QTest::newRow("style of a tsv")
        << QStringList{"--format", "tsv", "--csv", "standard"} << QByteArray("--csv is for CSV");
    // No --format is given here: the workbook is recognised by the name after -o, and --csv is
    // refused all the same.
    QTest::newRow("style of a workbook")
        << QStringList{"-o", "x.xlsx", "--csv", "standard"} << QByteArray("--csv is for CSV");
    QTest::newRow("unknown format")
        << QStringList{"--format", "ods"} << QByteArray("use csv, tsv or xlsx");
    QTest::newRow("all rows of a class")
        << QStringList{"--all-rows", "-c", "HypoxiaUp"} << QByteArray("--all-rows takes every row");
    QTest::newRow("all rows of a sequence search")
        << QStringList{"--all-rows", "-m", "GeneSymbol=VEGFA"} << QByteArray("takes no --all-rows");
}

void tst_SearchOutputs::styleRefusals() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Outcome o = RunIn(dir.path(), args << kDemo);
    QCOMPARE(o.exitCode, 2);
    QVERIFY2(o.err.contains(message), o.err.constData());
    // The folder was empty before the run, so this shows that a refusal leaves no output file
    // behind, not even x.xlsx.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// Every row of Results, in a class or not, with the usual criteria and sort: a ranked list.
void tst_SearchOutputs::allRows() {
    const Outcome all = RunTool({"--all-rows", "-f", "GeneSymbol,TStat", "-s", "TStat", "--desc",
                                 "--format", "tsv", kDemo});
    QCOMPARE(all.exitCode, 0);
    QList<QByteArray> lines = all.out.split('\n');
    QCOMPARE(lines.takeFirst(), QByteArray("GeneSymbol\tTStat"));
    // The text ends in a line feed, so split gives an empty last piece. It is removed here, or it
    // would count as a row.
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), 3200);  // every row of the demo; its classes hold 518
    // Infinity lets the first row pass whatever its value is. After that no value may be larger
    // than the one before, and equal ones are allowed. An empty cell fails through `ok`.
    double previous = qInf();
    for (const QByteArray& line : std::as_const(lines)) {
        bool ok = false;
        const double t = line.mid(line.indexOf('\t') + 1).toDouble(&ok);
        QVERIFY2(ok && t <= previous, line.constData());
        previous = t;
    }
    const Outcome classes = RunTool({kDemo});
    // 518 rows and the header. Without --all-rows only rows that belong to a class are exported.
    QCOMPARE(classes.out.count("\r\n"), 519);

    const Outcome sql = RunTool({"--all-rows", "--sql", "-w", "FDR < 0.05", "-w",
                                 "ABS(FoldChange) >= 1.5", "-s", "FDR", kDemo});
    // Compared to the letter, including the double blanks and the blank before the line feed.
    // There is no join with the classes, and the two criteria are linked by "And" in the order
    // they were given.
    QCOMPARE(sql.out, QByteArray("select Results.* from  Results  where FDR < 0.05 And "
                                 "ABS(FoldChange) >= 1.5 Order By FDR ASC \n"));
    const Outcome filtered = RunTool({"--all-rows", "-w", "FDR < 0.05", kDemo});
    QCOMPARE(filtered.exitCode, 0);
    // The limits take the header into account: more than 1 line end means at least one row, and
    // fewer than 3201 means that the criterion removed at least one of the 3200.
    QVERIFY(filtered.out.count("\r\n") > 1);
    QVERIFY(filtered.out.count("\r\n") < 3201);
}

// -o - is standard output: no file named "-".
void tst_SearchOutputs::standardOutputByDash() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList search{"-c", "HypoxiaUp", kDemo};
    const Outcome dash = RunIn(dir.path(), QStringList{"-o", "-"} + search);
    const Outcome plain = RunIn(dir.path(), search);
    QCOMPARE(dash.exitCode, 0);
    QCOMPARE(dash.out, plain.out);
    // The folder started empty, so a file literally named "-" would be found here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// The reader needs random access: a database on standard input (-, /dev/stdin) is copied into
// a private temporary file first, which is gone afterwards.
void tst_SearchOutputs::databaseFromStandardInput_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("-") << "-";
    QTest::newRow("/dev/stdin") << "/dev/stdin";
}

void tst_SearchOutputs::databaseFromStandardInput() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    // A second folder that serves as TMPDIR, so the temporary copy is made where the test can look
    // for leftovers. RunIn can only remove a variable and not set one, hence the separate
    // QProcess.
    QTemporaryDir scratch;
    QVERIFY(dir.isValid() && scratch.isValid());
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setStandardInputFile(kDemo);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", scratch.path());
    p.setProcessEnvironment(env);
    p.start(Binary("kestrix-search"), {"-c", "HypoxiaUp", "-o", "rows.csv", name});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardError(), QByteArray());
    // Reading through the copy must not change a byte of the rows compared with opening the same
    // database by its path.
    QCOMPARE(ReadAll(dir.filePath("rows.csv")), RunTool({"-c", "HypoxiaUp", kDemo}).out);
    // Hidden entries are listed too, so a leftover whose name starts with a dot would not go
    // unnoticed.
    QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());

    // The same input once more for a run that prints instead of exporting.
    const Outcome info = RunIn(dir.path(), {"--info", name}, kDemo);
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.out.startsWith("Project: Hypoxia response"), info.out.constData());
}

void tst_SearchOutputs::notAJetFileOnStandardInput() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString text = dir.filePath("text.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a database\n") > 0);
    file.close();
    const Outcome o = RunIn(dir.path(), {"--info", "-"}, text);
    QCOMPARE(o.exitCode, 3);
    QVERIFY2(o.err.contains("\"standard input\" is not a Jet database"), o.err.constData());
    // The user never gave a name of this form, so the message must not show one. The hyphen at the
    // end keeps the check from matching the "kestrix-search: " that begins the tool's messages.
    QVERIFY2(!o.err.contains("kestrix-search-"), o.err.constData());
}

// A FIFO is read once, into the private copy, as standard input is.
void tst_SearchOutputs::databaseFromFifo() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("project.mdb");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QProcess writer;
    // Opening a FIFO to write blocks until a reader opens it, so the writer has to run beside the
    // tool and is only waited for afterwards. The second "sh" becomes $0, and the paths arrive as
    // $1 and $2, which spares them any quoting inside the script.
    writer.start(QStringLiteral("sh"), {"-c", "cat \"$1\" > \"$2\"", "sh", kDemo, fifo});
    // cat writes the database once and ends, so a tool that opened the FIFO a second time would
    // wait without end and run into RunIn's time limit.
    const Outcome o = RunIn(dir.path(), {"--sql", "-c", "HypoxiaUp", fifo});
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.out.startsWith("select Results.* from  Results inner join"), o.out.constData());
}

void tst_SearchOutputs::matchFileFromStandardInput() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath("ids.txt");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("VEGFA\nEPO\n") > 0);
    file.close();
    const QStringList search{"-f", "GeneSymbol,FoldChange", kDemo};
    const Outcome fromStdin =
        RunIn(dir.path(), QStringList{"--match-file", "GeneSymbol=-"} + search, list);
    const Outcome fromFile =
        RunIn(dir.path(), QStringList{"--match-file", "GeneSymbol=" + list} + search);
    QCOMPARE(fromStdin.exitCode, 0);
    QCOMPARE(fromStdin.out, fromFile.out);
    QVERIFY(fromStdin.out.startsWith("\"GeneSymbol\",\"FoldChange\",\r\n\"VEGFA\","));
    // Messages name the source of the list, which is a path in one run and - in the other. Once
    // the path is replaced, both texts must be equal.
    QCOMPARE(fromStdin.err, QByteArray(fromFile.err).replace(list.toUtf8(), "-"));
    // EPO is reported on a line of its own while the exit code stays 0: a value without a match is
    // a notice and not a failure.
    QVERIFY2(fromStdin.err.contains("\nEPO\n"), fromStdin.err.constData());
}

void tst_SearchOutputs::standardInputReadOnce() {
    // The list and the database both ask for standard input, which cannot serve two readers, so
    // the arguments are refused.
    const Outcome o = RunTool({"--match-file", "GeneSymbol=-", "-"});
    QCOMPARE(o.exitCode, 2);
    QVERIFY2(o.err.contains("Standard input (-) is read once"), o.err.constData());
}

// kestrix-pack reads a table from standard input (NAME=-); its database is never -.
void tst_SearchOutputs::packStandardInput_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a table from standard input")
        << QStringList{"out.mdb", "T=-"} << 0 << QByteArray();
    QTest::newRow("no table name")
        << QStringList{"out.mdb", "-"} << 2 << QByteArray("needs a table name: NAME=-");
    // The message names the second use, B=-, since the first one is allowed.
    QTest::newRow("read once") << QStringList{"out.mdb", "A=-", "B=-"} << 2
                               << QByteArray("B=-: standard input is read once");
    QTest::newRow("database to standard output")
        << QStringList{"-", "T=-"} << 2 << QByteArray("- as OUT.mdb: a database is written");
}

void tst_SearchOutputs::packStandardInput() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csv = dir.filePath("in.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Symbol,Fold\nVEGFA,2.5\nADM,-1\n") > 0);
    file.close();
    const Outcome o = RunIn(dir.path(), args, csv, QString(), "kestrix-pack");
    QCOMPARE(o.exitCode, status);
    QVERIFY2(o.err.contains(message), o.err.constData());
    // In no row may - be taken for a file name, neither for the table nor for the database.
    QCOMPARE(QFile::exists(dir.filePath("-")), false);
    if (status == 0) {
        QProcess dump;
        // Reads the new database back with a separate program, mdb-export, rather than with the
        // project's own reader. It quotes text and leaves numbers bare, so 2.5 and -1 without
        // quotes show that Fold was stored as a numeric column.
        dump.start(QStringLiteral("mdb-export"), {dir.filePath("out.mdb"), QStringLiteral("T")});
        QVERIFY(dump.waitForFinished(30000));
        QCOMPARE(dump.readAllStandardOutput(),
                 QByteArray("Symbol,Fold\n\"VEGFA\",2.5\n\"ADM\",-1\n"));
    }
}

// What is printed rather than exported must reach standard output too: a pipe whose reader
// left (EPIPE, SIGPIPE ignored) is a failure with a message.
void tst_SearchOutputs::writeFailureOfPrintedText_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::newRow("--info") << "kestrix-search" << QStringList{"--info", kDemo} << 3;
    QTest::newRow("--sql") << "kestrix-search" << QStringList{"--sql", kDemo} << 3;
    QTest::newRow("--help") << "kestrix-search" << QStringList{"--help"} << 3;
    QTest::newRow("--version") << "kestrix-search" << QStringList{"--version"} << 3;
    // Exported rows go through the same check as the printed texts, so a broken pipe ends in code
    // 3 for both.
    QTest::newRow("rows") << "kestrix-search" << QStringList{kDemo} << 3;
    QTest::newRow("pack --help") << "kestrix-pack" << QStringList{"--help"} << 3;
    QTest::newRow("pack --version") << "kestrix-pack" << QStringList{"--version"} << 3;
}

void tst_SearchOutputs::writeFailureOfPrintedText() {
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    const Outcome o = RunIntoClosedPipe(program, args);
    // QTEST compares with the column "status" of the current row directly, which is why that
    // column is not fetched above.
    QTEST(o.exitCode, "status");
    QVERIFY2(o.err.contains("could not be written") && o.err.contains("Broken pipe"),
             o.err.constData());
}

// Qt wants a runtime folder for a figure; none is set here, and nothing is said about it.
void tst_SearchOutputs::figureWithoutRuntimeFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Outcome o =
        RunIn(dir.path(), {"-c", "HypoxiaUp", "--plot", "volcano", "-o", "v.svg", kDemo}, QString(),
              "XDG_RUNTIME_DIR");
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.err, QByteArray());
    QVERIFY(ReadAll(dir.filePath("v.svg")).contains("<svg"));
}

// These tests only start other programs and read their output, so an application without a GUI is
// enough and no display is needed.
QTEST_GUILESS_MAIN(tst_SearchOutputs)
#include "tst_SearchOutputs.moc"
