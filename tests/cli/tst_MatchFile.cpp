// kestrix-search --match-file COLUMN=FILE: the identifiers of a file, parsed as "Paste List…"
// parses them, check the values of the column they name; what matches nothing goes to
// standard error with its count.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "PackedFixture.h"
#include "ToolRun.h"
#include "ZipArchive.h"

// Runs kestrix-search on a packed database with lists of identifiers written to a temporary
// folder. initTestCase() sets db_ and writes the lists, and search_data() then builds its expected
// messages from their paths, which the tool echoes. search() compares output, messages and exit
// code exactly, while sameAsMatch() runs the same search once by --match-file and once by --match
// and compares the files written. spreadsheetSymbols() uses a database of its own.
class tst_MatchFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void search_data();
    void search();
    void spreadsheetSymbols();
    void sameAsMatch_data();
    void sameAsMatch();

private:
    QString write(const char* name, const QByteArray& bytes);
    QTemporaryDir dir_;
    QString db_;
};

// Returns the full path, or a null string when the file could not be written in full. A file of
// the same name is overwritten.
QString tst_MatchFile::write(const char* name, const QByteArray& bytes) {
    const QString path = dir_.filePath(QLatin1String(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void tst_MatchFile::initTestCase() {
    db_ = PackedFixture(QStringLiteral("id-lists"));
    QVERIFY2(!db_.isEmpty(), "id-lists.mdb is not built");
    QVERIFY(dir_.isValid());
    // Mixes what a list may hold: a byte order mark, a header, CRLF, tab and semicolon separators,
    // a quoted identifier, an empty line, and "nope" again in capitals.
    QVERIFY(
        !write("genes.txt", "\xEF\xBB\xBFSymbol\r\nALPHA\tzulu\r\nnope; \"co-op\"\r\n\r\nNOPE\r\n")
             .isEmpty());
    QVERIFY(!write("more.txt", "beta,Zulu\n").isEmpty());
    QVERIFY(!write("numbers.txt", "20\n3\n999\n").isEmpty());
    // The literal is split after \xA9 because C is a hexadecimal digit, and the escape would
    // otherwise run on into CLAIR.
    QVERIFY(!write("accents.txt",
                   "\xC3\x89MILE\n\xC3\xA9"
                   "CLAIR\n\xC3\x85NGSTR\xC3\x96M\nSTRASSE\n")
                 .isEmpty());
    QVERIFY(!write("none.txt", "FOO1\nFOO2\n").isEmpty());
    // Only a line break, so the file can be read but gives no identifier.
    QVERIFY(!write("empty.txt", "\r\n").isEmpty());
    // One line of a megabyte: what it echoes stays within a message box's bounds.
    QVERIFY(!write("long.txt", "ALPHA\n" + QByteArray(1 << 20, 'X') + "\n").isEmpty());
    // Here the long line comes first, so that it is taken for the header.
    QVERIFY(!write("longhead.txt", QByteArray(1 << 20, 'Y') + "\nALPHA\n").isEmpty());
}

void tst_MatchFile::search_data() {
    QTest::addColumn<QStringList>("args");  // after the database
    QTest::addColumn<int>("exit");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    const QString genes = dir_.filePath(QStringLiteral("genes.txt"));
    const QString more = dir_.filePath(QStringLiteral("more.txt"));
    const QString none = dir_.filePath(QStringLiteral("none.txt"));
    // Four identifiers are counted: ALPHA, zulu, nope and co-op. The header is left out and NOPE
    // counts as a repeat of nope, so one spelling is listed as not found.
    const QByteArray genesNotice = "kestrix-search: --match-file \"Symbol=" + genes.toUtf8() +
                                   "\": The first line (\"Symbol\") was read as a header. 3 of 4 "
                                   "identifiers matched, 1 not found:\nnope\n";
    // Three matched identifiers give four rows, since ALPHA finds both "Alpha" in row 2 and
    // "alpha" in row 4.
    QTest::newRow("rows of the matches, the rest on standard error")
        << QStringList{"--match-file", "Symbol=" + genes, "--fields", "ID,Symbol"} << 0
        << QByteArray(
               "\"ID\",\"Symbol\",\r\n\"2\",\"Alpha\",\r\n\"3\",\"Zulu\",\r\n"
               "\"4\",\"alpha\",\r\n\"16\",\"co-op\",\r\n")
        << genesNotice;
    // The -m value keeps its place and its spelling 'zulu', and the list's own zulu adds no second
    // condition. Alpha and alpha likewise share one.
    QTest::newRow("after -m, in the list's order, each value once")
        << QStringList{"-m", "Symbol=zulu", "--match-file", "Symbol=" + genes, "--sql"} << 0
        << QByteArray(
               "select Results.* from  Results  where (Results.[Symbol] = 'zulu'  or "
               "Results.[Symbol] = 'Alpha'  or Results.[Symbol] = 'co-op' )\n")
        << genesNotice;
    // The same file is given twice, with the column name in different case; both mean one column,
    // and beta and Zulu still appear once each.
    QTest::newRow("repeatable, all matched: nothing to tell")
        << QStringList{"--match-file", "symbol=" + more, "--match-file", "Symbol=" + more, "--sql"}
        << 0
        << QByteArray(
               "select Results.* from  Results  where (Results.[Symbol] = 'beta'  or "
               "Results.[Symbol] = 'Zulu' )\n")
        << QByteArray();
    // The values named by every file are looked for at once, and matched as the window does.
    QTest::newRow("two files, the values of both in the list's order")
        << QStringList{"--match-file", "Symbol=" + genes, "--match-file", "Symbol=" + more, "--sql"}
        << 0
        << QByteArray(
               "select Results.* from  Results  where (Results.[Symbol] = 'Alpha'  or "
               "Results.[Symbol] = 'beta'  or Results.[Symbol] = 'co-op'  or "
               "Results.[Symbol] = 'Zulu' )\n")
        << genesNotice;
    const QString numbers = dir_.filePath(QStringLiteral("numbers.txt"));
    // Rows come in the table's order, not the file's: 20 is listed first but also finds row 5,
    // after the row of 3. The first line is an identifier here, so no header is announced.
    QTest::newRow("a column of numbers")
        << QStringList{"--match-file", "Entrez=" + numbers, "--fields", "ID,Entrez"} << 0
        << QByteArray("\"ID\",\"Entrez\",\r\n\"2\",\"20\",\r\n\"3\",\"3\",\r\n\"5\",\"20\",\r\n")
        << QByteArray("kestrix-search: --match-file \"Entrez=" + numbers.toUtf8() +
                      "\": 2 of 3 identifiers matched, 1 not found:\n999\n");
    const QString accents = dir_.filePath(QStringLiteral("accents.txt"));
    // The list is UTF-8, while the expected output has one byte for each accented letter, such as
    // \xC9, because no --encoding is given.
    QTest::newRow("case ignored beyond ASCII, accents and \u00DF kept")
        << QStringList{"--match-file", "Symbol=" + accents, "--fields", "ID,Symbol"} << 0
        << QByteArray(
               "\"ID\",\"Symbol\",\r\n\"5\",\"\xC9mile\",\r\n\"8\",\"\xE9"
               "clair\",\r\n"
               "\"18\",\"\xC5ngstr\xF6m\",\r\n\"20\",\"strasse\",\r\n")
        << QByteArray();
    // With no identifier matched and no -m there is no condition left to search by, which ends
    // with exit code 2 rather than the 1 of a search without rows.
    QTest::newRow("nothing matched")
        << QStringList{"--match-file", "Symbol=" + none} << 2 << QByteArray()
        << QByteArray("kestrix-search: --match-file \"Symbol=" + none.toUtf8() +
                      "\": 0 of 2 identifiers matched, 2 not found:\nFOO1\nFOO2\n"
                      "kestrix-search: You Must Select one\n");
    // The -m value makes this a search that can run, so it ends with "No Records Found" and exit
    // code 1.
    QTest::newRow("nothing matched, a --match value finds no row")
        << QStringList{"-m", "Symbol=zzz", "--match-file", "Symbol=" + none} << 1 << QByteArray()
        << QByteArray("kestrix-search: --match-file \"Symbol=" + none.toUtf8() +
                      "\": 0 of 2 identifiers matched, 2 not found:\nFOO1\nFOO2\n"
                      "kestrix-search: No Records Found\n");
    // The workbook format must give the same messages and exit code as the text formats when there
    // are no rows.
    QTest::newRow("nothing matched, a workbook")
        << QStringList{"-m",           "Symbol=zzz",
                       "--match-file", "Symbol=" + none,
                       "--format",     "xlsx",
                       "-o",           dir_.filePath(QStringLiteral("none.xlsx"))}
        << 1 << QByteArray()
        << QByteArray("kestrix-search: --match-file \"Symbol=" + none.toUtf8() +
                      "\": 0 of 2 identifiers matched, 2 not found:\nFOO1\nFOO2\n"
                      "kestrix-search: No Records Found\n");
    const QString empty = dir_.filePath(QStringLiteral("empty.txt"));
    QTest::newRow("no identifiers")
        << QStringList{"--match-file", "Symbol=" + empty} << 2 << QByteArray()
        << QByteArray("kestrix-search: --match-file \"Symbol=" + empty.toUtf8() +
                      "\": the file holds no identifiers.\nkestrix-search: You Must Select one\n");
    const QString missing = dir_.filePath(QStringLiteral("missing.txt"));
    // missing.txt is never written. An unreadable file stops the run at once, so "You Must Select
    // one" does not follow as it does for an empty one.
    QTest::newRow("unreadable file")
        << QStringList{"--match-file", "Symbol=" + missing} << 2 << QByteArray()
        << QByteArray("kestrix-search: --match-file \"Symbol=" + missing.toUtf8() +
                      "\": The file \"" + missing.toUtf8() +
                      "\" cannot be read: No such file or directory.\n");
    // The column of -m is fixed first, so the file for Symbol is refused, although its identifiers
    // would match.
    QTest::newRow("one column a search")
        << QStringList{"-m", "Entrez=3", "--match-file", "Symbol=" + more} << 2 << QByteArray()
        << QByteArray("kestrix-search: --match-file \"Symbol=" + more.toUtf8() +
                      "\": a search matches on one column, and \"Entrez\" was given first.\n");
    const QString longLine = dir_.filePath(QStringLiteral("long.txt"));
    // Only the echoed identifier is cut, to 200 characters plus a space and an ellipsis. The
    // search itself still finds the two rows of ALPHA.
    QTest::newRow("a long identifier is cut as a message box cuts it")
        << QStringList{"--match-file", "Symbol=" + longLine, "--fields", "ID,Symbol"} << 0
        << QByteArray("\"ID\",\"Symbol\",\r\n\"2\",\"Alpha\",\r\n\"4\",\"alpha\",\r\n")
        << QByteArray("kestrix-search: --match-file \"Symbol=" + longLine.toUtf8() +
                      "\": 1 of 2 identifiers matched, 1 not found:\n" + QByteArray(200, 'X') +
                      " \xE2\x80\xA6\n");
    const QString longHead = dir_.filePath(QStringLiteral("longhead.txt"));
    // Holds just the beginning of the message, as the row below keeps its first 200 bytes. That
    // count starts at the program name and includes the path, so the closing words about the
    // header are cut off as well.
    const QByteArray headNotice = "kestrix-search: --match-file \"Symbol=" + longHead.toUtf8() +
                                  "\": The first line (\"" + QByteArray(1 << 20, 'Y');
    QTest::newRow("a long header is cut as a message box cuts it")
        << QStringList{"--match-file", "Symbol=" + longHead, "--fields", "ID,Symbol"} << 0
        << QByteArray("\"ID\",\"Symbol\",\r\n\"2\",\"Alpha\",\r\n\"4\",\"alpha\",\r\n")
        << QByteArray(headNotice.left(200) + " \xE2\x80\xA6\n");
    QTest::newRow("no column") << QStringList{"--match-file", more} << 2 << QByteArray()
                               << QByteArray("kestrix-search: --match-file \"" + more.toUtf8() +
                                             "\": expected COLUMN=FILE.\n");
    // A usage error, so unlike the rows above it also points to --help.
    QTest::newRow("no class with it")
        << QStringList{"--match-file", "Symbol=" + more, "--class", "Up"} << 2 << QByteArray()
        << QByteArray(
               "kestrix-search: --match-file makes a sequence-specific search, which takes "
               "no --class.\nTry 'kestrix-search --help'.\n");
}

void tst_MatchFile::search() {
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const ToolOutcome run = RunTool(QStringLiteral("kestrix-search"), QStringList{db_} + args);
    // Messages are compared first, so that a failing run shows what the tool said before a bare
    // exit code.
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, exit);
}

// Identifiers a spreadsheet made of symbols are named on standard error with the symbols of
// the column they may have been, never matched.
void tst_MatchFile::spreadsheetSymbols() {
    const QString db = PackedFixture(QStringLiteral("gene-names"));
    QVERIFY2(!db.isEmpty(), "gene-names.mdb is not built");
    // One identifier of each kind: MARCH1 is intact and matches, 2-Sep can be traced to SEPT2 in
    // the column, and 1-Jan fits no value.
    const QString list = write("mangled.txt", "MARCH1\n2-Sep\n1-Jan\n");
    const ToolOutcome run =
        RunTool(QStringLiteral("kestrix-search"),
                {db, "--match-file", "Gene Symbol=" + list, "--fields", "ID,Gene Symbol"});
    QCOMPARE(run.exitCode, 0);
    // Only the row of MARCH1 is found: SEPT2 is suggested in the message but not searched for.
    QCOMPARE(run.out, QByteArray("\"ID\",\"Gene Symbol\",\r\n\"2\",\"MARCH1\",\r\n"));
    const QByteArray err = run.err;
    // Looked up within the message rather than compared whole, as this test is about the two hints
    // alone.
    QVERIFY2(err.contains("2-Sep looks like a symbol a spreadsheet turned into a date; it may "
                          "have been SEPT2.\n"),
             err.constData());
    QVERIFY2(err.contains("1-Jan looks like a symbol a spreadsheet turned into a date; no value "
                          "of the column fits it.\n"),
             err.constData());
}

// The rows of a file's identifiers are those of --match with the values they matched, written
// byte for byte alike in every format, whichever fields are asked for.
void tst_MatchFile::sameAsMatch_data() {
    QTest::addColumn<QByteArray>("list");
    // Spelled as the column stores them, since they go to --match. "Alpha" alone stands for the
    // rows of "alpha" too.
    QTest::addColumn<QStringList>("values");  // the values of the column the list matches
    QTest::addColumn<QStringList>("args");    // given to both runs
    const QByteArray cases = "ALPHA\nbeta\nzulu\nnope\n";
    const QStringList casesMatch{"Alpha", "beta", "Zulu"};
    QTest::newRow("every column") << cases << casesMatch << QStringList();
    // Symbol is not among the fields here, so matching must not depend on the column being
    // written.
    QTest::newRow("fields without the column")
        << cases << casesMatch << QStringList{"--fields", "FoldChange,ID"};
    QTest::newRow("fields in another order")
        << cases << casesMatch << QStringList{"--fields", "Symbol,ID,Entrez"};
    // The two runs name the values in different order, co-op before EAGLE by option, and must
    // still write the same rows in the same order.
    QTest::newRow("with -m, a value the list lacks")
        << QByteArray("co-op\n") << QStringList{"co-op"} << QStringList{"-m", "Symbol=EAGLE"};
    // One value arrives twice in different case, which must not write its rows twice.
    QTest::newRow("with -m, a value the list holds too")
        << QByteArray("Zulu\nalpha\n") << QStringList{"Alpha", "Zulu"}
        << QStringList{"-m", "Symbol=zulu"};
    QTest::newRow("beyond ASCII, tab-separated")
        << QByteArray("\xC3\x89MILE\nSTRASSE\n\xC3\xA5ngstr\xC3\xB6m\n")
        << QStringList{QStringLiteral("\u00C9mile"), QStringLiteral("\u00C5ngstr\u00F6m"),
                       "strasse"}
        << QStringList{"--format", "tsv"};
    QTest::newRow("beyond ASCII, UTF-8, standard CSV")
        << QByteArray("\xC3\x89MILE\n") << QStringList{QStringLiteral("\u00C9mile")}
        << QStringList{"--csv", "standard", "--encoding", "utf-8"};
    // The --format xlsx argument also makes sameAsMatch() compare entry by entry instead of byte
    // by byte.
    QTest::newRow("a workbook") << cases << casesMatch << QStringList{"--format", "xlsx"};
    QTest::newRow("a workbook of some fields")
        << cases << casesMatch << QStringList{"--format", "xlsx", "--fields", "Entrez,Symbol"};
}

// The run by --match gives the expected bytes and the run by --match-file must reproduce them.
// Both get the same args and differ only in how the values are named and in the output file.
void tst_MatchFile::sameAsMatch() {
    QFETCH(QByteArray, list);
    QFETCH(QStringList, values);
    QFETCH(QStringList, args);
    // Each data row overwrites same.txt, so the list is always the one fetched above.
    const QString listPath = write("same.txt", list);
    QVERIFY(!listPath.isEmpty());
    QStringList byOption{db_};
    for (const QString& value : values) {
        byOption << "-m"
                 << "Symbol=" + value;
    }
    const QString optionOut = dir_.filePath(QStringLiteral("by-option.out"));
    const QString fileOut = dir_.filePath(QStringLiteral("by-file.out"));
    const ToolOutcome option =
        RunTool(QStringLiteral("kestrix-search"), byOption + args + QStringList{"-o", optionOut});
    const ToolOutcome file = RunTool(
        QStringLiteral("kestrix-search"),
        QStringList{db_, "--match-file", "Symbol=" + listPath} + args + QStringList{"-o", fileOut});
    QCOMPARE(option.exitCode, 0);
    QCOMPARE(file.exitCode, 0);
    QCOMPARE(option.err, QByteArray());
    // What the list does not match is told as ever.
    if (list.contains("nope")) {
        // Only the end is checked, as the path and the counts before it are covered by search().
        QVERIFY2(file.err.endsWith(" not found:\nnope\n"), file.err.constData());
    } else {
        QCOMPARE(file.err, QByteArray());
    }
    QFile a(optionOut);
    QFile b(fileOut);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(b.open(QIODevice::ReadOnly));
    const QByteArray expected = a.readAll();
    const QByteArray written = b.readAll();
    // Two empty files would be equal, so this makes sure that there is something to compare.
    QVERIFY(!expected.isEmpty());
    if (!args.contains(QStringLiteral("xlsx"))) {
        QCOMPARE(written, expected);
    } else {
        // Entry by entry, but for the times the workbook was made at.
        const ZipContents want = ReadZip(expected);
        const ZipContents got = ReadZip(written);
        QCOMPARE(want.error, QString());
        QCOMPARE(got.error, QString());
        QCOMPARE(got.entries.size(), want.entries.size());
        // Guards the loop below, which would check next to nothing in an almost empty archive.
        QVERIFY(want.entries.size() > 3);
        // Entries are paired by position, so their order in the archive has to agree as well as
        // their names.
        for (qsizetype i = 0; i < want.entries.size(); ++i) {
            QCOMPARE(got.entries.at(i).first, want.entries.at(i).first);
            // The name of this entry is still compared above; only its contents are passed over,
            // as they hold the creation time.
            if (want.entries.at(i).first != u"docProps/core.xml") {
                QCOMPARE(got.entries.at(i).second, want.entries.at(i).second);
            }
        }
    }
    // Standard output takes the same bytes.
    if (!args.contains(QStringLiteral("xlsx"))) {
        // The same search without -o, measured against the file of the --match run, so writing to
        // a file and to a pipe cannot drift apart.
        const ToolOutcome piped =
            RunTool(QStringLiteral("kestrix-search"),
                    QStringList{db_, "--match-file", "Symbol=" + listPath} + args);
        QCOMPARE(piped.exitCode, 0);
        QCOMPARE(piped.out, expected);
    }
}

QTEST_GUILESS_MAIN(tst_MatchFile)
#include "tst_MatchFile.moc"
