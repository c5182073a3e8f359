/*
 * Drives the search window through its widgets and click handlers and checks what it lists, what
 * it asks and what state it hands on. Tests that need data call LoadOn, which sets the shared
 * static DatabaseSelectionWindow::strConnect and opens the window through Program; the caller owns
 * the pointer it gets. The others build a bare SearchWindow, which reads no database, and fill its
 * lists by hand. A RecordingPrompts made before the window collects the messages shown, so tests
 * can count and read them. After each test cleanup checks that no window is left, so windows are
 * held by scope.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "query/Criterion.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/Program.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::SearchWindow;

using kestrix::MessageIcon;

namespace {

// Loads the search window as "&OK" does, on the given file.
SearchWindow* LoadOn(const QString& path) {
    // The static is set before the window opens and stays set afterwards. A later pick in lstSeqID
    // reads it again, so a test can move an open window to another file by changing it.
    DatabaseSelectionWindow::strConnect = kestrix::ConnectionStringFor(path);
    return kestrix::Program::instance().openSearchWindow(DatabaseSelectionWindow::strConnect);
}

// Reads the rows in order whether or not the list is on screen, so it also serves lists the window
// keeps hidden. The overload below does the same for combo boxes.
QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Labels, buttons of every kind and group boxes keep their text under different getters, so each
// is tried in turn. Any other widget gives a null string, which compares equal to the empty
// caption in the layout rows.
QString Caption(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* frame = qobject_cast<const QGroupBox*>(w))
        return frame->title();
    return QString();
}

// The distinct non-empty values of edge.mdb's Accession (it also holds "" and Null).
const QStringList kEdgeAccessions{"AB000004",  "AB000005",  "AB000006",  "AB000007",  "AB000008",
                                  "NM_000000", "NM_000002", "NM_000003", "NM_000007", "NM_000012",
                                  "NM_000014", "NM_000015", "NM_000016", "NM_000017", "NM_000018",
                                  "NM_000019", "NM_000020", "NM_000022", "NM_000027", "NM_000546",
                                  "NM_002467", "NM_007294", "NM_999999"};

// Works on its own copy and makes a comparison independent of letter case and order: "b", "A"
// becomes "a", "b". Repeats are kept, so a value listed twice where one is expected still fails.
QStringList Folded(QStringList values) {
    for (QString& v : values)
        v = v.toCaseFolded();
    values.sort();
    return values;
}

}  // namespace

// Qt Test pairs each test with the method of the same name ending in _data and runs the test once
// for each row that method adds.
class tst_SearchWindow : public GuiTestBase {
    Q_OBJECT

private slots:
    // Qt runs this after each test row, also after a failed one. The test's local variables are
    // gone by then, and the windows they own with them.
    void cleanup() { KESTRIX_VERIFY_NO_WINDOW_LEFT(); }

    void layout_data();
    void layout();
    void nothingClippedOrOverlapping();
    void startState();
    void projectAndLookups_data();
    void projectAndLookups();
    void emptyProject();
    void unreadableDatabase_data();
    void unreadableDatabase();
    void nullValueStopsLoad_data();
    void nullValueStopsLoad();
    void addCriteria_data();
    void addCriteria();
    void addKeepsInputsAndRepeats();
    void statisticNotPlainName();
    void removeCriteria();
    void modesKeepPanelState();
    void checkAndUncheckAll();
    void clickTogglesCheck();
    void matchValues_data();
    void matchValues();
    void matchRefilledFromLastPick();
    void matchReadsCurrentDatabase();
    void matchRefusedOrFailing_data();
    void matchRefusedOrFailing();
    void pickReadsOnEveryClick_data();
    void pickReadsOnEveryClick();
    void currentSearch();
    void validationFailure_data();
    void validationFailure();
};

void tst_SearchWindow::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    // The control's object name doubles as the row name, so a failure names the control at once.
    const auto row = [](const char* name, const char* container, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(container) << place
                            << QString::fromLatin1(text);
    };
    // Places are relative to the container and not to the window. lstClass at 8, 24 lies in Frame8
    // at 0, 8, in picSortSearch at 8, 48, in Frame6 at 15, 232, which puts it at 31, 312 in the
    // window.
    row("picTitle", "frmMain", QRect(0, 0, 787, 82), "");
    row("Image1", "picTitle", QRect(-11, -3, 416, 92), "");
    row("Label1", "picTitle", QRect(431, 40, 280, 29), "Kestrix Version 2");
    row("Label2", "picTitle", QRect(404, 8, 345, 29), "Orvanta Section");
    row("Frame1", "frmMain", QRect(15, 89, 247, 51), "Project");
    row("Frame5", "frmMain", QRect(266, 89, 247, 51), "Report");
    row("Frame4", "frmMain", QRect(519, 89, 247, 51), "Technology");
    row("Frame2", "frmMain", QRect(15, 153, 359, 51), "Investigators");
    row("Frame3", "frmMain", QRect(407, 153, 359, 51), "Bioinformaticians");
    row("lblProject", "Frame1", QRect(8, 21, 82, 16), "Project Name");
    row("lblReport", "Frame5", QRect(10, 21, 41, 16), "Report");
    row("lblTechnology", "Frame4", QRect(10, 21, 72, 16), "Technology");
    row("lblInvestigator", "Frame2", QRect(10, 21, 109, 16), "Investigator Name");
    row("lblInformatician", "Frame3", QRect(10, 21, 75, 16), "Informatician");
    row("Frame6", "frmMain", QRect(15, 232, 759, 289), "Results View Criteria");
    row("optFilterSearch", "Frame6", QRect(16, 23, 229, 22), "Filtered, Sorted List Search");
    row("optSeqSearch", "Frame6", QRect(248, 24, 229, 22), "Sequence Specific Search");
    // Both search panels start at the same point of Frame6, which works because one of them is
    // hidden while the other is shown.
    row("picSortSearch", "Frame6", QRect(8, 48, 738, 231), "");
    row("picSeqSearch", "Frame6", QRect(8, 48, 721, 171), "");
    row("Frame8", "picSortSearch", QRect(0, 8, 273, 129), "Class");
    row("lstClass", "Frame8", QRect(8, 24, 257, 64), "");
    row("cmdUncheck", "Frame8", QRect(16, 96, 97, 25), "Uncheck All");
    row("cmdCheck", "Frame8", QRect(144, 96, 89, 25), "Check All");
    row("Frame7", "picSortSearch", QRect(0, 144, 271, 87), "Sort By");
    row("lstSort", "Frame7", QRect(8, 32, 241, 24), "");
    row("optAsc", "Frame7", QRect(8, 56, 81, 24), "Ascending");
    row("optDesc", "Frame7", QRect(128, 56, 93, 32), "Descending");
    row("Label5", "picSortSearch", QRect(278, 3, 60, 16), "Statistic:");
    row("lstStatistic", "picSortSearch", QRect(278, 24, 225, 24), "");
    row("Label4", "picSortSearch", QRect(526, 3, 66, 16), "Operator:");
    row("lstOperator", "picSortSearch", QRect(526, 24, 73, 24), "");
    row("Label7", "picSortSearch", QRect(622, 3, 51, 16), "Cut-Off:");
    row("txtCutOff", "picSortSearch", QRect(622, 24, 98, 24), "");
    row("chkAbs", "picSortSearch", QRect(528, 64, 136, 33), "Absolute Value");
    row("cmdAddCriteria", "picSortSearch", QRect(280, 136, 129, 26), "&Add Criteria");
    row("cmdRemoveCriteria", "picSortSearch", QRect(280, 168, 129, 26), "&Remove Criteria");
    row("cmdRemoveAll", "picSortSearch", QRect(280, 200, 129, 26), "R&emove All");
    row("lstCriteria", "picSortSearch", QRect(425, 128, 295, 100), "");
    row("Label6", "picSeqSearch", QRect(4, 3, 77, 16), "Search On:");
    row("lstSeqID", "picSeqSearch", QRect(8, 24, 241, 43), "");
    row("Label8", "picSeqSearch", QRect(270, 3, 46, 16), "Match:");
    row("lstMatch", "picSeqSearch", QRect(280, 24, 281, 79), "");
    row("cmdCheckMatch", "picSeqSearch", QRect(304, 112, 97, 25), "Check All");
    row("cmdUncheckMatch", "picSeqSearch", QRect(424, 112, 97, 25), "Uncheck All");
    row("cmdReport", "frmMain", QRect(192, 536, 129, 30), "&View Results");
    row("cmdNewDB", "frmMain", QRect(336, 536, 129, 30), "&New Database");
    row("cmdExit", "frmMain", QRect(480, 536, 129, 30), "E&xit");
}

// Every control at its place, in its container, with its caption, before any database is read.
void tst_SearchWindow::layout() {
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    // No connection string is given and nothing is loaded, so the captions compared are the design
    // texts.
    SearchWindow window(kestrix::Program::instance());
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrix"));
    QCOMPARE(window.size(), QSize(787, 579));
    // Controls are found by object name, so renaming one breaks this test as well as the code that
    // uses the name. The check on the next line must come before the pointer is used.
    auto* w = window.findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->parentWidget()->objectName(), container);
    // A caption wider in this font than in the design face may widen its control to the right.
    QCOMPARE(w->pos(), place.topLeft());
    QCOMPARE(w->height(), place.height());
    // The width may grow by at most 24 pixels: a button designed 129 wide passes from 129 to 153.
    // A narrower control fails, as does one whose position moved to make room.
    QVERIFY2(w->width() >= place.width() && w->width() <= place.width() + 24,
             qPrintable(QString::number(w->width())));
    QCOMPARE(Caption(w), caption);
}

// On a loaded database: no caption is cut off and no two controls of one container overlap.
void tst_SearchWindow::nothingClippedOrOverlapping() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    for (QWidget* panel :
         {static_cast<QWidget*>(w->picSortSearch), static_cast<QWidget*>(w->picSeqSearch)}) {
        // The panel is switched before the controls are walked, since those of the hidden panel
        // are passed over. Without both turns of the loop half of the criteria controls would go
        // unmeasured.
        panel == w->picSeqSearch ? w->optSeqSearch_Click() : w->optFilterSearch_Click();
        for (QWidget* c : w->findChildren<QWidget*>()) {
            // The window is never shown here, so isVisible would be false for every control.
            // isVisibleTo asks whether the control would show if the window did. Controls without
            // an object name are left out, which spares parts that Qt builds inside its own
            // widgets.
            if (!c->isVisibleTo(w.get()) || c->objectName().isEmpty())
                continue;
            // The title area is exempt because its picture and labels meet by design: Image1
            // covers x up to 404 and Label2 starts at 404.
            const bool caption = !Caption(c).isEmpty() && c->parentWidget() != w->picTitle;
            // Labels named with lbl take their text from the database and its length is open, so
            // they are only held to the width of their frame. Other captions are fixed and must
            // fit by their size hint. Group boxes are skipped, as their hint also reflects more
            // than the title.
            if (caption && c->objectName().startsWith(QLatin1String("lbl")))
                QVERIFY2(c->width() <= c->parentWidget()->width(), qPrintable(c->objectName()));
            else if (caption && !qobject_cast<QGroupBox*>(c))
                QVERIFY2(c->sizeHint().width() <= c->width(), qPrintable(c->objectName()));
            // Only siblings are compared: their geometries share one coordinate system, and a
            // child is bound to lie over its own parent. Each pair comes up twice, once from
            // either side.
            for (QWidget* other :
                 c->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other == c || !other->isVisibleTo(w.get()) || other->objectName().isEmpty() ||
                    c->parentWidget() == w->picTitle)
                    continue;
                QVERIFY2(!c->geometry().intersects(other->geometry()),
                         qPrintable(c->objectName() + QStringLiteral(" overlaps ") +
                                    other->objectName()));
            }
        }
    }
}

void tst_SearchWindow::startState() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    // The window registers itself as the current one while it lives; the end of this test checks
    // that it takes the entry back.
    QCOMPARE(SearchWindow::Current(), w.get());
    QCOMPARE(w->strConnect, DatabaseSelectionWindow::strConnect);
    QVERIFY(w->optFilterSearch->isChecked());
    QVERIFY(!w->optSeqSearch->isChecked());
    QVERIFY(w->optAsc->isChecked());
    QVERIFY(!w->optDesc->isChecked());
    QVERIFY(w->picSortSearch->isVisibleTo(w.get()));
    QVERIFY(!w->picSeqSearch->isVisibleTo(w.get()));
    // These three hidden lists hold the identifiers and column names that belong to the display
    // texts of the visible lists, row for row.
    QVERIFY(!w->lstClassID->isVisibleTo(w.get()));
    QVERIFY(!w->lstSortList->isVisibleTo(w.get()));
    QVERIFY(!w->lstStatisticList->isVisibleTo(w.get()));
    // Index -1 means that nothing is picked yet. The user has to choose a statistic and an
    // operator before a criterion is accepted, as the refusal rows of addCriteria show.
    QCOMPARE(w->lstStatistic->currentIndex(), -1);
    QCOMPARE(w->lstOperator->currentIndex(), -1);
    QCOMPARE(w->lstSort->currentIndex(), -1);
    // The operators carry leading blanks for display. They do not reach a criterion, where one
    // blank stands on each side of the operator.
    QCOMPARE(Items(w->lstOperator),
             (QStringList{"     =", "     <", "     >", "    <=", "    >="}));
    QVERIFY(!w->lstStatistic->isEditable() && !w->lstOperator->isEditable() &&
            !w->lstSort->isEditable());
    QVERIFY(w->lstSeqID->selectedItems().isEmpty());
    QCOMPARE(w->lstMatch->count(), 0);
    QCOMPARE(w->lstCriteria->count(), 0);
    QVERIFY(w->txtCutOff->text().isEmpty());
    QVERIFY(!w->chkAbs->isChecked());
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.Describe()));
    // Destroying the window must clear the current pointer, or later callers would reach a window
    // that is gone.
    w.reset();
    QCOMPARE(SearchWindow::Current(), nullptr);
}

void tst_SearchWindow::projectAndLookups_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("labels");  // project, investigators, informatician, ...
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QStringList>("classIds");
    QTest::addColumn<QStringList>("seqIds");
    QTest::addColumn<QStringList>("statistics");
    QTest::addColumn<QStringList>("statisticColumns");
    // The two lists of statistics run in parallel: "P-Value" is at index 1 in the display texts
    // and "PValue" at index 1 in the columns. The same holds for classes and their identifiers.
    QTest::newRow("demo") << "demo.mdb"
                          << QStringList{"HUVEC Hypoxia Time Course",
                                         "Dr. Maria Alvarez; Dr. James Okafor", "Ruth Lindqvist",
                                         "Affymetrix GeneChip HG-U133 Plus 2.0",
                                         "24 h hypoxia (1% O2) vs normoxia, RMA + limma"}
                          << QStringList{"Up-regulated in hypoxia", "Down-regulated in hypoxia",
                                         "Significant (FDR < 0.05)"}
                          << QStringList{"Up", "Down", "Sig"}
                          << QStringList{"Probe Set ID", "Gene Symbol", "GenBank Accession"}
                          << QStringList{"Fold Change", "P-Value", "False Discovery Rate",
                                         "t Statistic"}
                          << QStringList{"FoldChange", "PValue", "FDR", "TStat"};
    // Blanks trimmed at both ends only; the first of two rows; a deleted row ignored.
    QTest::newRow("edge, trimmed first row")
        << "edge.mdb"
        << QStringList{"Edge  Case   Project", "Ann Lee,  Bo Chen", "Cy  Dunn", "Two-colour  array",
                       "Report  One"}
        << QStringList{"Class A", "Class B", "Class C"} << QStringList{"ClsA", "ClsB", "ClsC"}
        << QStringList{"Probe ID", "Gene Symbol", "Accession"}
        << QStringList{"Score (signed)", "P-Value"} << QStringList{"Score", "PValue"};
    // Lookup tables without rows are no error: the project labels are filled, the lists stay empty
    // and the test expects no message.
    QTest::newRow("empty lookups")
        << "empty-lookups.mdb"
        << QStringList{"Empty Lookup Tables", "A. Nobody", "B. Nobody", "Agilent 4x44K",
                       "Lookup tables without rows"}
        << QStringList{} << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    // The start-up never reads Class-Indicator.
    QTest::newRow("no class indicator")
        << "missing-table.mdb" << QStringList{} << QStringList{"Up-regulated", "Down-regulated"}
        << QStringList{"Up", "Down"} << QStringList{"Probe Set ID", "Gene Symbol"}
        << QStringList{"P-Value", "Fold Change"} << QStringList{"PValue", "FoldChange"};
}

void tst_SearchWindow::projectAndLookups() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, classes);
    QFETCH(QStringList, classIds);
    QFETCH(QStringList, seqIds);
    QFETCH(QStringList, statistics);
    QFETCH(QStringList, statisticColumns);
    KESTRIX_FIXTURE(path, fixture);
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.Describe()));
    // A row without labels leaves them unchecked, as the one for missing-table.mdb does, and
    // compares just the lists.
    if (!labels.isEmpty()) {
        // The order must match the order in which the rows give their labels. Comparing all five
        // as one list shows every difference in a single run.
        const QStringList shown{w->lblProject->text(), w->lblInvestigator->text(),
                                w->lblInformatician->text(), w->lblTechnology->text(),
                                w->lblReport->text()};
        QCOMPARE(shown, labels);
    }
    QCOMPARE(w->lstClass->Texts(), classes);
    // Each class starts checked, so a fresh window searches all classes until the user takes some
    // out.
    QCOMPARE(w->lstClass->CheckedCount(), int(classes.size()));
    QCOMPARE(Items(w->lstClassID), classIds);
    QCOMPARE(Items(w->lstSeqID), seqIds);
    QCOMPARE(Items(w->lstStatistic), statistics);
    // Sorting offers the same statistics in the same order, so one index names the same statistic
    // in both boxes and both hidden column lists.
    QCOMPARE(Items(w->lstSort), statistics);
    QCOMPARE(Items(w->lstStatisticList), statisticColumns);
    QCOMPARE(Items(w->lstSortList), statisticColumns);
}

void tst_SearchWindow::emptyProject() {
    KESTRIX_FIXTURE(path, "empty-project.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    // A project table without rows gives one message and no exception: the load still returns a
    // window, which the checks below go on to use. The count is checked before the first message
    // is taken, as that needs a list with something in it.
    QCOMPARE(prompts.messages().size(), 1);
    const RecordingPrompts::Shown& shown = prompts.messages().constFirst();
    QCOMPARE(shown.text, QStringLiteral("Unable To Find Project Information"));
    QCOMPARE(shown.title, QStringLiteral("Project Information Not Found"));
    QCOMPARE(shown.icon, MessageIcon::Critical);
    // Design texts stay, and the lookup tables, which have rows, are not read.
    QCOMPARE(w->lblProject->text(), QStringLiteral("Project Name"));
    QCOMPARE(w->lblInvestigator->text(), QStringLiteral("Investigator Name"));
    QCOMPARE(w->lblInformatician->text(), QStringLiteral("Informatician"));
    QCOMPARE(w->lblTechnology->text(), QStringLiteral("Technology"));
    QCOMPARE(w->lblReport->text(), QStringLiteral("Report"));
    // Nothing in these lists shows that the load stopped at the missing project before it came to
    // the lookup tables.
    QCOMPARE(w->lstClass->count(), 0);
    QCOMPARE(w->lstClassID->count(), 0);
    QCOMPARE(w->lstSeqID->count(), 0);
    QCOMPARE(w->lstStatistic->count(), 0);
    QCOMPARE(w->lstSort->count(), 0);
    QVERIFY(w->picSortSearch->isVisibleTo(w.get()));
}

void tst_SearchWindow::unreadableDatabase_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("text file") << "not-a-database.mdb";
    QTest::newRow("empty file") << "empty-file.mdb";
    QTest::newRow("truncated") << "truncated.mdb";
    // A path with no file behind it has to fail in the same way as a damaged file, with an error
    // that names it.
    QTest::newRow("no such file") << "no-such-file.mdb";
}

// The load fails with the database layer's error and leaves no window behind.
void tst_SearchWindow::unreadableDatabase() {
    QFETCH(QString, fixture);
    KESTRIX_FIXTURE(demo, QStringLiteral("demo.mdb"));
    // The path is put together here without asking whether the file exists, since one row names a
    // file that does not.
    const QString path = SharedFiles::path(QStringLiteral("fixtures/") + fixture);
    RecordingPrompts prompts;
    // The text stays empty if the load does not throw. An empty text cannot contain the fixture's
    // name, so a load that wrongly succeeds fails the test too.
    QString message;
    try {
        LoadOn(path);
    } catch (const kestrix::DbError& error) {
        message = error.message();
    }
    QVERIFY2(message.contains(fixture), qPrintable(message));
    // The error travels as an exception to the caller, and the window itself shows no message on
    // the way.
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.Describe()));
    QCOMPARE(SearchWindow::Current(), nullptr);
}

void tst_SearchWindow::nullValueStopsLoad_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("column");
    QTest::newRow("project column") << "null-project"
                                    << "Technology";
    QTest::newRow("lookup column") << "null-class"
                                   << "ClassNames";
}

// A Null cannot be shown as a label or list item: the load stops with a message naming it.
void tst_SearchWindow::nullValueStopsLoad() {
    QFETCH(QString, fixture);
    QFETCH(QString, column);
    // An empty path means that the database could not be made, which is reported here instead of
    // as a confusing load error later.
    const QString path = PackedFixture(fixture);
    QVERIFY2(!path.isEmpty(), qPrintable(fixture + QStringLiteral(".mdb was not packed")));
    RecordingPrompts prompts;
    QString message;
    try {
        LoadOn(path);
    } catch (const kestrix::DbError& error) {
        message = error.message();
    }
    // Both the column and the full path must be in the text, so the user can tell which value in
    // which file is to be filled in.
    QVERIFY2(message.contains(column) && message.contains(path), qPrintable(message));
    QCOMPARE(SearchWindow::Current(), nullptr);
    QVERIFY(prompts.messages().isEmpty());
}

void tst_SearchWindow::addCriteria_data() {
    QTest::addColumn<int>("statistic");  // index in lstStatistic, -1 for none
    QTest::addColumn<int>("op");         // index in lstOperator, -1 for none
    QTest::addColumn<QString>("cutOff");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("line");     // the added line, or empty when refused
    QTest::addColumn<QString>("message");  // the refusal under "Input Required"
    const QString missing =
        QStringLiteral("A Criteria Requires A Statistic, An Operator And a Cut-Off");
    const QString notNumber = QStringLiteral("The Cut-Off Must Be A Number");
    // Index 1 gives "PValue" from the hidden column list, index 3 gives "<=" without its padding,
    // and " 0.05 " loses its outer blanks; joined with single blanks they make "PValue <= 0.05".
    QTest::newRow("plain, blanks trimmed") << 1 << 3 << " 0.05 " << false << "PValue <= 0.05"
                                           << "";
    QTest::newRow("absolute") << 1 << 3 << " 0.05 " << true << "ABS(PValue) <= 0.05"
                              << "";
    // The visible text at index 0 is "Fold Change", but a criterion is built from the column name,
    // because that is what the query has to use.
    QTest::newRow("column name, not display") << 0 << 4 << "2" << false << "FoldChange >= 2"
                                              << "";
    // The cut-off is checked as a number but kept as typed: it stays -1.5E+3 and is not rewritten
    // as -1500. In the same way .5 below gets no leading zero.
    QTest::newRow("signed exponent") << 3 << 1 << "-1.5E+3" << false << "TStat < -1.5E+3"
                                     << "";
    QTest::newRow("point first") << 2 << 0 << ".5" << true << "ABS(FDR) = .5"
                                 << "";
    QTest::newRow("no statistic") << -1 << 3 << "0.05" << false << "" << missing;
    QTest::newRow("no operator") << 1 << -1 << "0.05" << false << "" << missing;
    QTest::newRow("no cut-off") << 1 << 3 << "" << false << "" << missing;
    QTest::newRow("nothing at all") << -1 << -1 << "" << true << "" << missing;
    // Blanks count as an entry: the test for a missing cut-off looks at the text before trimming.
    // The trimmed text is then empty and fails as a number, which is why the message differs from
    // the row with no cut-off.
    QTest::newRow("blanks only") << 1 << 3 << "   " << false << "" << notNumber;
    QTest::newRow("text") << 1 << 3 << "abc" << false << "" << notNumber;
    // The cut-off becomes part of the criterion, so the whole text must be a number; one that
    // merely starts with a number is refused.
    QTest::newRow("statement in cut-off") << 1 << 3 << "1 or 1=1" << false << "" << notNumber;
    // The decimal sign is the point, whatever the user's own habit is.
    QTest::newRow("comma decimal") << 1 << 3 << "0,05" << false << "" << notNumber;
    // Just blanks are trimmed. A tab stays in the text and makes it fail, although " 0.05 "
    // passes.
    QTest::newRow("tab around") << 1 << 3 << "\t1" << false << "" << notNumber;
}

void tst_SearchWindow::addCriteria() {
    QFETCH(int, statistic);
    QFETCH(int, op);
    QFETCH(QString, cutOff);
    QFETCH(bool, absolute);
    QFETCH(QString, line);
    QFETCH(QString, message);
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    // A line already in the list shows that an accepted criterion is added at the end and that a
    // refused one leaves the list as it was.
    w->lstCriteria->addItem(QStringLiteral("FDR < 0.1"));
    w->lstStatistic->setCurrentIndex(statistic);
    w->lstOperator->setCurrentIndex(op);
    w->txtCutOff->setText(cutOff);
    w->chkAbs->setChecked(absolute);
    // The real button is clicked instead of calling its handler, so the connection between the two
    // is tested as well.
    w->cmdAddCriteria->click();
    if (message.isEmpty()) {
        QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.Describe()));
        QCOMPARE(Items(w->lstCriteria), (QStringList{"FDR < 0.1", line}));
    } else {
        QCOMPARE(prompts.messages().size(), 1);
        QCOMPARE(prompts.messages().constFirst().text, message);
        QCOMPARE(prompts.messages().constFirst().title, QStringLiteral("Input Required"));
        QCOMPARE(prompts.messages().constFirst().icon, MessageIcon::Exclamation);
        QCOMPARE(Items(w->lstCriteria), QStringList{"FDR < 0.1"});
    }
}

void tst_SearchWindow::addKeepsInputsAndRepeats() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    w->lstStatistic->setCurrentIndex(2);
    w->lstOperator->setCurrentIndex(2);
    w->txtCutOff->setText(QStringLiteral(" 3 "));
    w->chkAbs->setChecked(true);
    w->cmdAddCriteria_Click();
    w->cmdAddCriteria_Click();
    // The second line is the same as the first and is still added: the window does not look for
    // repeats.
    QCOMPARE(Items(w->lstCriteria), (QStringList{"ABS(FDR) > 3", "ABS(FDR) > 3"}));
    QCOMPARE(w->lstStatistic->currentIndex(), 2);
    QCOMPARE(w->lstOperator->currentIndex(), 2);
    // The blanks are still in the box, so trimming must work on a copy of the text and not write
    // it back.
    QCOMPARE(w->txtCutOff->text(), QStringLiteral(" 3 "));
    QVERIFY(w->chkAbs->isChecked());
    QVERIFY(prompts.messages().isEmpty());
}

// A statistic column name that cannot stand bare in a statement is refused when added.
void tst_SearchWindow::statisticNotPlainName() {
    KESTRIX_FIXTURE(path, "bad-names.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    // The load accepts a column name with a blank in it; the name is judged when it is used in a
    // criterion.
    QCOMPARE(Items(w->lstStatisticList), (QStringList{"FoldChange", "P Value"}));
    w->lstStatistic->setCurrentIndex(1);
    w->lstOperator->setCurrentIndex(1);
    w->txtCutOff->setText(QStringLiteral("0.05"));
    w->cmdAddCriteria_Click();
    QCOMPARE(w->lstCriteria->count(), 0);
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().constFirst().title, QStringLiteral("Input Required"));
    QCOMPARE(prompts.messages().constFirst().icon, MessageIcon::Exclamation);
    // The message must quote the column name, not the display text, so that the user can find it
    // in the database.
    QVERIFY2(prompts.messages().constFirst().text.contains(QStringLiteral("\"P Value\"")),
             qPrintable(prompts.Describe()));
    // Operator and cut-off still stand from the refused attempt, so changing the statistic alone
    // is enough to make the criterion valid. Index 1 of the operators is "<".
    w->lstStatistic->setCurrentIndex(0);
    w->cmdAddCriteria_Click();
    QCOMPARE(Items(w->lstCriteria), QStringList{"FoldChange < 0.05"});
}

void tst_SearchWindow::removeCriteria() {
    RecordingPrompts prompts;
    // Removing lines needs no database, so a bare window with lines added by hand will do.
    SearchWindow w(kestrix::Program::instance());
    w.cmdRemoveAll_Click();  // an empty list stays empty
    w.cmdRemoveCriteria_Click();
    QCOMPARE(w.lstCriteria->count(), 0);
    w.lstCriteria->addItems({"A > 1", "B > 2", "C > 3"});
    w.cmdRemoveCriteria_Click();  // nothing selected: nothing happens
    QCOMPARE(Items(w.lstCriteria), (QStringList{"A > 1", "B > 2", "C > 3"}));
    // Row 1 is "B > 2", with a line on either side of it, so removing a wrong neighbour would
    // show.
    w.lstCriteria->setCurrentRow(1);
    w.cmdRemoveCriteria->click();
    QCOMPARE(Items(w.lstCriteria), (QStringList{"A > 1", "C > 3"}));
    // No line is picked after the removal, so pressing again removes nothing.
    w.cmdRemoveCriteria->click();
    QCOMPARE(Items(w.lstCriteria), (QStringList{"A > 1", "C > 3"}));
    w.cmdRemoveAll->click();
    QCOMPARE(w.lstCriteria->count(), 0);
    QVERIFY(prompts.messages().isEmpty());
}

void tst_SearchWindow::modesKeepPanelState() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    // This test needs a window on the screen: isVisible is true only there, and the mouse clicks
    // go to real positions.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // From here on each control of the filter panel gets a value that differs from its start, so a
    // reset during the switches cannot pass unseen.
    w->lstClass->SetChecked(1, false);
    w->lstCriteria->addItem(QStringLiteral("PValue < 0.05"));
    w->lstSort->setCurrentIndex(2);
    w->optDesc->setChecked(true);

    QTest::mouseClick(w->optFilterSearch, Qt::LeftButton);  // already set: nothing changes
    QVERIFY(w->picSortSearch->isVisible());
    QVERIFY(!w->picSeqSearch->isVisible());

    QTest::mouseClick(w->optSeqSearch, Qt::LeftButton);
    QVERIFY(w->picSeqSearch->isVisible());
    QVERIFY(!w->picSortSearch->isVisible());
    QVERIFY(!w->optFilterSearch->isChecked());
    // Picking an identifier fills the match list, which gives the sequence panel some state of its
    // own to keep.
    w->lstSeqID->setCurrentRow(1);
    QVERIFY(w->lstMatch->count() > 0);
    w->lstMatch->SetChecked(0, true);

    QTest::mouseClick(w->optFilterSearch, Qt::LeftButton);
    QVERIFY(w->picSortSearch->isVisible());
    QVERIFY(!w->picSeqSearch->isVisible());
    // The demo file has three classes and the second was unchecked above, hence true, false, true.
    QCOMPARE(w->lstClass->CheckStates(), (std::vector<bool>{true, false, true}));
    QCOMPARE(Items(w->lstCriteria), QStringList{"PValue < 0.05"});
    QCOMPARE(w->lstSort->currentIndex(), 2);
    QVERIFY(w->optDesc->isChecked());

    QTest::mouseClick(w->optSeqSearch, Qt::LeftButton);
    QCOMPARE(w->lstSeqID->currentRow(), 1);
    // Reading the values again would clear the checks. One that is still set shows that coming
    // back to the panel did not refill the list.
    QVERIFY(w->lstMatch->IsChecked(0));
    QCOMPARE(w->lstMatch->CheckedCount(), 1);
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.Describe()));
}

void tst_SearchWindow::checkAndUncheckAll() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    w->cmdCheckMatch->click();  // empty lists stay empty
    w->cmdUncheckMatch->click();
    QCOMPARE(w->lstMatch->count(), 0);

    // One class is unchecked before the button is pressed, and one is checked before the opposite
    // button, so each button is tried on a list in a mixed state.
    w->lstClass->SetChecked(0, false);
    w->cmdUncheck->click();
    QCOMPARE(w->lstClass->CheckedCount(), 0);
    w->lstClass->SetChecked(2, true);
    w->cmdCheck->click();
    QCOMPARE(w->lstClass->CheckedCount(), 3);

    w->lstSeqID->setCurrentRow(2);
    const int values = w->lstMatch->count();
    // More than one value is needed, since the check below is set on index 1.
    QVERIFY(values > 1);
    // Values start unchecked, the opposite of the classes: the user picks what to match.
    QCOMPARE(w->lstMatch->CheckedCount(), 0);
    w->lstMatch->SetChecked(1, true);
    w->cmdCheckMatch->click();
    QCOMPARE(w->lstMatch->CheckedCount(), values);
    w->cmdUncheckMatch->click();
    QCOMPARE(w->lstMatch->CheckedCount(), 0);
    QCOMPARE(w->lstClass->CheckedCount(), 3);  // the other list is left alone
    QVERIFY(prompts.messages().isEmpty());
}

// A click anywhere on an item, or the space bar, toggles its check, and selects nothing else.
void tst_SearchWindow::clickTogglesCheck() {
    SearchWindow w(kestrix::Program::instance());
    // Both items start checked, so the first toggle is seen as a change to unchecked.
    w.lstClass->AddItem(QStringLiteral("First"), true);
    w.lstClass->AddItem(QStringLiteral("Second"), true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The rectangle is in coordinates of the list's viewport, so the clicks must be sent to the
    // viewport and not to the list itself.
    const QRect second = w.lstClass->visualItemRect(w.lstClass->item(1));
    QTest::mouseClick(w.lstClass->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(w.lstClass->CheckStates(), (std::vector<bool>{true, false}));
    // This click lands near the left edge, where the check box is drawn. It must toggle once: if
    // the box and the item both answered the click, the state would end where it began.
    QTest::mouseClick(w.lstClass->viewport(), Qt::LeftButton, {},
                      QPoint(second.left() + 8, second.center().y()));
    QCOMPARE(w.lstClass->CheckStates(), (std::vector<bool>{true, true}));
    // The space bar acts on the current item, which the clicks above have made the second one.
    QTest::keyClick(w.lstClass, Qt::Key_Space);
    QCOMPARE(w.lstClass->CheckStates(), (std::vector<bool>{true, false}));
    QVERIFY(w.lstClass->selectedItems().isEmpty());
}

void tst_SearchWindow::matchValues_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("folded");  // expected values, case-folded and sorted
    // Outer blanks are part of a value: "abc", " ABC" and "ABC " are three entries. Quotes,
    // commas, wildcards and line breaks must come through unchanged as well.
    QTest::newRow("gene symbol: no empty, no Null, once each")
        << "Gene Symbol"
        << Folded({"TP53", "O'Brien", "abc", " ABC", "ABC ", "'quoted'", "It''s", "A,B",
                   "say \"hi\"", "two\r\nlines", "  padded  ", "A*B?", "BRCA1", "MYC", "Name",
                   "ZERO", "NEGID", "MAXID"});
    QTest::newRow("accession") << "Accession" << Folded(kEdgeAccessions);
}

void tst_SearchWindow::matchValues() {
    QFETCH(QString, column);
    QFETCH(QStringList, folded);
    KESTRIX_FIXTURE(path, "edge.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    // The item is looked up by its text, so the test does not depend on its position. The count is
    // checked first because taking the first of an empty list is not allowed.
    const QList<QListWidgetItem*> found = w->lstSeqID->findItems(column, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    // Selecting the item is enough to start the read; it does not have to become the current row
    // or be clicked.
    found.constFirst()->setSelected(true);
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.Describe()));
    QCOMPARE(Folded(w->lstMatch->Texts()), folded);
    QCOMPARE(w->lstMatch->CheckedCount(), 0);
}

void tst_SearchWindow::matchRefilledFromLastPick() {
    KESTRIX_FIXTURE(path, "edge.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    w->lstSeqID->setCurrentRow(1);  // Gene Symbol
    // All values are checked before the second pick, so checks carried over by position into the
    // new list would be noticed.
    w->cmdCheckMatch_Click();
    QVERIFY(w->lstMatch->count() > 3);
    w->lstSeqID->setCurrentRow(2);  // Accession
    QCOMPARE(Folded(w->lstMatch->Texts()), Folded(kEdgeAccessions));
    QCOMPARE(w->lstMatch->CheckedCount(), 0);
    // Picking nothing leaves nothing to list.
    w->lstSeqID->clearSelection();
    QCOMPARE(w->lstMatch->count(), 0);
    QVERIFY(prompts.messages().isEmpty());
}

// Each pick takes the selection window's connection string at that moment.
void tst_SearchWindow::matchReadsCurrentDatabase() {
    KESTRIX_FIXTURE(edge, "edge.mdb");
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(edge));
    // The open window still holds the string for edge.mdb here. The change reaches it with the
    // next pick, which copies the static into the window's own strConnect before reading.
    DatabaseSelectionWindow::strConnect = kestrix::ConnectionStringFor(demo);
    w->lstSeqID->setCurrentRow(1);  // Gene Symbol, a column both databases have
    QCOMPARE(w->strConnect, kestrix::ConnectionStringFor(demo));
    // The pair of checks tells the databases apart: GAPDH is looked for as a demo value and
    // O'Brien as one of edge.mdb. The second ignores case, so no spelling of it slips through.
    QVERIFY(w->lstMatch->Texts().contains(QStringLiteral("GAPDH")));
    QVERIFY(!w->lstMatch->Texts().contains(QStringLiteral("O'Brien"), Qt::CaseInsensitive));
}

void tst_SearchWindow::matchRefusedOrFailing_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("title");
    // The icon travels as an int through the data table and is compared as an int below.
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("named");  // a text the message holds
    QTest::newRow("bracket in name")
        << "Gene]Symbol"
        << "Input Required" << int(MessageIcon::Exclamation) << "\"Gene]Symbol\"";
    // This name is well formed, so it gets as far as the database and fails there: the title is
    // the program's own and the text names the file. The name in the row above is refused as wrong
    // input instead.
    QTest::newRow("no such column") << "Missing Column"
                                    << "Kestrix" << int(MessageIcon::Critical) << "bad-names.mdb";
}

void tst_SearchWindow::matchRefusedOrFailing() {
    QFETCH(QString, column);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QString, named);
    KESTRIX_FIXTURE(path, "bad-names.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    // A pick that works comes first, so the list has values in it and the failing pick has
    // something to clear. Otherwise the empty list checked below would prove nothing.
    w->lstSeqID->setCurrentRow(0);
    QVERIFY(w->lstMatch->count() > 0);
    // A name the fixture does not offer is added to the list by hand, after which both rows go
    // through the same pick.
    if (w->lstSeqID->findItems(column, Qt::MatchExactly).isEmpty())
        w->lstSeqID->addItem(column);
    w->lstSeqID->findItems(column, Qt::MatchExactly).constFirst()->setSelected(true);
    QCOMPARE(w->lstMatch->count(), 0);
    QCOMPARE(prompts.messages().size(), 1);
    const RecordingPrompts::Shown& shown = prompts.messages().constFirst();
    QCOMPARE(shown.title, title);
    QCOMPARE(int(shown.icon), icon);
    QVERIFY2(shown.text.contains(named), qPrintable(shown.text));
}

void tst_SearchWindow::pickReadsOnEveryClick_data() {
    QTest::addColumn<bool>("alreadySelected");
    QTest::newRow("another item") << false;
    QTest::newRow("the selected item") << true;
}

// A click on an identifier reads its values from the current database, also when it is the one
// selected, and reads them once. A name holding "]" shows one message a read, so it counts them.
void tst_SearchWindow::pickReadsOnEveryClick() {
    QFETCH(bool, alreadySelected);
    KESTRIX_FIXTURE(edge, "edge.mdb");
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(edge));
    // The identifier list lies in the sequence panel, which has to be showing before its items can
    // be clicked.
    w->optSeqSearch->click();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The list is 43 pixels high by design, so later items can lie outside the view. Scrolling
    // first brings the item in, and its rectangle is taken after that because scrolling moves it.
    const auto click = [&w](QListWidgetItem* item) {
        w->lstSeqID->scrollToItem(item);
        QTest::mouseClick(w->lstSeqID->viewport(), Qt::LeftButton, {},
                          w->lstSeqID->visualItemRect(item).center());
    };

    QListWidgetItem* symbol = w->lstSeqID->item(1);  // Gene Symbol, in both databases
    // In this case the values of edge.mdb are read and checked beforehand. The click changes no
    // selection, so the new values can come only from the click itself.
    if (alreadySelected) {
        symbol->setSelected(true);
        w->cmdCheckMatch_Click();
    }
    DatabaseSelectionWindow::strConnect = kestrix::ConnectionStringFor(demo);
    click(symbol);
    QVERIFY(symbol->isSelected());
    QVERIFY(w->lstMatch->Texts().contains(QStringLiteral("GAPDH")));
    QVERIFY(!w->lstMatch->Texts().contains(QStringLiteral("O'Brien"), Qt::CaseInsensitive));
    // The checks set before the click must be gone, as they belonged to the old values.
    QCOMPARE(w->lstMatch->CheckedCount(), 0);

    w->lstSeqID->addItem(QStringLiteral("Gene]Symbol"));
    QListWidgetItem* bracket = w->lstSeqID->item(w->lstSeqID->count() - 1);
    // Selecting the item by code causes a read of its own and with it a message, which is why the
    // record is cleared before the click that counts.
    if (alreadySelected)
        bracket->setSelected(true);
    prompts.Clear();
    click(bracket);
    QVERIFY(bracket->isSelected());
    // For an item not yet selected the click also changes the selection. Exactly one message shows
    // that these two events together lead to one read.
    QCOMPARE(prompts.messages().size(), 1);
}

void tst_SearchWindow::currentSearch() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    RecordingPrompts prompts;
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    // Each part of the state is moved off its start value before it is read, so a field that was
    // never filled in cannot match by chance.
    w->lstClass->SetChecked(0, false);
    w->lstCriteria->addItems({"PValue < 0.05", "ABS(FoldChange) >= 2"});
    w->lstSort->setCurrentIndex(3);
    w->optDesc->setChecked(true);
    w->optSeqSearch->click();
    w->lstSeqID->setCurrentRow(1);
    w->lstMatch->SetChecked(1, true);

    const kestrix::SearchState state = w->currentSearch();
    // The sequence search is the active mode, yet the filter half of the state is filled in as
    // well, as the next checks show.
    QVERIFY(!state.filterMode);
    // All identifiers are handed on, with the checks in a separate list of equal order; "Up" is
    // there although its check is false. Whoever uses the state has to read the two together.
    QCOMPARE(state.filtered.classIds, (QStringList{"Up", "Down", "Sig"}));
    QCOMPARE(state.filtered.classChecked, (std::vector<bool>{false, true, true}));
    QCOMPARE(state.filtered.criteria, (QStringList{"PValue < 0.05", "ABS(FoldChange) >= 2"}));
    // The sort names are columns, not display texts, and the index points into them: 3 is "TStat".
    QCOMPARE(state.filtered.sortColumns, (QStringList{"FoldChange", "PValue", "FDR", "TStat"}));
    QCOMPARE(state.filtered.sortIndex, 3);
    QVERIFY(!state.filtered.ascending);
    // The sequence column is the text shown in the list, as there is no hidden list of column
    // names beside it.
    QCOMPARE(state.sequence.column, QStringLiteral("Gene Symbol"));
    QCOMPARE(state.sequence.matchValues, w->lstMatch->Texts());
    QCOMPARE(state.sequence.matchChecked, w->lstMatch->CheckStates());
    QCOMPARE(w->lstMatch->CheckedCount(), 1);
    w->optFilterSearch->click();
    QVERIFY(w->currentSearch().filterMode);
}

void tst_SearchWindow::validationFailure_data() {
    // The target travels as an int and is turned back into the enumeration when the result is
    // built.
    QTest::addColumn<int>("focus");
    QTest::addColumn<bool>("fromOtherWindow");  // another window is active when it is refused
    QTest::addColumn<QString>("focused");
    using kestrix::FocusTarget;
    QTest::newRow("class list") << int(FocusTarget::lstClass) << false << "lstClass";
    QTest::newRow("match list") << int(FocusTarget::lstMatch) << false << "lstMatch";
    QTest::newRow("sort list") << int(FocusTarget::lstSort) << false << "lstSort";
    QTest::newRow("identifier list") << int(FocusTarget::lstSeqID) << false << "lstSeqID";
    // With no target the focus must stay where the test put it, in the cut-off box.
    QTest::newRow("no focus move") << int(FocusTarget::None) << false << "txtCutOff";
    QTest::newRow("class list, from another window")
        << int(FocusTarget::lstClass) << true << "lstClass";
    QTest::newRow("match list, from another window")
        << int(FocusTarget::lstMatch) << true << "lstMatch";
}

void tst_SearchWindow::validationFailure() {
    QFETCH(int, focus);
    QFETCH(bool, fromOtherWindow);
    QFETCH(QString, focused);
    RecordingPrompts prompts;
    SearchWindow w(kestrix::Program::instance());
    w.show();
    // Focus can be checked only while the application has an active window, so the test waits for
    // more than the window being shown.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // These two lists are in the sequence panel, and a hidden control cannot take the focus, so
    // the mode is switched first.
    if (focus == int(kestrix::FocusTarget::lstMatch) ||
        focus == int(kestrix::FocusTarget::lstSeqID))
        w.optSeqSearch->click();
    // The focus starts on a control that is not the target of any row, so finding it on the target
    // later means that it was moved there.
    w.txtCutOff->setFocus();
    QWidget other;
    // Here the search window has lost activation before the refusal arrives. It has to become
    // active again as well as move the focus, or the focus would stay out of reach of the
    // keyboard.
    if (fromOtherWindow) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    // The result is made by hand, so the display of a refusal is tested apart from the rules that
    // lead to one.
    kestrix::QueryResult refused;
    refused.message = QStringLiteral("You Must Select A Function");
    refused.focus = kestrix::FocusTarget(focus);
    w.showValidationFailure(refused);
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().constFirst().text, refused.message);
    QCOMPARE(prompts.messages().constFirst().title, QStringLiteral("Input Required"));
    QCOMPARE(prompts.messages().constFirst().icon, MessageIcon::Exclamation);
    // Activation goes through the window system and may take a moment, so both checks are retried.
    // The first one waits for a widget to have the focus at all, since the second uses the
    // pointer.
    QTRY_VERIFY(QApplication::focusWidget());
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), focused);
}

// Widgets need a full QApplication, which this macro makes before it runs the tests.
QTEST_MAIN(tst_SearchWindow)
#include "tst_SearchWindow.moc"
