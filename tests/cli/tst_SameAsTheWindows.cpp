// kestrix-search gives what the windows give: the bytes of the results window's export, and
// the search window's message where a Null stops it.

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "RecordingPrompts.h"
#include "ResultsWindowTesting.h"
#include "SearchTool.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "project/SearchSource.h"
#include "query/SearchState.h"
#include "results/ResultsWindow.h"
#include "search/SearchWindow.h"
#include "shell/Program.h"

using namespace kestrix;

// Lets a SearchState travel in a QVariant, which addColumn<SearchState> and QFETCH need to carry
// it from a data row to the test. The macro has to stand at global scope, hence the full name.
Q_DECLARE_METATYPE(kestrix::SearchState)

namespace {

// A search window that holds `state` on the database `db`.
class FixedSearch final : public SearchSource {
public:
    FixedSearch(const QString& db, SearchState state)
        : connect_(connectionStringFor(db)), state_(std::move(state)) {}
    bool hasDatabase() const override { return true; }
    QString connectionString() const override { return connect_; }
    SearchState currentSearch() const override { return state_; }
    // Keeps the text instead of showing it, so that WindowExport can tell a refused search from an
    // export that wrote no file. A second refusal would replace the first.
    void showValidationFailure(const QueryResult& result) override { refusal = result.message; }

    QString refusal;

private:
    QString connect_;
    SearchState state_;
};

// What the results window itself exports for `state`: it loads and searches, the columns not in
// `fields` (all when empty) are unchecked and "Refresh Data" pressed, then "Export Results" writes
// the file that the save dialog names.
QByteArray WindowExport(const QString& db, const QStringList& fields, const SearchState& state) {
    // Each failure below comes back as plain words in place of the file's bytes. None of them
    // starts with a quote or a byte-order mark, which is how sameBytesAsWindowExport tells them
    // from a real export.
    RecordingPrompts prompts;
    FixedSearch source(db, state);
    ResultsWindow::showResults(&source);
    ResultsWindow* window = ResultsWindow::current();
    if (!window || !Settled(window)) {
        return "no window: " + prompts.describe().toUtf8();
    }
    if (!fields.isEmpty()) {
        for (QCheckBox* box : window->chkFields) {
            // The caption is compared exactly, and the order of `fields` plays no part: with ID,
            // Probe ID and Gene Symbol listed, those three boxes stay checked and the others are
            // cleared.
            box->setChecked(fields.contains(box->text()));
        }
        window->cmdRefresh_Click();
        if (!Settled(window)) {
            return "no end of the search";
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    // The answer has to be in place before the click, because the export asks for its file name
    // while it runs.
    prompts.AnswerSave(path);
    window->cmdExport_Click();
    if (!Settled(window)) {
        return "no end of the export";
    }
    window->close();
    // `source` is a local whose address the window was given, so the window goes first, while
    // `source` still exists.
    delete window;
    // Looked at before the file: a refused search would otherwise be reported as a missing export,
    // without its message.
    if (!source.refusal.isEmpty()) {
        return "refused: " + source.refusal.toUtf8();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "no export: " + prompts.describe().toUtf8();
    }
    return file.readAll();
}

// The search window's state as it opens: every class checked, nothing else chosen.
SearchState AllClasses(const QStringList& ids) {
    SearchState s;
    s.filtered.classIds = ids;
    // classChecked runs parallel to classIds, one flag for each id at the same position: three ids
    // give {true, true, true}. A row that replaces the flags must keep that length.
    s.filtered.classChecked.assign(size_t(ids.size()), true);
    return s;
}

SearchState Matching(const QString& column, const QStringList& values) {
    SearchState s;
    // Turns the state from the class filter, which AllClasses fills, to the sequence search.
    // matchChecked follows matchValues by position, so two values get two true flags.
    s.filterMode = false;
    s.sequence.column = column;
    s.sequence.matchValues = values;
    s.sequence.matchChecked.assign(size_t(values.size()), true);
    return s;
}

// The order counts: classChecked = {true, false, true} in a row below means Up and Sig, without
// Down.
const QStringList kDemoClasses = {"Up", "Down", "Sig"};
// sortIndex counts from 0 in this list, so 0 sorts by FoldChange and 3 by TStat.
const QStringList kDemoStatistics = {"FoldChange", "PValue", "FDR", "TStat"};

}  // namespace

class tst_SameAsTheWindows : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsWindowExport_data();
    void sameBytesAsWindowExport();
    void infoRefusesNullAsTheWindowDoes_data();
    void infoRefusesNullAsTheWindowDoes();
};

// Each row states one search twice, as arguments for the tool and as a state for the window. Both
// must be edited together, or the test compares two different searches.
void tst_SameAsTheWindows::sameBytesAsWindowExport_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<SearchState>("state");
    const QStringList all;  // every column, as the window loads

    SearchState worked = AllClasses({"C1", "C2", "C3"});
    worked.filtered.classChecked = {true, false, true};
    // The parts are the column, whether its absolute value is compared, the operator, and the
    // value as text. The flag is true for ABS(FoldChange)>=2 further down.
    worked.filtered.criteria = {{"P", false, CompareOperator::GreaterOrEqual, "1"}};
    worked.filtered.sortColumns = {"P"};
    worked.filtered.sortIndex = 0;
    QTest::newRow("filtered worked example")
        << "data:worked.mdb" << QStringList{"-c", "C1", "-c", "C3", "-w", "P>=1", "-s", "P"} << all
        << worked;
    QTest::newRow("sequence worked example")
        << "data:worked.mdb" << QStringList{"-m", "X=V", "-m", "X=W"} << all
        << Matching("X", {"V", "W"});

    QTest::newRow("demo, every class, every column")
        << "demo.mdb" << QStringList() << all << AllClasses(kDemoClasses);

    SearchState upSig = AllClasses(kDemoClasses);
    upSig.filtered.classChecked = {true, false, true};
    upSig.filtered.criteria = {{"PValue", false, CompareOperator::Less, "0.05"}};
    upSig.filtered.sortColumns = kDemoStatistics;
    upSig.filtered.sortIndex = 0;
    // --class order does not matter: the class list keeps the table's order.
    QTest::newRow("demo, two classes, criterion, sort")
        << "demo.mdb" << QStringList{"--class", "Sig",           "-c",     "Up",
                                     "--where", "PValue < 0.05", "--sort", "FoldChange"}
        << all << upSig;

    SearchState absDesc = AllClasses(kDemoClasses);
    // The state holds the bare column and value, while the argument "  FDR <=  0.01 " has blanks
    // around and inside it. Equal bytes show that the tool ignores them.
    absDesc.filtered.criteria = {{"FoldChange", true, CompareOperator::GreaterOrEqual, "2"},
                                 {"FDR", false, CompareOperator::LessOrEqual, "0.01"}};
    absDesc.filtered.sortColumns = kDemoStatistics;
    absDesc.filtered.sortIndex = 3;
    // The counterpart of --desc; the other rows leave the direction at its default.
    absDesc.filtered.ascending = false;
    QTest::newRow("demo, absolute criterion, descending")
        << "demo.mdb"
        << QStringList{"-w", "ABS(FoldChange)>=2", "-w", "  FDR <=  0.01 ", "-s", "TStat", "--desc"}
        << all << absDesc;

    QTest::newRow("demo, match with a blank in the column")
        << "demo.mdb" << QStringList{"-m", "Gene Symbol=GAPDH", "--match", "Gene Symbol=ACTB"}
        << all << Matching("Gene Symbol", {"GAPDH", "ACTB"});

    // --fields names the columns backwards on purpose. The window writes them in its own order, so
    // the bytes agree only if the tool ignores the order of the argument.
    QTest::newRow("edge, apostrophe value, fields in table order")
        << "edge.mdb"
        << QStringList{"--match", "Gene Symbol=O'Brien", "--fields", "Gene Symbol,Probe ID,ID"}
        << QStringList({"ID", "Probe ID", "Gene Symbol"}) << Matching("Gene Symbol", {"O'Brien"});

    // The values are the same in the arguments and in the state: two apostrophes stay two, and
    // quotes around a value belong to it. Nothing is unescaped on the way.
    QTest::newRow("edge, doubled apostrophes and quotes")
        << "edge.mdb" << QStringList{"-m", "Gene Symbol=It''s",     "-m", "Gene Symbol='quoted'",
                                     "-m", "Gene Symbol=say \"hi\""}
        << all << Matching("Gene Symbol", {"It''s", "'quoted'", "say \"hi\""});

    SearchState clsB = AllClasses({"ClsA", "ClsB", "ClsC"});
    clsB.filtered.classChecked = {false, true, false};
    QTest::newRow("edge, one class with line breaks and quotes in cells")
        << "edge.mdb" << QStringList{"--class", "ClsB"} << all << clsB;

    QTest::newRow("unicode, falls back to UTF-8")
        << "unicode.mdb" << QStringList() << all << AllClasses({"Up", "Down"});

    // The euro sign and the en dash are in Windows-1252 (0x80 and 0x96) but not in Latin-1, so
    // mixing up the two encodings would show here.
    QTest::newRow("unicode, Windows-1252 text")
        << "unicode.mdb"
        << QStringList{"-m", "Gene Symbol=\u20acURO1", "-m", "Gene Symbol=m\u00fcller",
                       "-m", "Gene Symbol=A\u2013B"}
        << all << Matching("Gene Symbol", {"\u20acURO1", "m\u00fcller", "A\u2013B"});

    QTest::newRow("unicode, non-ASCII field name")
        << "unicode.mdb" << QStringList{"-f", "Größe (µm),Gene Symbol"}
        << QStringList({"Gene Symbol", "Größe (µm)"}) << AllClasses({"Up", "Down"});

    QTest::newRow("types, every Jet type")
        << "types.mdb" << QStringList() << all
        << AllClasses({"IntFlag", "BoolFlag", "DoubleFlag", "ByteFlag"});
}

void tst_SameAsTheWindows::sameBytesAsWindowExport() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, args);
    QFETCH(QStringList, fields);
    QFETCH(SearchState, state);
    REQUIRE_SHARED(fixture);

    const QByteArray expected = WindowExport(Fixture(fixture), fields, state);
    const Outcome o = RunTool(QStringList{Fixture(fixture)} + args);
    // A fall back to UTF-8 is told on standard error, as the window tells it.
    const bool utf8 = expected.startsWith("\xEF\xBB\xBF\"");
    // The whole of standard error is compared, so one more line of any kind fails the test. It
    // comes before the exit code because QCOMPARE leaves the function at the first mismatch, and
    // this text explains more.
    QCOMPARE(o.err, utf8 ? QByteArray("kestrix-search: Some cells hold characters that "
                                      "Windows-1252 cannot represent, so the CSV was written as "
                                      "UTF-8 with a byte-order mark.\n")
                         : QByteArray());
    QCOMPARE(o.exitCode, 0);
    // Stops here when WindowExport returned one of its failure texts, such as "no window: ...",
    // instead of comparing the tool's output with it.
    QVERIFY(expected.startsWith("\"") || utf8);
    QCOMPARE(o.out, expected);
}

void tst_SameAsTheWindows::infoRefusesNullAsTheWindowDoes_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("Null project field") << "null-project.mdb";
    QTest::newRow("Null class name") << "null-class.mdb";
}

// A Null that the search window cannot show stops --info too, with the window's own message.
void tst_SameAsTheWindows::infoRefusesNullAsTheWindowDoes() {
    QFETCH(QString, fixture);
    const QString db = Fixture(QStringLiteral("data:") + fixture);
    QVERIFY2(QFileInfo::exists(db), qPrintable(db + " was not packed"));
    RecordingPrompts prompts;
    QString windowMessage;
    try {
        // The caller owns the window that is returned, hence the delete. When opening throws,
        // nothing is deleted and the message is kept; when it succeeds, windowMessage stays empty
        // and the check below fails.
        delete Program::instance().openSearchWindow(connectionStringFor(db));
    } catch (const DbError& e) {
        windowMessage = e.message();
    }
    QVERIFY2(!windowMessage.isEmpty(), "the search window opened on a Null");

    const Outcome o = RunTool({db, "--info"});
    QCOMPARE(o.exitCode, 3);
    // Compared as a whole: the tool's name, the window's message and one line end, with nothing
    // before or after.
    QCOMPARE(QString::fromUtf8(o.err), QStringLiteral("kestrix-search: ") + windowMessage + u'\n');
    QCOMPARE(o.out, QByteArray());
}

// The windows are widgets and need a QApplication, which this macro creates; the guiless variant
// would not do.
QTEST_MAIN(tst_SameAsTheWindows)
#include "tst_SameAsTheWindows.moc"
