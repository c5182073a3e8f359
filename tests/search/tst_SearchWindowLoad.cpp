// The search window's layout and its start-up on a database: labels, lookup lists, and
// the databases that cannot be loaded.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "SearchWindowTesting.h"
#include "db/DbError.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/Program.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::SearchWindow;

using kestrix::MessageIcon;

namespace {

// Returns the text a control shows, kept behind a different call in each widget class. Anything
// else, such as a combo box or a list, gives a null QString, which QString's comparison treats as
// equal to the empty captions in the layout rows.
QString Caption(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    // QAbstractButton is the common base of push buttons, radio buttons and check boxes, so this
    // one cast covers cmdExit, optAsc and chkAbs alike.
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* frame = qobject_cast<const QGroupBox*>(w))
        return frame->title();
    return QString();
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data runs
// before its partner and fills the table; the partner then runs once for each row and reads it
// with QFETCH. Cases share two things: prompts_, which records the messages shown, and
// SearchWindow::current(). The message checks count from zero, so a row must begin with an empty
// record, and the unique_ptr in each loading test destroys its window before the next row starts.
class tst_SearchWindowLoad : public SearchWindowTestBase {
    Q_OBJECT

private slots:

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
};

// One row for each named control. The places are relative to the container, not the window:
// lstSort at (8, 32) lies in Frame7 at (0, 144), in picSortSearch at (8, 48), in Frame6 at (15,
// 232), so in the window it sits at (31, 456).
void tst_SearchWindowLoad::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    // The name serves twice, as the row's tag in the test output and as the object name looked up.
    // The values must be streamed in the order of the addColumn calls and with exactly their
    // types, hence the conversions to QString.
    const auto row = [](const char* name, const char* container, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(container) << place
                            << QString::fromLatin1(text);
    };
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
    // The two search panels share the corner (8, 48) of Frame6, so they cover each other and only
    // one may be visible at a time. A control added to one needs no free space in the other.
    row("picSortSearch", "Frame6", QRect(8, 48, 738, 231), "");
    row("picSeqSearch", "Frame6", QRect(8, 48, 721, 171), "");
    // Captions are compared raw, with the ampersand that marks the shortcut letter. Moving the
    // mark to another letter fails the row even though the visible words stay the same.
    row("Frame8", "picSortSearch", QRect(0, 8, 273, 129), "&Class");
    row("lstClass", "Frame8", QRect(8, 24, 257, 64), "");
    row("cmdUncheck", "Frame8", QRect(16, 96, 97, 25), "Uncheck All");
    row("cmdCheck", "Frame8", QRect(144, 96, 89, 25), "Check All");
    row("Frame7", "picSortSearch", QRect(0, 144, 271, 87), "Sort &By");
    row("lstSort", "Frame7", QRect(8, 32, 241, 24), "");
    row("optAsc", "Frame7", QRect(8, 56, 81, 24), "Ascending");
    row("optDesc", "Frame7", QRect(128, 56, 93, 32), "Descending");
    row("Label5", "picSortSearch", QRect(278, 3, 60, 16), "&Statistic:");
    row("lstStatistic", "picSortSearch", QRect(278, 24, 225, 24), "");
    row("Label4", "picSortSearch", QRect(526, 3, 66, 16), "&Operator:");
    row("lstOperator", "picSortSearch", QRect(526, 24, 73, 24), "");
    row("Label7", "picSortSearch", QRect(622, 3, 51, 16), "Cu&t-Off:");
    row("txtCutOff", "picSortSearch", QRect(622, 24, 98, 24), "");
    row("chkAbs", "picSortSearch", QRect(528, 64, 136, 33), "Absolute Value");
    row("cmdAddCriteria", "picSortSearch", QRect(280, 136, 129, 26), "&Add Criteria");
    row("cmdRemoveCriteria", "picSortSearch", QRect(280, 168, 129, 26), "&Remove Criteria");
    row("cmdRemoveAll", "picSortSearch", QRect(280, 200, 129, 26), "R&emove All");
    row("lstCriteria", "picSortSearch", QRect(425, 128, 295, 100), "");
    row("Label6", "picSeqSearch", QRect(4, 3, 77, 16), "&Search On:");
    row("lstSeqID", "picSeqSearch", QRect(8, 24, 241, 43), "");
    row("Label8", "picSeqSearch", QRect(270, 3, 46, 16), "&Match:");
    row("lstMatch", "picSeqSearch", QRect(280, 24, 281, 79), "");
    row("cmdCheckMatch", "picSeqSearch", QRect(304, 112, 97, 25), "Check All");
    row("cmdUncheckMatch", "picSeqSearch", QRect(424, 112, 97, 25), "Uncheck All");
    row("cmdReport", "frmMain", QRect(192, 536, 129, 30), "&View Results");
    row("cmdNewDB", "frmMain", QRect(336, 536, 129, 30), "&New Database");
    row("cmdExit", "frmMain", QRect(480, 536, 129, 30), "E&xit");
}

// Every control at its place, in its container, with its caption, before any database is read.
void tst_SearchWindowLoad::layout() {
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    // Built directly and not through LoadOn, so the labels still hold their design texts:
    // lblProject reads "Project Name" here, while a loaded window shows the project's own name.
    SearchWindow window(kestrix::Program::instance());
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrix"));
    QCOMPARE(window.size(), QSize(787, 579));
    auto* w = window.findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    // The parent is checked before the position because pos() is relative to it; the same numbers
    // in another container would mean another place on the screen.
    QCOMPARE(w->parentWidget()->objectName(), container);
    // A caption wider in this font than in the design face may widen its control to the right.
    QCOMPARE(w->pos(), place.topLeft());
    QCOMPARE(w->height(), place.height());
    // Position and height must match exactly, and only the width has slack, from the design width
    // up to 24 pixels more. Label5, designed 60 wide, passes from 60 to 84 and fails at 59 or 85.
    QVERIFY2(w->width() >= place.width() && w->width() <= place.width() + 24,
             qPrintable(QString::number(w->width())));
    QCOMPARE(Caption(w), caption);
}

// On a loaded database: no caption is cut off and no two controls of one container overlap.
void tst_SearchWindowLoad::nothingClippedOrOverlapping() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    // Each panel is brought forward in turn, since the controls of a hidden panel are skipped
    // below and would otherwise go unchecked.
    for (QWidget* panel :
         {static_cast<QWidget*>(w->picSortSearch), static_cast<QWidget*>(w->picSeqSearch)}) {
        // Calls the click handler itself, without going through the radio button, to switch
        // panels.
        panel == w->picSeqSearch ? w->optSeqSearch_Click() : w->optFilterSearch_Click();
        for (QWidget* c : w->findChildren<QWidget*>()) {
            // isVisibleTo asks whether the control would show if the window did, so the check does
            // not depend on the window being on screen. Widgets without an object name are passed
            // over.
            if (!c->isVisibleTo(w.get()) || c->objectName().isEmpty())
                continue;
            // Children of picTitle are left out of both checks because the title design overlaps
            // by intent of its numbers: Image1 starts at x -11 and is 416 wide, so its last column
            // is 404, which is where Label2 begins.
            const bool caption = !Caption(c).isEmpty() && c->parentWidget() != w->picTitle;
            // The lbl labels carry text from the database, of any length, so they are only held to
            // the width of their frame. Other captions are fixed and must fit whole, measured by
            // the size hint; group box titles get neither check.
            if (caption && c->objectName().startsWith(QLatin1String("lbl")))
                QVERIFY2(c->width() <= c->parentWidget()->width(), qPrintable(c->objectName()));
            else if (caption && !qobject_cast<QGroupBox*>(c))
                QVERIFY2(c->sizeHint().width() <= c->width(), qPrintable(c->objectName()));
            // Only direct children of the same parent are compared, because geometry() is in the
            // parent's coordinates and a control naturally lies inside its own container.
            for (QWidget* other :
                 c->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other == c || !other->isVisibleTo(w.get()) || other->objectName().isEmpty() ||
                    c->parentWidget() == w->picTitle)
                    continue;
                // Touching edges are allowed. In the layout rows lstSort covers y 32 to 55 and
                // optAsc starts at 56, so the two do not intersect; one pixel more height in
                // lstSort would fail here.
                QVERIFY2(!c->geometry().intersects(other->geometry()),
                         qPrintable(c->objectName() + QStringLiteral(" overlaps ") +
                                    other->objectName()));
            }
        }
    }
}

void tst_SearchWindowLoad::startState() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    QCOMPARE(SearchWindow::current(), w.get());
    QCOMPARE(w->strConnect, DatabaseSelectionWindow::strConnect);
    QVERIFY(w->optFilterSearch->isChecked());
    QVERIFY(!w->optSeqSearch->isChecked());
    QVERIFY(w->optAsc->isChecked());
    QVERIFY(!w->optDesc->isChecked());
    QVERIFY(w->picSortSearch->isVisibleTo(w.get()));
    QVERIFY(!w->picSeqSearch->isVisibleTo(w.get()));
    // These hidden lists hold the database's own names for what the visible lists show, item for
    // item; projectAndLookups checks their contents.
    QVERIFY(!w->lstClassID->isVisibleTo(w.get()));
    QVERIFY(!w->lstSortList->isVisibleTo(w.get()));
    QVERIFY(!w->lstStatisticList->isVisibleTo(w.get()));
    QCOMPARE(w->lstStatistic->currentIndex(), -1);
    QCOMPARE(w->lstOperator->currentIndex(), -1);
    QCOMPARE(w->lstSort->currentIndex(), -1);
    // The operators are padded on the left to six characters, so one-sign and two-sign operators
    // end in the same column. The blanks are part of the item text, and code that compares these
    // items must allow for them.
    QCOMPARE(Items(w->lstOperator),
             (QStringList{"     =", "     <", "     >", "    <=", "    >="}));
    QVERIFY(!w->lstStatistic->isEditable() && !w->lstOperator->isEditable() &&
            !w->lstSort->isEditable());
    QVERIFY(w->lstSeqID->selectedItems().isEmpty());
    QCOMPARE(w->lstMatch->count(), 0);
    QCOMPARE(w->lstCriteria->count(), 0);
    QVERIFY(w->txtCutOff->text().isEmpty());
    QVERIFY(!w->chkAbs->isChecked());
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    // Destroying the window must also clear current(), or later callers would be handed a dangling
    // pointer. The reset comes last, as every check above needs the window alive.
    w.reset();
    QCOMPARE(SearchWindow::current(), nullptr);
}

// The labels are listed as project, investigators, informatician, technology, report, the order in
// which the test collects them. An empty label list means the row does not check the labels at
// all.
void tst_SearchWindowLoad::projectAndLookups_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("labels");  // project, investigators, informatician, ...
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QStringList>("classIds");
    QTest::addColumn<QStringList>("seqIds");
    QTest::addColumn<QStringList>("statistics");
    QTest::addColumn<QStringList>("statisticColumns");
    // Statistics and statisticColumns run in parallel: position 2 is "False Discovery Rate" in one
    // and "FDR" in the other. A change to the order of one list must be made in the other too.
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
    // Lookup tables without rows are no error: the lists stay empty and no message appears, unlike
    // an empty project table, which emptyProject shows to stop the load with a message.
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

void tst_SearchWindowLoad::projectAndLookups() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, classes);
    QFETCH(QStringList, classIds);
    QFETCH(QStringList, seqIds);
    QFETCH(QStringList, statistics);
    QFETCH(QStringList, statisticColumns);
    KESTRIX_FIXTURE(path, fixture);
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    if (!labels.isEmpty()) {
        const QStringList shown{w->lblProject->text(), w->lblInvestigator->text(),
                                w->lblInformatician->text(), w->lblTechnology->text(),
                                w->lblReport->text()};
        QCOMPARE(shown, labels);
    }
    QCOMPARE(w->lstClass->texts(), classes);
    // Every class starts out checked, so the demo's three classes give a count of 3 and an empty
    // table gives 0. The cast is there because QCOMPARE wants both sides to have the same type.
    QCOMPARE(w->lstClass->checkedCount(), int(classes.size()));
    QCOMPARE(Items(w->lstClassID), classIds);
    QCOMPARE(Items(w->lstSeqID), seqIds);
    QCOMPARE(Items(w->lstStatistic), statistics);
    // The sort list offers the same statistics as the criteria list, in the same order, and so do
    // the two hidden lists of column names below.
    QCOMPARE(Items(w->lstSort), statistics);
    QCOMPARE(Items(w->lstStatisticList), statisticColumns);
    QCOMPARE(Items(w->lstSortList), statisticColumns);
}

void tst_SearchWindowLoad::emptyProject() {
    KESTRIX_FIXTURE(path, "empty-project.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    // The size is checked first because QCOMPARE leaves the test on failure, and constFirst on an
    // empty list is undefined.
    QCOMPARE(prompts_->messages().size(), 1);
    const RecordingPrompts::Shown& shown = prompts_->messages().constFirst();
    QCOMPARE(shown.text, QStringLiteral("Unable To Find Project Information"));
    QCOMPARE(shown.title, QStringLiteral("Project Information Not Found"));
    QCOMPARE(shown.icon, MessageIcon::Critical);
    // Design texts stay, and the lookup tables, which have rows, are not read.
    QCOMPARE(w->lblProject->text(), QStringLiteral("Project Name"));
    QCOMPARE(w->lblInvestigator->text(), QStringLiteral("Investigator Name"));
    QCOMPARE(w->lblInformatician->text(), QStringLiteral("Informatician"));
    QCOMPARE(w->lblTechnology->text(), QStringLiteral("Technology"));
    QCOMPARE(w->lblReport->text(), QStringLiteral("Report"));
    QCOMPARE(w->lstClass->count(), 0);
    QCOMPARE(w->lstClassID->count(), 0);
    QCOMPARE(w->lstSeqID->count(), 0);
    QCOMPARE(w->lstStatistic->count(), 0);
    QCOMPARE(w->lstSort->count(), 0);
    QVERIFY(w->picSortSearch->isVisibleTo(w.get()));
}

void tst_SearchWindowLoad::unreadableDatabase_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("text file") << "not-a-database.mdb";
    QTest::newRow("empty file") << "empty-file.mdb";
    QTest::newRow("truncated") << "truncated.mdb";
    QTest::newRow("no such file") << "no-such-file.mdb";
}

// The load fails with the database layer's error and leaves no window behind.
void tst_SearchWindowLoad::unreadableDatabase() {
    QFETCH(QString, fixture);
    KESTRIX_FIXTURE(demo, QStringLiteral("demo.mdb"));
    const QString path = SharedFiles::path(QStringLiteral("fixtures/") + fixture);
    // Stays empty if LoadOn throws nothing, and an empty text cannot contain the fixture's name,
    // so a load that wrongly succeeds fails the check below.
    QString message;
    try {
        LoadOn(path);
    } catch (const kestrix::DbError& error) {
        message = error.message();
    }
    QVERIFY2(message.contains(fixture), qPrintable(message));
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    QCOMPARE(SearchWindow::current(), nullptr);
}

void tst_SearchWindowLoad::nullValueStopsLoad_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("column");
    // The two rows place the Null at different stages: in the project's own data, and in a lookup
    // table, which is read only after a project has been found.
    QTest::newRow("project column") << "null-project"
                                    << "Technology";
    QTest::newRow("lookup column") << "null-class"
                                   << "ClassNames";
}

// A Null cannot be shown as a label or list item: the load stops with a message naming it.
void tst_SearchWindowLoad::nullValueStopsLoad() {
    QFETCH(QString, fixture);
    QFETCH(QString, column);
    const QString path = PackedFixture(fixture);
    // An empty path means the fixture could not be made. Stopping here keeps that apart from a
    // load error, and contains() would accept an empty path in any message.
    QVERIFY2(!path.isEmpty(), qPrintable(fixture + QStringLiteral(".mdb was not packed")));
    QString message;
    try {
        LoadOn(path);
    } catch (const kestrix::DbError& error) {
        message = error.message();
    }
    // The message must name both the column and the full path, so the user can tell which value in
    // which file to mend.
    QVERIFY2(message.contains(column) && message.contains(path), qPrintable(message));
    QCOMPARE(SearchWindow::current(), nullptr);
    QVERIFY(prompts_->messages().isEmpty());
}

// Supplies main(), which creates the application object the widgets need and runs the slots. The
// moc file is included after it because a Q_OBJECT class declared in a .cpp file has its generated
// code compiled there.
QTEST_MAIN(tst_SearchWindowLoad)
#include "tst_SearchWindowLoad.moc"
