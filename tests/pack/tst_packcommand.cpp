/*
 * Starts the kestrix-pack binary as a child process in a fresh temporary folder and checks its
 * exit status, its two output streams and the files it leaves. A typical test writes its inputs,
 * runs the program, compares the message and status, then asks for leftover file names; successful
 * output is mostly read back through Recordset. Slots ending in _data fill a table, and Qt Test
 * calls the slot of the same name once per row. The tests share no state, so their order is free.
 * Expected statuses are 0 for success, 2 for refused arguments, input or output, and 3 when a file
 * cannot be opened, made or written.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "db/Recordset.h"

// The command as people run it: arguments, exit status, messages, and what it leaves on disk.
class TestPackCommand : public QObject {
    Q_OBJECT

    struct Result {
        // Stays -1 for a run that ended by a signal, which matches none of the statuses 0, 2 and 3
        // the tests expect.
        int status = -1;
        QString err;
        QString out;
    };

    // KESTRIX_BIN_DIR has to be a string literal, because it is joined to the name at compile
    // time. An absolute path is needed, as the child gets another working directory.
    static QString binary() { return QStringLiteral(KESTRIX_BIN_DIR "/kestrix-pack"); }

    // Passes the arguments straight to the program, with no shell to expand or split them. Tests
    // that need a pipe, another environment or a resource limit set up their own QProcess instead.
    static Result run(const QStringList& args, const QString& cwd) {
        QProcess p;
        p.setWorkingDirectory(cwd);
        p.start(binary(), args);
        // False also means that the program failed to start, not just that 60 seconds passed.
        // qFatal ends the whole test program; QVERIFY cannot stand here, since it expands to a
        // bare return and this function returns a value.
        if (!p.waitForFinished(60000)) {
            qFatal("kestrix-pack did not finish");
        }
        // The exit code means something only after a normal exit. The order must follow the fields
        // of Result, standard error before standard output: both are QString, so a swap would
        // still compile.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError()),
                QString::fromUtf8(p.readAllStandardOutput())};
    }

    // Column 0 of every row of `table`, as the program's Recordset reads it.
    static QStringList firstColumn(const QString& mdb, const QString& table) {
        // Reading through the program's own classes shows that the packed file opens and gives
        // back its rows. The table name goes between brackets unescaped, so it must not hold a
        // closing bracket.
        kestrix::Recordset rs;
        rs.Open("SELECT * FROM [" + table + "]", kestrix::connectionStringFor(mdb));
        QStringList values;
        // An empty table skips the move and the loop, and the result is an empty list.
        if (rs.RecordCount() > 0) {
            rs.MoveFirst();
        }
        // The loop is bounded by the count, not by an end-of-data test. Values are compared as
        // text, so a packed number 1 is expected as "1".
        for (qsizetype i = 0; i < rs.RecordCount(); ++i, rs.MoveNext()) {
            values << rs.fieldValue(0).text();
        }
        return values;
    }

    // A failed check here marks the test as failed but returns only from this helper, so the
    // calling test goes on. Bytes are written without newline translation, and the file is closed
    // on return, before the program is started on it.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // Names in the folder other than the inputs the test wrote.
    static QStringList leftovers(const QString& dir, const QStringList& inputs) {
        // Hidden files are listed because a temporary file may have a name that starts with a dot.
        // Subfolders are neither listed nor searched, so a test with a second folder calls this
        // once more for it.
        QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& i : inputs) {
            // Naming a file that does not exist does no harm, which lets tests with several rows
            // pass one list for them all.
            names.removeAll(i);
        }
        return names;
    }

private slots:
    // When this slot fails, Qt Test skips the other tests, so a missing binary is reported once,
    // with its path.
    void initTestCase() { QVERIFY2(QFileInfo::exists(binary()), qPrintable(binary())); }

    // Rows give the file contents, the arguments, the exit status and a part of the expected
    // message. Checks on values and sizes mostly sit one step past a limit, so a limit moved by
    // one shows up.
    void failures_data() {
        QTest::addColumn<QByteArray>("csv");  // written as t.csv
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // With no NAME= before it, t.csv becomes the table t. That is why the --type rows speak of
        // t.a.
        const QStringList plain{"out.mdb", "t.csv"};
        auto typed = [](const QString& t) { return QStringList{"--type", t, "out.mdb", "t.csv"}; };
        QTest::newRow("unterminated quote") << QByteArray("a\n1\n\"open\n") << plain << 2
                                            << "t.csv: line 3: unterminated quoted field";
        QTest::newRow("too many fields") << QByteArray("a,b\n1,2\n1,2,3\n") << plain << 2
                                         << "t.csv: line 3: 3 fields, but the header has 2";
        QTest::newRow("too few fields") << QByteArray("a,b\n1\n") << plain << 2
                                        << "t.csv: line 2: 1 fields, but the header has 2";
        // 0xC0 cannot start a valid UTF-8 sequence: it would encode an ASCII character in two
        // bytes.
        QTest::newRow("invalid utf-8")
            << QByteArray("a\nx\n\xC0\xAF\n") << plain << 2 << "t.csv: line 3: invalid UTF-8";
        QTest::newRow("empty file")
            << QByteArray() << plain << 2 << "t.csv: line 1: the file is empty";
        QTest::newRow("empty column name") << QByteArray("a,,c\n") << plain << 2
                                           << "t.csv: line 1: column 2 \"\": the name is empty";
        QTest::newRow("duplicate column ignoring case")
            << QByteArray("ID,Name,id\n") << plain << 2
            << "t.csv: line 1: column 3 \"id\" repeats the column \"ID\"";
        // 65 characters, one more than the limit.
        QTest::newRow("name over 64 characters") << QByteArray(65, 'n') + "\n"
                                                 << plain << 2 << "longer than 64 characters";
        // A '.' becomes '_', which may give the name of another column.
        QTest::newRow("name with a dot that becomes another column's")
            << QByteArray("a.b,A_b\n") << plain << 2
            << "t.csv: line 1: column 1 \"a.b\" and column 2 \"A_b\" would both be named \"A_b\"";
        QTest::newRow("name with !") << QByteArray("a!\n") << plain << 2 << "the character !";
        QTest::newRow("name with `") << QByteArray("a`\n") << plain << 2 << "the character `";
        QTest::newRow("name with [") << QByteArray("[a\n") << plain << 2 << "the character [";
        QTest::newRow("name with ]") << QByteArray("a]\n") << plain << 2 << "the character ]";
        QTest::newRow("name starting with a blank")
            << QByteArray(" a\n") << plain << 2 << "column 1 \" a\": the name starts with a blank";
        // Builds c0 to c255, 256 names. They all differ, so the check for repeated columns cannot
        // be the one that fails.
        QByteArray wide = "c0";
        for (int i = 1; i < 256; ++i) {
            wide += ",c" + QByteArray::number(i);
        }
        QTest::newRow("256 columns") << wide + "\n"
                                     << plain << 2
                                     << "t.csv: line 1: more than 255 fields; a table can have at "
                                        "most 255 columns";
        // The reader stops at the 256th field instead of holding the whole line.
        QTest::newRow("a line of a million fields")
            << "a\n1\n" + QByteArray(1000000, ',') + "\n"
            << plain << 2 << "t.csv: line 3: more than 255 fields";
        QTest::newRow("Byte out of range")
            << QByteArray("a\n1\n256\n") << typed("t.a=Byte") << 2
            << "t.csv: line 3: column 1 \"a\" (Byte): \"256\" is not a whole number from 0 to 255";
        QTest::newRow("Integer out of range")
            << QByteArray("a\n40000\n") << typed("t.a=Integer") << 2
            << "line 2: column 1 \"a\" (Integer): \"40000\" is not a whole number from -32768 to "
               "32767";
        // 2147483648 is 2 to the power of 31, one more than a signed 32-bit number can hold.
        QTest::newRow("Long out of range") << QByteArray("a\n2147483648\n") << typed("t.a=Long")
                                           << 2 << "line 2: column 1 \"a\" (Long)";
        QTest::newRow("Boolean word")
            << QByteArray("a\nyes\n") << typed("t.a=Boolean") << 2 << "\"yes\" is not a Boolean";
        QTest::newRow("DateTime impossible day")
            << QByteArray("a,b\nx,2003-02-28\ny,2003-02-30\n") << typed("t.b=DateTime") << 2
            << "t.csv: line 3: column 2 \"b\" (DateTime): \"2003-02-30\" is not an ISO 8601 date";
        // The fifth decimal place is an error; the value is not rounded to 1.0000.
        QTest::newRow("Currency five places") << QByteArray("a\n1.00001\n") << typed("t.a=Currency")
                                              << 2 << "at most 4 decimal places";
        QTest::newRow("Single overflow")
            << QByteArray("a\n1e39\n") << typed("t.a=Single") << 2 << "within the range of Single";
        // The largest Single is about 3.40282347E38, and values up to about 3.40282357E38 would
        // still round down to it. 3.4028236E38 lies just past that point, so it overflows, unlike
        // 1e39 above, which is far outside.
        QTest::newRow("Single just beyond its largest")
            << QByteArray("a\n3.4028236E38\n") << typed("t.a=Single") << 2
            << "\"3.4028236E38\" is not a number within the range of Single";
        QTest::newRow("text starting with U+FEFF that holds U+4E00")
            << QByteArray("a\nx\n\xEF\xBB\xBFy\xE4\xB8\x80\n") << plain << 2
            << "t.csv: line 3: column 1 \"a\" (Text): a text that starts with U+FEFF and holds";
        // The file's own byte-order mark is skipped; a second one would start the name.
        QTest::newRow("column name starting with U+FEFF") << QByteArray(
                                                                 "\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                 "a\n")
                                                          << plain << 2
                                                          << "line 1: column 1 \"\xEF\xBB\xBF"
                                                             "a\": the name starts with U+FEFF";
        // T=. asks for a table T from the path ".", which is the test's temporary folder itself.
        QTest::newRow("folder as input") << QByteArray("a\n") << QStringList{"out.mdb", "T=."} << 2
                                         << ". is a folder, not a CSV file";
        QTest::newRow("Double given text")
            << QByteArray("a\nabc\n") << typed("t.a=Double") << 2 << "\"abc\" is not a number";
        // The limit counts characters: 256 is one too many for a Text column.
        QTest::newRow("Text over 255 characters")
            << QByteArray("a\n") + QByteArray(256, 'x') + "\n"
            << typed("t.a=Text") << 2
            << "line 2: column 1 \"a\" (Text): text of 256 characters is longer than Text's 255";
        // The field is a pair of quotes with nothing between them. In a Long column this is an
        // error, not a zero.
        QTest::newRow("empty text in a number column")
            << QByteArray("a\n\"\"\n") << typed("t.a=Long") << 2 << "\"\" is not a whole number";
        QTest::newRow("unknown type") << QByteArray("a\n1\n") << typed("t.a=Decimal") << 2
                                      << "--type t.a=Decimal: unknown type \"Decimal\"";
        QTest::newRow("type for a missing column") << QByteArray("a\n1\n") << typed("t.z=Long") << 2
                                                   << "--type t.z: no such table and column";
        QTest::newRow("type without a table") << QByteArray("a\n1\n") << typed("a=Long") << 2
                                              << "--type a=Long: expected TABLE.COLUMN=TYPE";
        QTest::newRow("unknown option")
            << QByteArray("a\n") << QStringList{"--fast", "out.mdb", "t.csv"} << 2
            << "unknown option --fast";
        // Options are taken only as the help spells them.
        QTest::newRow("long option with one dash")
            << QByteArray("a\n") << QStringList{"-force", "out.mdb", "t.csv"} << 2
            << "unknown option -force";
        QTest::newRow("value for an option without one")
            << QByteArray("a\n") << QStringList{"--force=yes", "out.mdb", "t.csv"} << 2
            << "unknown option --force=yes";
        QTest::newRow("short option with two dashes")
            << QByteArray("a\n") << QStringList{"--h", "out.mdb", "t.csv"} << 2
            << "unknown option --h";
        // The option comes after the file names and is still taken as an option; with nothing
        // after it, its value is missing.
        QTest::newRow("type without its value")
            << QByteArray("a\n") << QStringList{"out.mdb", "t.csv", "--type"} << 2
            << "--type needs TABLE.COLUMN=TYPE";
        QTest::newRow("no arguments")
            << QByteArray("a\n") << QStringList{} << 2 << "missing OUT.mdb";
        QTest::newRow("no csv") << QByteArray("a\n") << QStringList{"out.mdb"} << 2
                                << "missing the CSV files";
        QTest::newRow("system table name")
            << QByteArray("a\n") << QStringList{"out.mdb", "MSysObjects=t.csv"} << 2
            << "kept for system tables";
        QTest::newRow("table name outside the sort order")
            << QByteArray("a\n") << QStringList{"out.mdb", QString::fromUtf8("Smile😀=t.csv")} << 2
            << QString::fromUtf8(
                   "t.csv: table name \"Smile😀\": it holds U+1F600, which has no "
                   "place in Access's General sort order");
        // ß sorts as ss, and hiragana as katakana: the catalog index would hold one key twice.
        QTest::newRow("names that sort as one")
            << QByteArray("a\n")
            << QStringList{"out.mdb", "Strasse=t.csv", QString::fromUtf8("Straße=t.csv")} << 2
            << QString::fromUtf8(
                   "t.csv: table name \"Straße\" sorts as the same name as "
                   "\"Strasse\" of t.csv in Access's General sort order");
        QTest::newRow("kana that sort as one")
            << QByteArray("a\n")
            << QStringList{"out.mdb", QString::fromUtf8("あ=t.csv"), QString::fromUtf8("ア=t.csv")}
            << 2 << QString::fromUtf8("table name \"ア\" sorts as the same name as \"あ\"");
        // The first argument gives the table t and the second T. Table names are compared without
        // regard to case, so they clash.
        QTest::newRow("same table twice")
            << QByteArray("a\n") << QStringList{"out.mdb", "t.csv", "T=t.csv"} << 2
            << "is already used by t.csv";
        // t.csv is written but not named. A file that cannot be opened gives status 3, where
        // faulty contents give 2.
        QTest::newRow("missing input") << QByteArray("a\n") << QStringList{"out.mdb", "absent.csv"}
                                       << 3 << "absent.csv: cannot open for reading";
        // --force permits replacing a file, not a folder.
        QTest::newRow("output is a folder")
            << QByteArray("a\n") << QStringList{"--force", ".", "t.csv"} << 2 << ". is a folder";
        // The error concerns the temporary file because the database is first made beside the
        // output, and that folder does not exist.
        QTest::newRow("output folder missing")
            << QByteArray("a\n") << QStringList{"no/such/out.mdb", "t.csv"} << 3
            << "cannot create a temporary file";
    }
    // Runs one row. The message is looked for inside standard error, so a row may hold just the
    // part that matters, and the text is checked before the status so that a failing row prints
    // what the program said.
    void failures() {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir dir;
        write(dir.filePath("t.csv"), csv);
        const Result r = run(args, dir.path());
        QVERIFY2(r.err.startsWith("kestrix-pack: "), qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.status, status);
        QVERIFY(r.out.isEmpty());
        // Nothing is left behind: no output, no temporary file.
        QCOMPARE(leftovers(dir.path(), {"t.csv"}), QStringList{});
    }

    // Each field passes its own length check, so the size of the whole record is what fails: 9 x
    // 510 = 4590 bytes of text.
    void recordTooLargeNamesTheLine() {
        // A full Text column of Greek takes 510 bytes; nine of them exceed what one page holds.
        QTemporaryDir dir;
        // Puts the two UTF-8 bytes of a Greek letter in place of each x: 255 characters in 510
        // bytes, exactly the most a Text column takes.
        const QByteArray greek = QByteArray(255, 'x').replace('x', "\xCE\xB1");
        QByteArray header = "c0", small = "1", large = greek;
        for (int i = 1; i < 9; ++i) {
            header += ",c" + QByteArray::number(i);
            small += ",1";
            large += "," + greek;
        }
        const QByteArray csv = header + "\n" + small + "\n" + large + "\n";
        write(dir.filePath("t.csv"), csv);
        const Result r = run({"out.mdb", "t.csv"}, dir.path());
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("t.csv: line 3: the record needs"), qPrintable(r.err));
        QCOMPARE(leftovers(dir.path(), {"t.csv"}), QStringList{});
    }

    // Runs twice over the same file: the first run must leave its bytes alone, the second must
    // replace them without a message.
    void existingOutputNeedsForce() {
        QTemporaryDir dir;
        write(dir.filePath("t.csv"), "a\n1\n");
        write(dir.filePath("out.mdb"), "keep me");
        Result r = run({"out.mdb", "t.csv"}, dir.path());
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("out.mdb already exists; use --force"), qPrintable(r.err));
        QFile kept(dir.filePath("out.mdb"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));
        kept.close();

        r = run({"--force", "out.mdb", "t.csv"}, dir.path());
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.isEmpty());
        // The old content was 7 bytes long, so a size above 4096 shows that it was replaced.
        QVERIFY(QFileInfo(dir.filePath("out.mdb")).size() > 4096);
        QCOMPARE(leftovers(dir.path(), {"t.csv", "out.mdb"}), QStringList{});
    }

    void failedForcedRunKeepsTheOldFile() {
        QTemporaryDir dir;
        write(dir.filePath("t.csv"), "a\n1\n\"broken\n");
        write(dir.filePath("out.mdb"), "old database");
        const Result r = run({"--force", "out.mdb", "t.csv"}, dir.path());
        QCOMPARE(r.status, 2);
        QFile kept(dir.filePath("out.mdb"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old database"));
        QCOMPARE(leftovers(dir.path(), {"t.csv", "out.mdb"}), QStringList{});
    }

    // The table name comes from the file name. Checking that standard error is empty catches a
    // warning, which status 0 alone would hide.
    void tableNameWithAccentsIsPackedSilently() {
        QTemporaryDir dir;
        write(dir.filePath(QString::fromUtf8("Umsätze.csv")), "a\n1\n");
        const Result r = run({"out.mdb", QString::fromUtf8("Umsätze.csv")}, dir.path());
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(QFileInfo::exists(dir.filePath("out.mdb")));
    }

    // A pipe or FIFO gives its bytes once; both passes over the input must see all of them.
    void pipedInputIsReadOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("standard input") << "stdin";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("process substitution") << "bash";
    }
    // Feeds the same CSV in three ways. The program must finish and the table must hold both rows;
    // a second pass over a drained stream would find none.
    void pipedInputIsReadOnce() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QByteArray csv = "a,b\n1,x\n2,y\n";
        // Turns real newlines into \n, which the shell's printf turns back. The CSV must hold no
        // single quote, percent sign or backslash, as these would change the quoting or the
        // format.
        const QString printf = "printf '" + QByteArray(csv).replace("\n", "\\n") + "'";
        QProcess pack, feeder;
        pack.setWorkingDirectory(dir.path());
        // Closing the write channel gives the child its end of input; without it the read would
        // not end. T= names the table, so the final check can be the same for the three rows.
        if (how == "stdin") {
            pack.start(binary(), {"out.mdb", "T=/dev/stdin"});
            pack.write(csv);
            pack.closeWriteChannel();
        } else if (how == "fifo") {
            // The FIFO has to exist before the feeder starts, or the shell would create a regular
            // file of that name. The shell's open for writing waits until a reader has opened the
            // other end.
            QVERIFY(::mkfifo(qPrintable(dir.filePath("in.fifo")), 0600) == 0);
            pack.start(binary(), {"out.mdb", "T=in.fifo"});
            feeder.setWorkingDirectory(dir.path());
            feeder.setStandardInputFile(QProcess::nullDevice());
            feeder.start("sh", {"-c", printf + " > in.fifo"});
        } else {
            // The <( ) form needs bash rather than plain sh. exec replaces the shell with the
            // program, so the exit status and a kill concern the program itself.
            pack.start("bash", {"-c", "exec '" + binary() + "' out.mdb T=<(" + printf + ")"});
        }
        // A run that reads the FIFO a second time would wait here for a writer that is gone.
        const bool finished = pack.waitForFinished(60000);
        // Both children are ended before the checks, because a failed check returns at once and
        // would leave them running.
        if (!finished) {
            pack.kill();
            pack.waitForFinished();
        }
        // In the rows without a FIFO the feeder was not started, and both calls then do nothing.
        feeder.kill();
        feeder.waitForFinished();
        QVERIFY2(finished, "kestrix-pack did not finish");
        QVERIFY2(pack.exitStatus() == QProcess::NormalExit && pack.exitCode() == 0,
                 pack.readAllStandardError().constData());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(firstColumn(dir.filePath("out.mdb"), "T"), (QStringList{"1", "2"}));
        QCOMPARE(leftovers(dir.path(), {"out.mdb", "in.fifo"}), QStringList{});
    }

    // The output names an input: under the same name, a hard link or a symbolic link.
    void outputThatIsAnInputIsRefused_data() {
        QTest::addColumn<QString>("output");
        QTest::newRow("same name") << "t.csv";
        QTest::newRow("hard link") << "hard.mdb";
        QTest::newRow("symbolic link") << "soft.mdb";
    }
    // Both links are made in every row, so the expected folder contents stay the same. --force is
    // given so that the refusal cannot come from the output merely existing.
    void outputThatIsAnInputIsRefused() {
        QFETCH(QString, output);
        QTemporaryDir dir;
        const QByteArray csv = "a\n1\n";
        write(dir.filePath("t.csv"), csv);
        QVERIFY(::link(qPrintable(dir.filePath("t.csv")), qPrintable(dir.filePath("hard.mdb"))) ==
                0);
        // The relative target is resolved from the link's own folder, where t.csv lies.
        QVERIFY(QFile::link("t.csv", dir.filePath("soft.mdb")));
        const Result r = run({"--force", output, "t.csv"}, dir.path());
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(output + " is the input t.csv; name another file for the database"),
                 qPrintable(r.err));
        QFile kept(dir.filePath("t.csv"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), csv);
        // The link itself must survive too, not just the bytes it leads to.
        QVERIFY(QFileInfo(dir.filePath("soft.mdb")).isSymLink());
        QCOMPARE(leftovers(dir.path(), {"t.csv", "hard.mdb", "soft.mdb"}), QStringList{});
    }

    // A FIFO or a device is never replaced by the database, with --force or without.
    void specialOutputIsRefused_data() {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<bool>("force");
        QTest::newRow("FIFO") << true << false;
        QTest::newRow("FIFO, --force") << true << true;
        QTest::newRow("device") << false << false;
        QTest::newRow("device, --force") << false << true;
    }
    // Makes out.mdb a FIFO or a device node and expects the same refusal with and without --force.
    void specialOutputIsRefused() {
        QFETCH(bool, fifo);
        QFETCH(bool, force);
        if (!fifo && ::geteuid() != 0) {
            QSKIP("A device node is made with mknod, as root only.");
        }
        QTemporaryDir dir;
        write(dir.filePath("t.csv"), "a\n1\n");
        // Kept in a variable so that the pointers handed to the system calls below stay valid.
        const QByteArray out = QFile::encodeName(dir.filePath("out.mdb"));
        // The null device, made here for the test.
        QCOMPARE(fifo ? ::mkfifo(out.constData(), 0600)
                      : ::mknod(out.constData(), S_IFCHR | 0600, makedev(1, 3)),
                 0);
        const QStringList args =
            force ? QStringList{"--force", "out.mdb", "t.csv"} : QStringList{"out.mdb", "t.csv"};
        const Result r = run(args, dir.path());
        QCOMPARE(r.status, 2);
        QCOMPARE(r.err, QStringLiteral("kestrix-pack: out.mdb is not a regular file (a FIFO, a "
                                       "device or a socket); name a file for the database\n"));
        // lstat reads the type without opening the path; opening a FIFO to look at it could block.
        struct stat st {};
        QCOMPARE(::lstat(out.constData(), &st), 0);
        QVERIFY(fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
        QCOMPARE(leftovers(dir.path(), {"t.csv", "out.mdb"}), QStringList{});
    }

    // A symbolic link is written through: the database replaces the file it ends at, from a
    // temporary file in that file's folder, and the link stays.
    void symbolicLinkOutputIsWrittenThrough() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        write(dir.filePath("t.csv"), "a\n1\n");
        write(dir.filePath("real/db.mdb"), "old database");
        // 0640 is unlike the 0644 that a common umask gives a new file, so finding it afterwards
        // shows that the mode was carried over.
        QVERIFY(::chmod(qPrintable(dir.filePath("real/db.mdb")), 0640) == 0);
        QVERIFY(QFile::link("real/db.mdb", dir.filePath("out.mdb")));
        // The link leads to an existing file, so it counts as an existing output and needs
        // --force.
        Result r = run({"out.mdb", "t.csv"}, dir.path());
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("out.mdb already exists; use --force"), qPrintable(r.err));
        r = run({"--force", "out.mdb", "t.csv"}, dir.path());
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(dir.filePath("out.mdb")).isSymLink());
        QCOMPARE(firstColumn(dir.filePath("real/db.mdb"), "t"), QStringList{"1"});
        struct stat st {};
        QVERIFY(::stat(qPrintable(dir.filePath("real/db.mdb")), &st) == 0);
        // The mask drops the file-type bits but keeps the set-id and sticky bits, so an unexpected
        // one would fail the comparison.
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QCOMPARE(leftovers(dir.path(), {"t.csv", "out.mdb"}), QStringList{});
        // The temporary file belongs in real, which the call above does not search.
        QCOMPARE(leftovers(dir.filePath("real"), {"db.mdb"}), QStringList{});
    }

    // --force over a writable file whose folder takes no temporary file: the database is made
    // elsewhere and written over the file in place; past a file-size limit (as on a full disk)
    // the old file stays as it was.
    void forcedOutputInClosedFolder_data() {
        // -1 means no limit. The other row relies on the database being larger than 16384 bytes.
        QTest::addColumn<long>("sizeLimit");
        QTest::newRow("room for the database") << -1L;
        QTest::newRow("no room for the database") << 16384L;
    }
    // Lets the child write out.mdb and the scratch folder, but not create files in the output's
    // folder. How this is arranged depends on whether the test runs as root.
    void forcedOutputInClosedFolder() {
        QFETCH(long, sizeLimit);
        QTemporaryDir dir;
        // Becomes the child's TMPDIR, so the place for temporary files is known and can be checked
        // afterwards.
        QTemporaryDir scratch;
        write(dir.filePath("t.csv"), "a\n1\n");
        const QByteArray old = "old database";
        write(dir.filePath("out.mdb"), old);
        const QByteArray folder = QFile::encodeName(dir.path());
        const bool root = ::geteuid() == 0;
        constexpr int kNobody = 65534;
        if (root) {
            // Root writes any folder: the run is an unprivileged user who owns the file only.
            QVERIFY(::chown(qPrintable(dir.filePath("out.mdb")), kNobody, kNobody) == 0);
            // QTemporaryDir makes folders for their owner alone. The unprivileged child therefore
            // has to own the scratch folder, be able to enter the output's folder, and be able to
            // read t.csv.
            QVERIFY(::chown(QFile::encodeName(scratch.path()).constData(), kNobody, kNobody) == 0);
            QVERIFY(::chmod(folder.constData(), 0755) == 0);
            QVERIFY(::chmod(qPrintable(dir.filePath("t.csv")), 0644) == 0);
        } else {
            // Without the write bit no file can be created in the folder, while out.mdb inside it
            // can still be opened for writing.
            QVERIFY(::chmod(folder.constData(), 0555) == 0);
        }
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", scratch.path());
        p.setProcessEnvironment(env);
        // Runs in the child between fork and exec, so it makes only plain system calls. The limit
        // and the ignored signal stay in force after exec.
        p.setChildProcessModifier([sizeLimit, root] {
            // By default SIGXFSZ kills a process that writes past the limit. Ignored, it lets the
            // write fail with an error that the program can report.
            if (sizeLimit >= 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit size{rlim_t(sizeLimit), rlim_t(sizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &size);
            }
            // The group goes first: once the user is no longer root, setgid would be refused.
            // Status 100 is none of the program's expected codes, so a failure here is not taken
            // for its answer.
            if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
                ::_exit(100);
            }
        });
        p.start(binary(), {"--force", "out.mdb", "t.csv"});
        QVERIFY(p.waitForFinished(60000));
        ::chmod(folder.constData(), 0700);
        // The folder is writable again before the checks, which may return early; QTemporaryDir
        // needs that to delete its contents.
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QFile result(dir.filePath("out.mdb"));
        QVERIFY(result.open(QIODevice::ReadOnly));
        if (sizeLimit < 0) {
            QVERIFY2(p.exitCode() == 0, qPrintable(err));
            QVERIFY(result.size() > 4096);
            result.close();
            QCOMPARE(firstColumn(dir.filePath("out.mdb"), "t"), QStringList{"1"});
        } else {
            QCOMPARE(p.exitCode(), 3);
            // This is the system's text for EFBIG, the error of a write past the file-size limit.
            QVERIFY2(err.contains("File too large"), qPrintable(err));
            QCOMPARE(result.readAll(), old);
        }
        QCOMPARE(leftovers(dir.path(), {"t.csv", "out.mdb"}), QStringList{});
        QCOMPARE(leftovers(scratch.path(), {}), QStringList{});
    }

    void forcedOutputKeepsItsPermissions_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
        // An ordinary user cannot open a 0444 file for writing, yet the folder is writable, so the
        // file can still be replaced, and the new one must be read-only again.
        QTest::newRow("0444") << 0444;
    }
    void forcedOutputKeepsItsPermissions() {
        QFETCH(int, mode);
        QTemporaryDir dir;
        write(dir.filePath("t.csv"), "a\n1\n");
        write(dir.filePath("out.mdb"), "old database");
        QVERIFY(::chmod(qPrintable(dir.filePath("out.mdb")), mode_t(mode)) == 0);
        const Result r = run({"--force", "out.mdb", "t.csv"}, dir.path());
        QCOMPARE(r.status, 0);
        struct stat st {};
        QVERIFY(::stat(qPrintable(dir.filePath("out.mdb")), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(firstColumn(dir.filePath("out.mdb"), "t"), QStringList{"1"});
    }

    // Temporary files are commonly made for their owner alone, and the output must not keep such a
    // mode. The check needs a umask that leaves others the read bit: 022 gives 0644, while 077
    // would give 0600.
    void outputTakesTheUsualPermissions() {
        QTemporaryDir dir;
        write(dir.filePath("t.csv"), "a\n1\n");
        QCOMPARE(run({"out.mdb", "t.csv"}, dir.path()).status, 0);
        QVERIFY(QFileInfo(dir.filePath("out.mdb")).permissions() & QFileDevice::ReadOther);
    }

    void helpAndVersion_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("text");
        QTest::newRow("help")
            << "--help"
            << "Usage: kestrix-pack [--force] [--type TABLE.COLUMN=TYPE]... OUT.mdb FILE.csv...";
        QTest::newRow("short help")
            << "-h"
            << "Usage: kestrix-pack [--force] [--type TABLE.COLUMN=TYPE]... OUT.mdb FILE.csv...";
        // The newline is part of the expected text, so a longer version that merely starts the
        // same does not pass.
        QTest::newRow("version") << "--version"
                                 << "kestrix-pack " KESTRIX_VERSION "\n";
    }
    // Help and version need no file names, go to standard output and count as success, with
    // nothing on standard error.
    void helpAndVersion() {
        QFETCH(QString, option);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const Result r = run({option}, dir.path());
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith(text), qPrintable(r.out));
        QVERIFY(r.err.isEmpty());
    }
};

// Provides a main with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPackCommand)
#include "tst_packcommand.moc"
