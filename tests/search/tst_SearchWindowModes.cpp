// The search window's two search modes, its check lists, and the match values read for the
// identifier picked.

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "SearchWindowTesting.h"
#include "ValueReads.h"
#include "db/Recordset.h"
#include "search/CheckList.h"
#include "search/CheckListModel.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/Program.h"
#include "ui/BusyCursor.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::SearchWindow;

using kestrix::MessageIcon;

namespace {

// The distinct non-empty values of edge.mdb's Accession (it also holds "" and Null).
const QStringList kEdgeAccessions{"AB000004",  "AB000005",  "AB000006",  "AB000007",  "AB000008",
                                  "NM_000000", "NM_000002", "NM_000003", "NM_000007", "NM_000012",
                                  "NM_000014", "NM_000015", "NM_000016", "NM_000017", "NM_000018",
                                  "NM_000019", "NM_000020", "NM_000022", "NM_000027", "NM_000546",
                                  "NM_002467", "NM_007294", "NM_999999"};

// Makes two lists comparable whatever the order and case of their values. Duplicates are kept, so
// a value listed twice still shows as a difference, and blanks are kept, so "abc", " ABC" and "ABC
// " remain three values.
QStringList Folded(QStringList values) {
    for (QString& v : values)
        v = v.toCaseFolded();
    values.sort();
    return values;
}

}  // namespace

// The tests load a search window on a fixture database, act on its controls and read the lists and
// recorded prompts back. A slot ending in _data supplies the rows for the test of the same name.
// Picking an identifier starts a read, so VALUES_READ has to come before the match list is looked
// at. The connection string in DatabaseSelectionWindow is static and lies outside the window,
// which lets a test change the database under an open window.
class tst_SearchWindowModes : public SearchWindowTestBase {
    Q_OBJECT

private slots:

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
};

void tst_SearchWindowModes::modesKeepPanelState() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The settings made here differ from those the window starts with, so a panel that was reset
    // on a change of mode would be noticed.
    w->lstClass->setChecked(1, false);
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
    // Picks and checks something in the second panel as well, so that the return to it further
    // down has state to verify.
    w->lstSeqID->setCurrentRow(1);
    VALUES_READ(w);
    QVERIFY(w->lstMatch->count() > 0);
    w->lstMatch->setChecked(0, true);

    QTest::mouseClick(w->optFilterSearch, Qt::LeftButton);
    QVERIFY(w->picSortSearch->isVisible());
    QVERIFY(!w->picSeqSearch->isVisible());
    // The window starts with its three classes checked, and the middle one was unchecked above.
    QCOMPARE(w->lstClass->checkStates(), (std::vector<bool>{true, false, true}));
    QCOMPARE(Items(w->lstCriteria), QStringList{"PValue < 0.05"});
    QCOMPARE(w->lstSort->currentIndex(), 2);
    QVERIFY(w->optDesc->isChecked());

    QTest::mouseClick(w->optSeqSearch, Qt::LeftButton);
    // The pick and its values are still there without a wait, so coming back to the panel keeps
    // the old list.
    QCOMPARE(w->lstSeqID->currentRow(), 1);
    QVERIFY(w->lstMatch->isChecked(0));
    QCOMPARE(w->lstMatch->checkedCount(), 1);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

void tst_SearchWindowModes::checkAndUncheckAll() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    // No identifier is picked yet, so both buttons meet an empty list and must neither fail nor
    // show a message.
    w->cmdCheckMatch->click();  // empty lists stay empty
    w->cmdUncheckMatch->click();
    QCOMPARE(w->lstMatch->count(), 0);

    // One item is changed by hand before each button is used, so the buttons are tried on lists of
    // mixed state and must set items, not toggle them.
    w->lstClass->setChecked(0, false);
    w->cmdUncheck->click();
    QCOMPARE(w->lstClass->checkedCount(), 0);
    w->lstClass->setChecked(2, true);
    w->cmdCheck->click();
    QCOMPARE(w->lstClass->checkedCount(), 3);

    w->lstSeqID->setCurrentRow(2);
    VALUES_READ(w);
    const int values = w->lstMatch->count();
    // Index 1 is checked below, so the column needs at least two values.
    QVERIFY(values > 1);
    QCOMPARE(w->lstMatch->checkedCount(), 0);
    w->lstMatch->setChecked(1, true);
    w->cmdCheckMatch->click();
    QCOMPARE(w->lstMatch->checkedCount(), values);
    w->cmdUncheckMatch->click();
    QCOMPARE(w->lstMatch->checkedCount(), 0);
    QCOMPARE(w->lstClass->checkedCount(), 3);  // the other list is left alone
    QVERIFY(prompts_->messages().isEmpty());
}

// A click anywhere on an item, or the space bar, toggles its check, and selects nothing else.
void tst_SearchWindowModes::clickTogglesCheck() {
    SearchWindow w(kestrix::Program::instance());
    w.lstClass->AddItem(QStringLiteral("First"), true);
    w.lstClass->AddItem(QStringLiteral("Second"), true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect second = w.lstClass->visualRect(w.lstClass->values().index(1));
    QTest::mouseClick(w.lstClass->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(w.lstClass->checkStates(), (std::vector<bool>{true, false}));
    // A click 8 pixels from the row's left edge must toggle once, as one in the middle does. If
    // the edge were handled twice, the check would end where it began.
    QTest::mouseClick(w.lstClass->viewport(), Qt::LeftButton, {},
                      QPoint(second.left() + 8, second.center().y()));
    QCOMPARE(w.lstClass->checkStates(), (std::vector<bool>{true, true}));
    // The space bar acts on the current item, which the clicks have set to "Second".
    QTest::keyClick(w.lstClass, Qt::Key_Space);
    QCOMPARE(w.lstClass->checkStates(), (std::vector<bool>{true, false}));
    QVERIFY(w.lstClass->selectionModel()->selectedIndexes().isEmpty());
}

void tst_SearchWindowModes::matchValues_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("folded");  // expected values, case-folded and sorted
    // The names hold quotes, commas, line breaks, blanks and wildcard characters, and each must
    // come through unchanged. The three forms of "abc" differ in their blanks and so count as
    // different values.
    QTest::newRow("gene symbol: no empty, no Null, once each")
        << "Gene Symbol"
        << Folded({"TP53", "O'Brien", "abc", " ABC", "ABC ", "'quoted'", "It''s", "A,B",
                   "say \"hi\"", "two\r\nlines", "  padded  ", "A*B?", "BRCA1", "MYC", "Name",
                   "ZERO", "NEGID", "MAXID"});
    QTest::newRow("accession") << "Accession" << Folded(kEdgeAccessions);
}

void tst_SearchWindowModes::matchValues() {
    QFETCH(QString, column);
    QFETCH(QStringList, folded);
    KESTRIX_FIXTURE(path, "edge.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    const QList<QListWidgetItem*> found = w->lstSeqID->findItems(column, Qt::MatchExactly);
    // Stops the test if the fixture lacks the column, since constFirst() needs an item.
    QCOMPARE(found.size(), 1);
    found.constFirst()->setSelected(true);
    VALUES_READ(w);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    // Both sides are folded, as the test is about which values are listed and not their order.
    QCOMPARE(Folded(w->lstMatch->texts()), folded);
    QCOMPARE(w->lstMatch->checkedCount(), 0);
}

void tst_SearchWindowModes::matchRefilledFromLastPick() {
    KESTRIX_FIXTURE(path, "edge.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    w->lstSeqID->setCurrentRow(1);  // Gene Symbol
    VALUES_READ(w);
    // Everything is checked before the second pick, so a check carried over to the new values
    // would show in the count.
    w->cmdCheckMatch_Click();
    QVERIFY(w->lstMatch->count() > 3);
    w->lstSeqID->setCurrentRow(2);  // Accession
    VALUES_READ(w);
    QCOMPARE(Folded(w->lstMatch->texts()), Folded(kEdgeAccessions));
    QCOMPARE(w->lstMatch->checkedCount(), 0);
    // Picking nothing leaves nothing to list.
    w->lstSeqID->clearSelection();
    // The list empties without a read, so nothing is awaited here.
    QCOMPARE(w->lstMatch->count(), 0);
    QVERIFY(prompts_->messages().isEmpty());
}

// Each pick takes the selection window's connection string at that moment.
void tst_SearchWindowModes::matchReadsCurrentDatabase() {
    KESTRIX_FIXTURE(edge, "edge.mdb");
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(edge));
    // The string is changed after the window has loaded with the edge database, so the window's
    // own copy is out of date until the pick replaces it.
    DatabaseSelectionWindow::strConnect = kestrix::connectionStringFor(demo);
    w->lstSeqID->setCurrentRow(1);  // Gene Symbol, a column both databases have
    VALUES_READ(w);
    QCOMPARE(w->strConnect, kestrix::connectionStringFor(demo));
    // "GAPDH" is found in the demo database and "O'Brien" in the edge one, so the two checks tell
    // which was read.
    QVERIFY(w->lstMatch->texts().contains(QStringLiteral("GAPDH")));
    QVERIFY(!w->lstMatch->texts().contains(QStringLiteral("O'Brien"), Qt::CaseInsensitive));
}

void tst_SearchWindowModes::matchRefusedOrFailing_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("named");  // a text the message holds
    // A name with a closing bracket is refused with a request for other input, and the message
    // quotes the name.
    QTest::newRow("bracket in name")
        << "Gene]Symbol"
        << "Input Required" << int(MessageIcon::Exclamation) << "\"Gene]Symbol\"";
    // A column the database does not have fails as a critical message that names the database
    // file.
    QTest::newRow("no such column") << "Missing Column"
                                    << "Kestrix" << int(MessageIcon::Critical) << "bad-names.mdb";
}

void tst_SearchWindowModes::matchRefusedOrFailing() {
    QFETCH(QString, column);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QString, named);
    KESTRIX_FIXTURE(path, "bad-names.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    // A pick that works comes first and fills the list, so the empty list after the failing one
    // shows that old values are removed.
    w->lstSeqID->setCurrentRow(0);
    VALUES_READ(w);
    QVERIFY(w->lstMatch->count() > 0);
    // The window lists the columns it knows of, so a name it lacks is added by hand to be picked.
    if (w->lstSeqID->findItems(column, Qt::MatchExactly).isEmpty())
        w->lstSeqID->addItem(column);
    // The read has ended before its message: no wait pointer over the box.
    bool busyAtMessage = true;
    prompts_->onMessage = [&](const RecordingPrompts::Shown&) {
        busyAtMessage = kestrix::isBusyCursor() || w->isReadingValues();
    };
    w->lstSeqID->findItems(column, Qt::MatchExactly).constFirst()->setSelected(true);
    VALUES_READ(w);
    QCOMPARE(w->lstMatch->count(), 0);
    // Exactly one message is expected: the failure must be reported, and not a second time by
    // another step.
    QCOMPARE(prompts_->messages().size(), 1);
    QVERIFY(!busyAtMessage);
    const RecordingPrompts::Shown& shown = prompts_->messages().constFirst();
    QCOMPARE(shown.title, title);
    QCOMPARE(int(shown.icon), icon);
    QVERIFY2(shown.text.contains(named), qPrintable(shown.text));
}

void tst_SearchWindowModes::pickReadsOnEveryClick_data() {
    QTest::addColumn<bool>("alreadySelected");
    QTest::newRow("another item") << false;
    QTest::newRow("the selected item") << true;
}

// A click on an identifier reads its values from the current database, also when it is the one
// selected, and reads them once. A name holding "]" shows one message a read, so it counts them.
void tst_SearchWindowModes::pickReadsOnEveryClick() {
    QFETCH(bool, alreadySelected);
    KESTRIX_FIXTURE(edge, "edge.mdb");
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(edge));
    w->optSeqSearch->click();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const auto click = [&w](QListWidgetItem* item) {
        // The item must be in view before its rectangle is used, or the click would land outside
        // the viewport.
        w->lstSeqID->scrollToItem(item);
        QTest::mouseClick(w->lstSeqID->viewport(), Qt::LeftButton, {},
                          w->lstSeqID->visualItemRect(item).center());
    };

    QListWidgetItem* symbol = w->lstSeqID->item(1);  // Gene Symbol, in both databases
    // For the selected item, a first read fills the list from the edge database and all values are
    // checked. The click then has to replace both, as its selection does not change.
    if (alreadySelected) {
        symbol->setSelected(true);
        VALUES_READ(w);
        w->cmdCheckMatch_Click();
    }
    DatabaseSelectionWindow::strConnect = kestrix::connectionStringFor(demo);
    click(symbol);
    VALUES_READ(w);
    QVERIFY(symbol->isSelected());
    QVERIFY(w->lstMatch->texts().contains(QStringLiteral("GAPDH")));
    QVERIFY(!w->lstMatch->texts().contains(QStringLiteral("O'Brien"), Qt::CaseInsensitive));
    // The new read starts without checks, even where the same column was fully checked before.
    QCOMPARE(w->lstMatch->checkedCount(), 0);

    w->lstSeqID->addItem(QStringLiteral("Gene]Symbol"));
    QListWidgetItem* bracket = w->lstSeqID->item(w->lstSeqID->count() - 1);
    // This selection causes a read and a message of its own, which the Clear below takes out of
    // the count.
    if (alreadySelected)
        bracket->setSelected(true);
    prompts_->Clear();
    click(bracket);
    QVERIFY(bracket->isSelected());
    // A click on an item not yet selected both changes the selection and clicks, and each could
    // start a read; two messages would mean that both did. The count is taken right after the
    // click, so the refusal must come without a wait.
    QCOMPARE(prompts_->messages().size(), 1);
}

QTEST_MAIN(tst_SearchWindowModes)
#include "tst_SearchWindowModes.moc"
