// The window of one identifier list searched across projects, driven through its handlers on
// projects packed into a temporary folder: its rows and heat map are those kestrix-search
// writes, the files that cannot answer are listed, Cancel stops it, a click opens a project;
// the search and selection windows open it.

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#include "AcrossProjects.h"
#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "SearchWindowTesting.h"
#include "ToolRun.h"
#include "across/HeatMap.h"
#include "acrossview/AcrossTableModel.h"
#include "acrossview/AcrossWindow.h"
#include "acrossview/HeatMapCanvas.h"
#include "db/Recordset.h"
#include "search/AcrossOpener.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"
#include "shell/AcrossProject.h"
#include "shell/DatabaseSelectionWindow.h"
#include "ui/ProgressDialog.h"
#include "ui/WindowTask.h"

using kestrix::AcrossWindow;

// Each test shows an AcrossWindow, fills its fields, starts the run and reads the results from the
// window's widgets. The project files are made once in a temporary folder and shared by the tests,
// which add only their exports to it. The prompt recorder is new for each test, so message counts
// start from zero. The two openers outlive a single test, so cleanup clears them, and each test
// has to close the windows it opened before cleanup looks for any left.
class tst_AcrossWindow : public GuiTestBase {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runsEveryProject();
    void sameAsTheCommandLine_data();
    void sameAsTheCommandLine();
    void refusesWhatCannotRun_data();
    void refusesWhatCannotRun();
    void cancel();
    void opensAProject();
    void reachedFromTheOtherWindows();
    void projectOpensWithItsIdentifier();

private:
    // A window on the projects with the list typed in, its search run to its end.
    AcrossWindow* ranWindow();
    QTemporaryDir dir_;
    QString root_;
    // Optional so that init can build a new recorder and cleanup can destroy it around each test,
    // while the test object itself lives on.
    std::optional<RecordingPrompts> prompts_;
};

namespace {

// A header and five identifiers: "myc" differs in case from the MYC the projects hold, and NOPE is
// in none of them, which gives the status line something to report.
const QString kGenes = QStringLiteral("Gene Symbol\nTP53\nmyc\nBRCA1\nNOPE\nKRAS\n");

}  // namespace

void tst_AcrossWindow::initTestCase() {
    QVERIFY(dir_.isValid());
    root_ = across_projects::make(dir_.path());
    QVERIFY2(!root_.isEmpty(), "the projects could not be made");
    QVERIFY(across_projects::writeFile(dir_.filePath("genes.txt"), kGenes.toUtf8()));
}

void tst_AcrossWindow::init() {
    prompts_.emplace();
}

void tst_AcrossWindow::cleanup() {
    // Both openers are reset because a test may have installed a lambda that captures its own
    // local variables by reference; left in place, it would refer to a list that no longer exists.
    kestrix::setAcrossOpener({});
    AcrossWindow::setProjectOpener({});
    prompts_.reset();
    KESTRIX_VERIFY_NO_WINDOW_LEFT();
}

AcrossWindow* tst_AcrossWindow::ranWindow() {
    AcrossWindow* w = AcrossWindow::showFor(nullptr, {root_});
    w->txtList->setPlainText(kGenes);
    w->cmdRun->click();
    // Waiting keeps the event loop turning, so the run can report back. After 30 seconds the
    // result is null, which is why callers check the pointer before using it.
    if (!QTest::qWaitFor([w] { return !w->task()->isBusy(); }, 30000)) {
        return nullptr;
    }
    return w;
}

void tst_AcrossWindow::runsEveryProject() {
    AcrossWindow* w = ranWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Across Projects"));
    QCOMPARE(w->objectName(), QStringLiteral("frmAcross"));
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    const auto* model = static_cast<const kestrix::AcrossTableModel*>(w->grdLong->model());
    // Four rows from a.mdb, four from b.mdb and two from c.mdb. Index 4 below is therefore the
    // first row of b.mdb, and column 4 follows Database, Project, ID and Probe.
    QCOMPARE(model->rowCount(), 10);
    QCOMPARE(model->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Gene Symbol"));
    QCOMPARE(model->data(model->index(4, 0), Qt::DisplayRole).toString(), root_ + "/b.mdb");
    QCOMPARE(model->data(model->index(4, 4), Qt::DisplayRole).toString(), QStringLiteral("tp53"));
    // Every file that cannot answer, with its message, in the order of the files.
    QCOMPARE(w->lstFailures->count(), 3);
    QVERIFY(w->lstFailures->item(0)->text().contains("notes.mdb\" is not a Jet database file"));
    QVERIFY(w->lstFailures->item(1)->text().contains("d.mdb\" cannot answer"));
    QVERIFY(w->lstFailures->item(2)->text().contains("truncated.mdb\" is damaged"));
    // The header line is not counted, so the list has five identifiers. The status gives only the
    // number missing; the tool tip names them.
    QCOMPARE(w->lblStatus->text(),
             QStringLiteral("3 of 6 projects answered, 10 rows found. 3 could not answer "
                            "(listed below). 1 of 5 identifiers in none of the rows."));
    QCOMPARE(w->lblStatus->toolTip(), QStringLiteral("NOPE"));
    // The progress named each file, the last by its file name as it has no project name.
    QCOMPARE(w->task()->dialog()->lblStep->text(),
             QStringLiteral("Reading 6 of 6: truncated.mdb \u2026"));
    const kestrix::WideForm& wide = w->picHeatMap->wide();
    // The wide form keeps the order and spelling of the list, hence "myc" and not MYC, and leaves
    // out NOPE, which has no row anywhere. KRAS is thus row 3, not 4.
    QCOMPARE(wide.identifiers, QStringList({"TP53", "myc", "BRCA1", "KRAS"}));
    QCOMPARE(wide.projects, QStringList({"Liver study", "Kidney study", "Lung study"}));
    QVERIFY(w->tabAnswer->isTabEnabled(1));
    QVERIFY(w->cmdExportFigure->isEnabled());
    // The heat map on screen: the full red of KRAS in Kidney study, a Null cell hatched.
    const QImage& image = w->picHeatMap->image();
    // The colour takes a value and the limit of the scale. KRAS has 4 in Kidney study, the largest
    // absolute value of the table, so value and limit are equal and the colour is the scale's end.
    QCOMPARE(image.pixelColor(w->picHeatMap->cellCentre(3, 1)), kestrix::heatColour(4, 4));
    w->close();
}

void tst_AcrossWindow::sameAsTheCommandLine_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");  // kestrix-search's, before the folder
    const QString genes = dir_.filePath("genes.txt");
    QTest::newRow("rows") << 0 << "rows.csv" << QStringList{"--match-file", "Gene Symbol=" + genes};
    QTest::newRow("wide form") << 1 << "wide.csv"
                               << QStringList{"--match-file", "Gene Symbol=" + genes, "--wide",
                                              "logFC"};
}

void tst_AcrossWindow::sameAsTheCommandLine() {
    QFETCH(int, tab);
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    AcrossWindow* w = ranWindow();
    QVERIFY(w);
    // The table export follows the current tab, 0 for the rows and 1 for the wide form, so the tab
    // has to be chosen before exporting.
    w->tabAnswer->setCurrentIndex(tab);
    const QString out = dir_.filePath(name);
    QVERIFY(w->exportTable(out));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The folder is appended last, as the row holds only the options; `args` is this test's own
    // copy, so the data row is not changed.
    const ToolOutcome o = RunTool(QStringLiteral("kestrix-search"), args << root_);
    QCOMPARE(o.exitCode, 0);
    // Compared byte for byte. The file was opened without text translation, so a difference in
    // line ends would show too.
    QCOMPARE(file.readAll(), o.out);
    QCOMPARE(w->lblStatus->text(), QStringLiteral("Written to %1.").arg(out));
    // The databases read are never written over.
    QVERIFY(!w->exportTable(root_ + "/a.mdb"));
    // A single message in all: the refusal just above was reported, and the successful export
    // before it raised none.
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages().at(0).icon, kestrix::MessageIcon::Critical);
    const QString figure = dir_.filePath("heat.svg");
    // The figure does not depend on the tab: in the "rows" case the grid is current, and the heat
    // map must still be written.
    QVERIFY(w->exportFigure(figure));
    QVERIFY(QFile(figure).size() > 0);
    w->close();
}

void tst_AcrossWindow::refusesWhatCannotRun_data() {
    QTest::addColumn<bool>("files");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QString>("message");
    QTest::newRow("no files") << false << "Gene Symbol"
                              << "TP53"
                              << ""
                              << "Add the project files or folders to search.";
    // A column name of blanks alone counts as no name.
    QTest::newRow("no column") << true << " "
                               << "TP53"
                               << ""
                               << "Name the identifier column the list is of.";
    // The only line is the wanted column's name in another spelling, so it is taken as a header
    // and no identifier remains.
    QTest::newRow("only a header") << true << "Gene Symbol"
                                   << "gene_symbol\n"
                                   << ""
                                   << "Paste or load the identifiers to search for.";
    // Criteria are separated by semicolons. The first one is valid, so the message has to name the
    // second and its cut-off.
    QTest::newRow("a criterion without a number")
        << true << "Gene Symbol"
        << "TP53"
        << "logFC > 1; adj_P_Val < small"
        << "The criterion \"adj_P_Val < small\": the cut-off \"small\" is not a number.";
}

void tst_AcrossWindow::refusesWhatCannotRun() {
    QFETCH(bool, files);
    QFETCH(QString, column);
    QFETCH(QString, list);
    QFETCH(QString, criteria);
    QFETCH(QString, message);
    AcrossWindow* w = AcrossWindow::showFor(nullptr, files ? QStringList{root_} : QStringList());
    w->txtColumn->setText(column);
    w->txtList->setPlainText(list);
    w->txtCriteria->setText(criteria);
    // The handler is called directly and the prompt is looked for at once, without waiting: input
    // has to be refused before a background task starts.
    w->cmdRun_Click();
    QVERIFY(!w->task()->isBusy());
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages().at(0).text, message);
    QCOMPARE(prompts_->messages().at(0).title, QStringLiteral("Input Required"));
    QCOMPARE(prompts_->messages().at(0).icon, kestrix::MessageIcon::Exclamation);
    w->close();
}

void tst_AcrossWindow::cancel() {
    // Cancel while the second project is read: nothing of the run is shown.
    AcrossWindow* w = AcrossWindow::showFor(nullptr, {root_});
    w->txtList->setPlainText(kGenes);
    kestrix::BackgroundTask& task = w->task()->task();
    // The pacer is given the run's progress, so the cancel comes at a known file and not after a
    // guessed delay. It must be set before the run starts, or the second file could pass unseen.
    task.setPacer([&task](const kestrix::WorkProgress& progress, const std::atomic<bool>&) {
        if (progress.done == 2) {
            task.cancel();
        }
    });
    w->cmdRun_Click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->task()->isBusy(), 30000);
    QCOMPARE(w->lblStatus->text(), QStringLiteral("The search was cancelled."));
    // Answers already gathered from the first project must be dropped too; a partial result could
    // be mistaken for a complete one.
    QVERIFY(w->outcome().answers.empty());
    QCOMPARE(w->grdLong->model()->rowCount(), 0);
    QCOMPARE(w->lstFailures->count(), 0);
    w->close();
}

void tst_AcrossWindow::opensAProject() {
    QStringList opened;
    AcrossWindow::setProjectOpener(
        [&opened](const QString& database, const QString& column, const QString& identifier) {
            opened << database + u'|' + column + u'|' + identifier;
        });
    AcrossWindow* w = ranWindow();
    QVERIFY(w);
    // The heat map's tab has to be in front before the canvas is clicked.
    w->tabAnswer->setCurrentIndex(1);
    // A cell of the heat map: that project, its own column, the list's identifier.
    QTest::mouseClick(w->picHeatMap, Qt::LeftButton, {}, w->picHeatMap->cellCentre(0, 1));
    // A row of the grid: the row's own identifier.
    w->grdLong_DoubleClick(9);
    // Cell (0, 1) is TP53 in Kidney study: the list's spelling is passed, though b.mdb holds
    // "tp53". Row 9 is the last of the ten and passes MYC as c.mdb holds it, though the list says
    // "myc". In both cases the column is spelled as in that project.
    QCOMPARE(opened,
             QStringList({root_ + "/b.mdb|GeneSymbol|TP53", root_ + "/sub/c.mdb|gene_symbol|MYC"}));
    w->close();
}

void tst_AcrossWindow::reachedFromTheOtherWindows() {
    kestrix::setAcrossOpener(
        [](QWidget* from, const QString& folder) { AcrossWindow::showFor(from, {folder}); });
    KESTRIX_FIXTURE(demo, "demo.mdb");
    {
        // The inner scope destroys the search window before the selection window is tested, so the
        // second button is tried without it.
        std::unique_ptr<kestrix::SearchWindow> search(LoadOn(demo));
        QVERIFY(search);
        auto* button = search->findChild<QPushButton*>(QStringLiteral("cmdAcross"));
        QVERIFY(button);
        // Asks whether the button would show if its window did, which holds even while the window
        // itself is not on screen.
        QVERIFY(button->isVisibleTo(search.get()));
        button->click();
        QVERIFY(AcrossWindow::current());
        // The open database's folder is offered.
        QCOMPARE(AcrossWindow::current()->inputs(), QStringList({QFileInfo(demo).absolutePath()}));
        AcrossWindow::current()->close();
        // Lets pending events, deferred deletions included, run before the search window is
        // destroyed at the end of the scope.
        QTest::qWait(0);
    }
    kestrix::DatabaseSelectionWindow selection;
    auto* button = selection.findChild<QPushButton*>(QStringLiteral("cmdAcross"));
    QVERIFY(button);
    // The button must lie inside the window's height and, by the loop below, overlap none of the
    // named widgets; a change to the window's layout can break either.
    QVERIFY(button->geometry().bottom() < selection.height());
    for (const char* name : {"cmdOK", "cmdExit", "Label1"}) {
        auto* other = selection.findChild<QWidget*>(QLatin1String(name));
        QVERIFY(other);
        QVERIFY(!other->geometry().intersects(button->geometry()));
    }
    button->click();
    QVERIFY(AcrossWindow::current());
    // The opener passes a list of one folder whatever it is given, yet no input is expected here:
    // without an open database there is no folder to offer, and an empty name must not become an
    // entry.
    QCOMPARE(AcrossWindow::current()->inputs(), QStringList());
    AcrossWindow::current()->close();
}

void tst_AcrossWindow::projectOpensWithItsIdentifier() {
    // What the program's opener does with a click: the project in the search window, the
    // sequence-specific search on its own column, the identifier checked once read.
    kestrix::openProjectAt(root_ + "/b.mdb", QStringLiteral("GeneSymbol"), QStringLiteral("TP53"));
    kestrix::SearchWindow* search = kestrix::SearchWindow::current();
    QVERIFY(search);
    QCOMPARE(search->strConnect, kestrix::connectionStringFor(root_ + "/b.mdb"));
    QVERIFY(search->optSeqSearch->isChecked());
    QCOMPARE(search->lstSeqID->currentItem()->text(), QStringLiteral("GeneSymbol"));
    // The column's values arrive in the background, so the check mark appears some time after the
    // window does.
    QTRY_COMPARE_WITH_TIMEOUT(search->lstMatch->checkedCount(), 1, 30000);
    const QStringList values = search->lstMatch->texts();
    // The identifier asked for was "TP53" and the project holds "tp53", so the value is found
    // ignoring case. The lookup here is case-sensitive and needs the stored spelling.
    QVERIFY(search->lstMatch->isChecked(int(values.indexOf(QStringLiteral("tp53")))));
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    // Another click replaces that search window.
    kestrix::openProjectAt(root_ + "/sub/c.mdb", QStringLiteral("gene_symbol"),
                           QStringLiteral("MYC"));
    QVERIFY(kestrix::SearchWindow::current() != nullptr);
    QCOMPARE(kestrix::SearchWindow::current()->strConnect,
             kestrix::connectionStringFor(root_ + "/sub/c.mdb"));
    QTRY_COMPARE_WITH_TIMEOUT(kestrix::SearchWindow::current()->lstMatch->checkedCount(), 1, 30000);
    // Only the second search window is closed here; the first must already be gone when cleanup
    // looks for windows left open.
    kestrix::SearchWindow::current()->close();
    QTest::qWait(0);
}

QTEST_MAIN(tst_AcrossWindow)
#include "tst_AcrossWindow.moc"
