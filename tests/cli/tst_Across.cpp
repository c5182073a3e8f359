// kestrix-search across projects: a folder (or several files) searched with one identifier list,
// each project's own identifier column found whatever its spelling, the files that cannot
// answer named on standard error while the others answer; the long form, the wide form, its
// workbook and its heat map.

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "AcrossProjects.h"
#include "ToolRun.h"
#include "WorkbookSheet.h"
#include "across/AcrossSearch.h"
#include "across/AcrossTables.h"
#include "across/HeatMap.h"
#include "across/ProjectFiles.h"

// Runs the command-line program on a set of small project files and compares its exit code,
// standard output and standard error with what is expected. The projects and the identifier list
// are made once, before any data slot builds its rows from their paths. The tables cover the text
// output and the refusals; further tests compare the combined search with a search of each single
// project, and read back the written workbook and pictures. The picture test also calls the
// library directly, to learn where each cell should lie.
class tst_Across : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void files();
    void output_data();
    void output();
    void sameAsEachProject_data();
    void sameAsEachProject();
    void status_data();
    void status();
    void workbook();
    void heatMap_data();
    void heatMap();

private:
    // A nonzero exit code is returned like any other result, since several tests expect one; each
    // caller has to check it.
    ToolOutcome run(const QStringList& args) const {
        return RunTool(QStringLiteral("kestrix-search"), args);
    }
    QTemporaryDir dir_;
    QString root_;
    QString genes_;
};

namespace {

// Builds the expected text in the program's own form: each cell is quoted and followed by a comma,
// the last one too, and lines end in CR LF. The cells {"a", "b"} give "a","b", with the closing
// comma. Quotes inside a cell are not doubled, so expected cells must not contain any.
QByteArray csvLines(const QList<QByteArrayList>& rows) {
    QByteArray text;
    for (const QByteArrayList& row : rows) {
        for (const QByteArray& cell : row) {
            text += '"' + cell + "\",";
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace

void tst_Across::initTestCase() {
    QVERIFY(dir_.isValid());
    root_ = across_projects::make(dir_.path());
    QVERIFY2(!root_.isEmpty(), "the projects could not be made");
    genes_ = dir_.filePath(QStringLiteral("genes.txt"));
    // The list has CR LF line ends and a header, so a stray carriage return or a header taken as
    // an identifier would show in the results: the notices below count 5 identifiers, not 6.
    QVERIFY(across_projects::writeFile(genes_,
                                       "Gene Symbol\r\nTP53\r\nmyc\r\nBRCA1\r\nNOPE\r\nKRAS\r\n"));
}

void tst_Across::files() {
    // The folder's files by path, the link to a.mdb and the loop back into the folder skipped,
    // the text file named .mdb kept (it is reported when read), readme.txt left out; a file
    // named again after its folder is not read twice.
    const QStringList expected = {root_ + "/a.mdb",
                                  root_ + "/b.mdb",
                                  root_ + "/notes.mdb",
                                  root_ + "/sub/c.mdb",
                                  root_ + "/sub/deeper/d.mdb",
                                  root_ + "/sub/truncated.mdb"};
    QCOMPARE(kestrix::collectProjectFiles({root_}), expected);
    // Inputs keep the order they are given in. c.mdb comes first and is missing from its folder's
    // files after it, and the link adds nothing because a.mdb has been taken already.
    QCOMPARE(
        kestrix::collectProjectFiles({root_ + "/sub/c.mdb", root_, root_ + "/link-to-a.mdb"}),
        QStringList({root_ + "/sub/c.mdb", root_ + "/a.mdb", root_ + "/b.mdb", root_ + "/notes.mdb",
                     root_ + "/sub/deeper/d.mdb", root_ + "/sub/truncated.mdb"}));
}

void tst_Across::output_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArrayList>("failed");  // the files named on standard error
    QTest::addColumn<QByteArray>("notice");      // then the identifiers in no row found
    // The paths are known here because Qt Test runs initTestCase before the data slots.
    const QByteArray a = (root_ + "/a.mdb").toUtf8();
    const QByteArray b = (root_ + "/b.mdb").toUtf8();
    const QByteArray c = (root_ + "/sub/c.mdb").toUtf8();
    // In the order of the files: notes.mdb, sub/deeper/d.mdb, sub/truncated.mdb.
    const QByteArrayList noGene = {"notes.mdb\" is not a Jet database file",
                                   "d.mdb\" cannot answer: it has no identifier column \"Gene "
                                   "Symbol\" (its identifier columns: \"Accession\", \"Probe\")",
                                   "truncated.mdb\" is damaged or truncated"};
    // adj_P_Val is left out because c.mdb lacks it, though the other two have it. The identifier
    // column is headed as it was asked for, "Gene Symbol", whatever each project calls it, while
    // the cells keep the project's own spelling, such as "tp53". The empty logFC of q4 is a Null.
    QTest::newRow("long form: the columns every project has")
        << QStringList{"--match-file", "Gene Symbol=" + genes_, root_}
        << csvLines({{"Database", "Project", "ID", "Probe", "Gene Symbol", "logFC"},
                     {a, "Liver study", "1", "p1", "TP53", "2.5"},
                     {a, "Liver study", "2", "p2", "TP53", "-3.1"},
                     {a, "Liver study", "3", "p3", "BRCA1", "0.5"},
                     {a, "Liver study", "4", "p4", "MYC", "-1.2"},
                     {b, "Kidney study", "1", "q1", "tp53", "1.5"},
                     {b, "Kidney study", "3", "q3", "MYC", "0.9"},
                     {b, "Kidney study", "4", "q4", "MYC", ""},
                     {b, "Kidney study", "5", "q5", "KRAS", "4"},
                     {c, "Lung study", "1", "r1", "BRCA1", "-2"},
                     {c, "Lung study", "2", "r2", "MYC", "3"}})
        << noGene
        << QByteArray("kestrix-search: 1 of 5 identifiers is in none of the rows found:\nNOPE\n");
    // The three -m options spell one column differently and are taken as one list; the heading
    // uses the first spelling. Files are read in the order given, so b.mdb's rows precede a.mdb's.
    // With c.mdb unable to answer, the remaining two both have adj_P_Val, so it becomes a column.
    // All three identifiers are found, so no notice follows.
    QTest::newRow("a criterion: the project without the statistic answers nothing")
        << QStringList{"--across",           "-m",
                       "gene_symbol=tp53",   "-m",
                       "GENE SYMBOL=Myc",    "-m",
                       "GeneSymbol=KRAS",    "-w",
                       "adj_P_Val < 0.05",   root_ + "/b.mdb",
                       root_ + "/sub/c.mdb", root_ + "/a.mdb"}
        << csvLines({{"Database", "Project", "ID", "Probe", "gene_symbol", "logFC", "adj_P_Val"},
                     {b, "Kidney study", "1", "q1", "tp53", "1.5", "0.03"},
                     {b, "Kidney study", "3", "q3", "MYC", "0.9", "0.02"},
                     {b, "Kidney study", "5", "q5", "KRAS", "4", "0.001"},
                     {a, "Liver study", "1", "p1", "TP53", "2.5", "0.001"},
                     {a, "Liver study", "2", "p2", "TP53", "-3.1", "0.01"},
                     {a, "Liver study", "4", "p4", "MYC", "-1.2", "0.04"}})
        << QByteArrayList{
               "c.mdb\" cannot answer: it has no statistic \"adj_P_Val\" (its "
               "statistics: \"logFC\")"}
        << QByteArray();
    // BRCA1 in Lung study is kept with logFC -2, so "up" is not simply a positive logFC. MYC in
    // Kidney study has only 0.9 and fails the cut-off, so myc joins NOPE in the notice, in the
    // list's order and spelling. Database and Project come first though -f does not name them.
    QTest::newRow("ABS, a class and chosen fields")
        << QStringList{"--match-file", "Gene Symbol=" + genes_, "-c", "up", "-w", "ABS(logfc) >= 1",
                       "-f",           "gene symbol,logFC",     root_}
        << csvLines({{"Database", "Project", "Gene Symbol", "logFC"},
                     {a, "Liver study", "TP53", "2.5"},
                     {b, "Kidney study", "tp53", "1.5"},
                     {b, "Kidney study", "KRAS", "4"},
                     {c, "Lung study", "BRCA1", "-2"}})
        << noGene
        << QByteArray(
               "kestrix-search: 2 of 5 identifiers are in none of the rows found:\nmyc\nNOPE\n");
    // TP53 has 2.5 and -3.1 in Liver study, so -3.1 is shown with its sign, with a count of 2. MYC
    // in Kidney study has 0.9 and a Null: the Null gives no value but its row is counted, hence
    // 0.9 and 2. An empty cell with a count of 0 means that the project has no such row.
    QTest::newRow("wide form: the largest absolute value, Null empty, the counts")
        << QStringList{"--match-file", "Gene Symbol=" + genes_, "--wide", "logFC", root_}
        << csvLines({{"Gene Symbol", "Liver study", "Kidney study", "Lung study",
                      "Rows: Liver study", "Rows: Kidney study", "Rows: Lung study"},
                     {"TP53", "-3.1", "1.5", "", "2", "1", "0"},
                     {"myc", "-1.2", "0.9", "3", "1", "2", "1"},
                     {"BRCA1", "0.5", "", "-2", "1", "0", "1"},
                     {"KRAS", "", "4", "", "0", "1", "0"}})
        << noGene
        << QByteArray("kestrix-search: 1 of 5 identifiers is in none of the rows found:\nNOPE\n");
}

void tst_Across::output() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(QByteArrayList, failed);
    QFETCH(QByteArray, notice);
    const ToolOutcome o = run(args);
    // Files that cannot answer do not fail the run as long as others do.
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.out, out);
    QVERIFY2(o.err.endsWith(notice), o.err.constData());
    // With the notice cut off the end, one line per failed file should remain. Splitting an empty
    // text still gives one piece, so this check needs at least one failed file in each data row.
    const QByteArrayList lines = o.err.left(o.err.size() - notice.size()).trimmed().split('\n');
    QCOMPARE(lines.size(), failed.size());
    for (qsizetype i = 0; i < failed.size(); ++i) {
        QVERIFY2(lines.at(i).startsWith("kestrix-search: ") && lines.at(i).contains(failed.at(i)),
                 lines.at(i).constData());
    }
}

void tst_Across::sameAsEachProject_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("column");  // the project's own spelling
    QTest::newRow("Gene Symbol") << root_ + "/a.mdb"
                                 << "Gene Symbol";
    QTest::newRow("GeneSymbol") << root_ + "/b.mdb"
                                << "GeneSymbol";
    QTest::newRow("gene_symbol") << root_ + "/sub/c.mdb"
                                 << "gene_symbol";
}

void tst_Across::sameAsEachProject() {
    // The rows of each project are those its own search gives, in the same order.
    QFETCH(QString, database);
    QFETCH(QString, column);
    // The fields are named on both sides, so the two outputs have the same columns and differ only
    // in the leading Database and Project.
    const ToolOutcome across =
        run({"--match-file", "Gene Symbol=" + genes_, "-f", "ID,Probe,Gene Symbol,logFC", root_});
    QCOMPARE(across.exitCode, 0);
    const ToolOutcome one = run(
        {"--match-file", column + u'=' + genes_, "-f", "ID,Probe," + column + ",logFC", database});
    QCOMPARE(one.exitCode, 0);
    QByteArrayList mine;
    const QByteArray prefix = '"' + database.toUtf8() + "\",\"";
    for (const QByteArray& line : across.out.split('\n')) {
        if (line.startsWith(prefix)) {
            // Cuts Database and Project off the line. The prefix ends just inside the project's
            // opening quote, so the next comma is the one after the project name, and "Liver
            // study","1","p1" leaves "1","p1". This holds only while project names contain no
            // comma.
            mine << line.mid(line.indexOf(',', prefix.size()) + 1);
        }
    }
    // The header is dropped because it has the project's own spelling, and the empty piece after
    // the last line break is removed. Both sides keep their carriage returns, so they still
    // compare equal.
    QByteArrayList own = one.out.split('\n').mid(1);
    own.removeAll(QByteArray());
    QVERIFY(!own.isEmpty());
    QCOMPARE(mine, own);
}

void tst_Across::status_data() {
    QTest::addColumn<QStringList>("args");
    // The codes differ by cause: 1 when projects answered but no row matched, 2 when the request
    // itself is refused, 3 when the files given yield no answer.
    QTest::addColumn<int>("exit");
    QTest::addColumn<QByteArray>("err");  // a part of standard error
    QTest::newRow("no project could answer")
        << QStringList{"-m", "Gene Symbol=TP53", root_ + "/notes.mdb", root_ + "/sub/truncated.mdb"}
        << 3 << QByteArray("None of the 2 files could answer.");
    // Some files in the folder cannot answer, but since others did, the result is "no rows" and
    // not a failure to read.
    QTest::newRow("the projects found no row")
        << QStringList{"-m", "Gene Symbol=NOPE", root_} << 1 << QByteArray("No Records Found");
    // The --across option asks for this kind of search even without -m, which is how the missing
    // list is reached.
    QTest::newRow("no identifiers")
        << QStringList{"--across", root_} << 2 << QByteArray("needs identifiers");
    QTest::newRow("two identifier columns")
        << QStringList{"-m", "Gene Symbol=TP53", "-m", "Probe=p1", root_} << 2
        << QByteArray("a search matches on one column");
    QTest::newRow("a cut-off that is no number")
        << QStringList{"-m", "Gene Symbol=TP53", "-w", "logFC > big", root_} << 2
        << QByteArray("is not a number");
    QTest::newRow("a folder without projects")
        << QStringList{"-m", "Gene Symbol=TP53", "--across", dir_.filePath("src-a")} << 3
        << QByteArray("No .mdb or .accdb file was found");
    QTest::newRow("a heat map needs --wide")
        << QStringList{"-m", "Gene Symbol=TP53", "--plot", "heatmap", "-o", "x.png", root_} << 2
        << QByteArray("--plot heatmap needs --wide STAT.");
    // The wide form picks the largest absolute value, which a text column cannot give, so it is
    // refused and not filled with blanks.
    QTest::newRow("a wide statistic that holds text")
        << QStringList{"-m",    "Gene Symbol=TP53", "--wide",
                       "Probe", root_ + "/a.mdb",   root_ + "/b.mdb"}
        << 3 << QByteArray("its column Probe holds text");
}

void tst_Across::status() {
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QByteArray, err);
    const ToolOutcome o = run(args);
    QCOMPARE(o.exitCode, exit);
    QVERIFY2(o.err.contains(err), o.err.constData());
    // Nothing may reach standard output on these exits, so that a script reading it never takes a
    // message for data.
    QCOMPARE(o.out, QByteArray());
}

void tst_Across::workbook() {
    const QString out = dir_.filePath(QStringLiteral("wide.xlsx"));
    const ToolOutcome o =
        run({"--match-file", "Gene Symbol=" + genes_, "--wide", "logFC", "-o", out, root_});
    QCOMPARE(o.exitCode, 0);
    const WorkbookSheet sheet = ReadWorkbook(out);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    // A header and the four identifiers found; NOPE has no row here either.
    QCOMPARE(sheet.rows.size(), 5);
    QCOMPARE(sheet.rows.at(0).mid(0, 2), QStringList({"s:Gene Symbol", "s:Liver study"}));
    QCOMPARE(sheet.rows.at(1).mid(0, 3), QStringList({"s:TP53", "n:-3.1", "n:1.5"}));
    // Null is no cell; the counts are numbers.
    QCOMPARE(sheet.rows.at(1).value(3), QString());
    // Column 4 is the first count, after the identifier and three projects: TP53 has 2 rows in
    // Liver study. The prefix "n:" marks a number and "s:" a text, so a count written as text
    // would fail.
    QCOMPARE(sheet.rows.at(1).value(4), QStringLiteral("n:2"));
}

void tst_Across::heatMap_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");  // the file's first bytes
    // The three rows differ only in the file's extension, which is what selects the format; the
    // first bytes show that the content agrees with the name.
    QTest::newRow("png") << "heat.png" << QByteArray("\x89PNG");
    QTest::newRow("svg") << "heat.svg" << QByteArray("<?xml");
    QTest::newRow("pdf") << "heat.pdf" << QByteArray("%PDF");
}

void tst_Across::heatMap() {
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    const QString out = dir_.filePath(name);
    const ToolOutcome o = run({"--match-file", "Gene Symbol=" + genes_, "--wide", "logFC", "--plot",
                               "heatmap", "-o", out, root_});
    QCOMPARE(o.exitCode, 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(start.size()) == start);
    // Only the PNG has pixels to sample at known places, so the other formats stop here.
    if (!name.endsWith(QLatin1String(".png"))) {
        return;
    }
    // The cells as the wide form places them: -3.1 the darkest blue, 4 the full red, a Null
    // cell white and hatched, unlike any value's colour.
    kestrix::AcrossRequest request;
    // Repeats the command line's request through the library, so that the layout gives the
    // position of each cell in the picture. NOPE is included as in the list, but gets no row,
    // which makes KRAS row 3.
    request.identifierColumn = QStringLiteral("Gene Symbol");
    request.identifiers = QStringList{"TP53", "myc", "BRCA1", "NOPE", "KRAS"};
    request.statistic = QStringLiteral("logFC");
    // The same order as in the folder, so Liver, Kidney and Lung study are columns 0, 1 and 2. The
    // files that cannot answer add no column and are left out.
    const kestrix::AcrossOutcome outcome =
        kestrix::searchAcross({root_ + "/a.mdb", root_ + "/b.mdb", root_ + "/sub/c.mdb"}, request);
    const kestrix::WideForm wide = kestrix::wideForm(outcome, request);
    const kestrix::HeatMapLayout layout(wide);
    // The scale reaches equally far both ways, to the largest absolute value: 4 from KRAS
    // outweighs the 3.1 of TP53.
    QCOMPARE(layout.limit(), 4.0);
    const QImage image(out);
    // Converts layout lengths to pixels, about 2.08 each. The 72.0 keeps the division from being
    // done in integers, which would give 2.
    const double scale = 150 / 72.0;
    QCOMPARE(image.width(), int(std::ceil(layout.size().width() * scale)));
    const auto colourAt = [&](qsizetype row, qsizetype column) {
        const QPointF centre = layout.cellRect(row, column).center() * scale;
        return image.pixelColor(centre.toPoint());
    };
    // Up to 2 levels of difference per channel are allowed, so rounding while drawing does not
    // fail the test.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    QVERIFY(near(colourAt(3, 1), kestrix::heatColour(4, 4)));
    QVERIFY(near(colourAt(0, 0), kestrix::heatColour(-3.1, 4)));
    // The check above compares heatColour with itself and would pass with the two ends of the
    // scale swapped; this one requires a negative value to be blue.
    QVERIFY(colourAt(0, 0).blue() > colourAt(0, 0).red());
    // The Null cell's pixels: white and the hatch's grey, never a value's colour.
    const QRectF nullCell = layout.cellRect(0, 2);
    QSet<QRgb> colours;
    // Two pixels are left out on each side, so that borders and neighbouring cells add no colours
    // to the set.
    for (int y = int(nullCell.top() * scale) + 2; y < int(nullCell.bottom() * scale) - 2; ++y) {
        for (int x = int(nullCell.left() * scale) + 2; x < int(nullCell.right() * scale) - 2; ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    QVERIFY(colours.contains(qRgb(255, 255, 255)));
    // White alone would mean a plain cell; a second colour shows that the hatch was drawn.
    QVERIFY(colours.size() >= 2);
}

QTEST_MAIN(tst_Across)
#include "tst_Across.moc"
