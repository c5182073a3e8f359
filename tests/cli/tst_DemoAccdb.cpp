// The demo project in the Access 2016 format (.accdb) searches exactly as the same project in
// a .mdb file: kestrix-search writes the same bytes for both, and so does the results
// window's export, which writes what kestrix-search writes.

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ResultsWindowTesting.h"
#include "ToolRun.h"
#include "query/Criterion.h"
#include "results/ResultsWindow.h"

using kestrix::Criterion;
using kestrix::ResultsWindow;
using kestrix::SearchState;

namespace {

const QStringList kFormats = {QStringLiteral("demo.mdb"), QStringLiteral("demo.accdb")};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The demo's classes (Up, Down, Sig), the chosen ones checked, and its statistics as sort list.
SearchState Filtered(const std::vector<bool>& checked, const QList<Criterion>& criteria,
                     int sortIndex, bool ascending) {
    SearchState state = ClassSearch({"Up", "Down", "Sig"}, criteria);
    state.filtered.classChecked = checked;
    state.filtered.sortColumns = {"FoldChange", "PValue", "FDR", "TStat"};
    state.filtered.sortIndex = sortIndex;
    state.filtered.ascending = ascending;
    return state;
}

}  // namespace

Q_DECLARE_METATYPE(SearchState)

class tst_DemoAccdb : public ResultsWindowTestBase {
    Q_OBJECT

private slots:
    void sameBytes_data();
    void sameBytes();
    void sameInformation();
};

void tst_DemoAccdb::sameBytes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<SearchState>("state");
    QTest::newRow("filtered, sorted descending")
        << QStringList{"-c", "Up", "-c", "Sig", "-w", "FDR < 0.05", "-s", "FoldChange", "--desc"}
        << Filtered({true, false, true},
                    {kestrix::checkCriterion("FDR", "     <", "0.05", false).criterion}, 0, false);
    QTest::newRow("absolute value, sorted ascending")
        << QStringList{"-c", "Down", "-w", "ABS(TStat) >= 3", "-s", "PValue"}
        << Filtered({false, true, false},
                    {kestrix::checkCriterion("TStat", "    >=", "3", true).criterion}, 1, true);
    QTest::newRow("every class, unsorted") << QStringList{"-c", "Up", "-c", "Down", "-c", "Sig"}
                                           << Filtered({true, true, true}, {}, -1, true);
    QTest::newRow("sequence specific")
        << QStringList{"-m", "Gene Symbol=IL1", "-m", "Gene Symbol=TMEM253"}
        << MatchSearch("Gene Symbol", {"IL1", "TMEM253"});
}

void tst_DemoAccdb::sameBytes() {
    QFETCH(QStringList, arguments);
    QFETCH(SearchState, state);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<QByteArray> written;
    for (const QString& format : kFormats) {
        KESTRIX_FIXTURE(database, format);
        const QString cli = dir.filePath(format + QStringLiteral(" kestrix-search.csv"));
        const ToolOutcome run =
            RunTool(QStringLiteral("kestrix-search"), arguments + QStringList{"-o", cli, database});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        written << ReadAll(cli);

        ResultsWindow* report = Open(database, state);
        QVERIFY(report);
        const QString exported = dir.filePath(format + QStringLiteral(" window.csv"));
        prompts_->AnswerSave(exported);
        report->cmdExport->click();
        SETTLED(report);
        QVERIFY2(prompts_->messages().size() == 1, qPrintable(prompts_->describe()));
        QCOMPARE(prompts_->messages().constFirst().text, QStringLiteral("Export Completed"));
        prompts_->Clear();
        report->close();
        written << ReadAll(exported);
    }
    // A header and at least one row.
    QVERIFY2(written[0].count("\r\n") >= 2, written[0].constData());
    QCOMPARE(written[2], written[0]);  // kestrix-search: .accdb as .mdb
    QCOMPARE(written[3], written[1]);  // the results window: .accdb as .mdb
    QCOMPARE(written[1], written[0]);  // the window as kestrix-search
}

// The project information and the lists the search is composed from.
void tst_DemoAccdb::sameInformation() {
    QList<QByteArray> printed;
    for (const QString& format : kFormats) {
        KESTRIX_FIXTURE(database, format);
        const ToolOutcome run = RunTool(QStringLiteral("kestrix-search"), {"--info", database});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        printed << run.out;
    }
    QVERIFY(printed[0].contains("HUVEC Hypoxia Time Course"));
    QCOMPARE(printed[1], printed[0]);
}

QTEST_MAIN(tst_DemoAccdb)
#include "tst_DemoAccdb.moc"
