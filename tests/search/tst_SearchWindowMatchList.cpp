// The check-box lists of the search window, the match-value list above all: its order, the filter
// box, the count of checked values and the "Paste List…" dialog.

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "SearchWindowTesting.h"
#include "ValueReads.h"
#include "search/CheckList.h"
#include "search/CheckListModel.h"
#include "search/PasteListDialog.h"
#include "search/SearchWindow.h"
#include "shell/Program.h"

using kestrix::CheckListModel;
using kestrix::MessageIcon;
using kestrix::PasteListDialog;
using kestrix::SearchWindow;

namespace {

// The Symbol values of id-lists in the General sort order (Null, empty text and values equal
// ignoring case to one before them left out).
const QStringList kSymbols{
    " lead blank", "_under",  "10th",        "1st",   "9lives", "Alpha",       "\u00C5ngstr\u00F6m",
    "beta",        "co-op",   "coop",        "Eagle", "Eclair", "\u00E9clair", "emile",
    "\u00C9mile",  "strasse", "Stra\u00DFe", "zeta",  "Zulu"};

// The values the list shows now, filter applied.
QStringList Shown(const SearchWindow& w) {
    // The model's rows are the filtered ones, so a row number here is not the index that
    // setChecked and isChecked take. With only "Eclair" and "éclair" shown, "éclair" is row 1 here
    // but index 12 in the whole list.
    const CheckListModel& model = w.lstMatch->values();
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row), Qt::DisplayRole).toString();
    return shown;
}

}  // namespace

// Qt Test runs the private slots in the order declared, and valuesSorted_data feeds valuesSorted
// its rows. A test builds its own window or dialog, so checks and filters do not carry over from
// one to the next. Those on the match list start from Pick; prompts_, from the base class, records
// the messages shown, so a test can also assert that there were none. Pick stays out of the slots
// because it is a helper and not a test.
class tst_SearchWindowMatchList : public SearchWindowTestBase {
    Q_OBJECT

private slots:

    void valuesSorted_data();
    void valuesSorted();
    void filterNarrowsShownValues();
    void countOfChecked();
    void checkShownOnly();
    void checkedOnly();
    void pasteChecksMatches();
    void pasteLoadsFile();
    void pasteHeaderAndColumns();
    void pasteSpreadsheetSymbols();
    void pasteDialogResizes();
    void rowsAsWideAsTheLongest();

private:
    std::unique_ptr<SearchWindow> Pick(const QString& column);
};

// Opens the id-lists fixture in a new window, picks the named identifier column and waits for its
// values. The result is null when the fixture has no path or the read does not succeed, so a
// caller must check it before use. The caller owns the window, and an early return deletes it.
std::unique_ptr<SearchWindow> tst_SearchWindowMatchList::Pick(const QString& column) {
    const QString path = PackedFixture(QStringLiteral("id-lists"));
    if (path.isEmpty())
        return nullptr;
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    w->optSeqSearch->click();
    const QList<QListWidgetItem*> found = w->lstSeqID->findItems(column, Qt::MatchExactly);
    // The column is selected only if exactly one item has that name, which also keeps constFirst()
    // from being called on an empty list.
    if (found.size() == 1)
        found.constFirst()->setSelected(true);
    // Selecting the item starts the read; its end has to be awaited before the match list can be
    // compared.
    if (!ValuesRead(*w))
        return nullptr;
    return w;
}

void tst_SearchWindowMatchList::valuesSorted_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("text: mixed case, accents, digits") << "Symbol" << kSymbols;
    // Sorted as text these would come out as -5, 100, 20, 3, 7, so the row fails if the numeric
    // column is put in text order.
    QTest::newRow("whole numbers by value") << "Entrez" << QStringList{"-5", "3", "7", "20", "100"};
}

void tst_SearchWindowMatchList::valuesSorted() {
    QFETCH(QString, column);
    QFETCH(QStringList, values);
    const auto w = Pick(column);
    QVERIFY(w);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    // texts() gives the list's values and Shown what the view's model offers. With no filter set
    // the two must agree in content and in order.
    QCOMPARE(w->lstMatch->texts(), values);
    QCOMPARE(Shown(*w), values);
}

// Typing narrows the shown values to those holding the text, ignoring case; checks stay on the
// values, shown or not, and a click checks the value it is on.
void tst_SearchWindowMatchList::filterNarrowsShownValues() {
    const auto w = Pick(QStringLiteral("Symbol"));
    QVERIFY(w);
    w->show();
    // The mouse click further down is aimed with visualRect, which needs a window that is on
    // screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // setChecked takes the position in the whole list, and kSymbols has the same order, so indexOf
    // gives it: 7 for "beta".
    w->lstMatch->setChecked(int(kSymbols.indexOf("beta")), true);

    QTest::keyClicks(w->txtMatchFilter, QStringLiteral("E"));
    // The eleven are " lead blank", "_under", "9lives", "beta", "Eagle", "Eclair", "emile",
    // "Émile", "strasse", "Straße" and "zeta".
    QCOMPARE(Shown(*w).size(), 11);  // accents count: "\u00E9clair" holds no e
    // "Émile" is in through its last letter; its accented first one does not count as an e.
    QVERIFY(Shown(*w).contains(QStringLiteral("\u00C9mile")));
    w->txtMatchFilter->clear();
    // The leading blank is typed on purpose: no value holds " cl", so the two hits show that
    // blanks around the filter text are ignored.
    QTest::keyClicks(w->txtMatchFilter, QStringLiteral(" CL"));
    QCOMPARE(Shown(*w), (QStringList{"Eclair", "\u00E9clair"}));
    // Row 1 of the filtered list is "éclair", while row 1 of the whole list is "_under". The click
    // therefore proves that a shown row is mapped back to its own value.
    QTest::mouseClick(w->lstMatch->viewport(), Qt::LeftButton, {},
                      w->lstMatch->visualRect(w->lstMatch->values().index(1)).center());
    QVERIFY(w->lstMatch->isChecked(int(kSymbols.indexOf("\u00E9clair"))));
    // The second checked value is "beta", which the filter hides at this point: the count covers
    // the whole list and not just the rows in view.
    QCOMPARE(w->lstMatch->checkedCount(), 2);
    QCOMPARE(w->lblMatchCount->text(), QStringLiteral("2 of 19 checked"));

    w->txtMatchFilter->clear();
    QCOMPARE(Shown(*w), kSymbols);
    QVERIFY(w->lstMatch->isChecked(int(kSymbols.indexOf("beta"))));
    // The search receives all 19 values in list order, although two are checked, so matchValues
    // must not be taken for the checked ones.
    QCOMPARE(w->currentSearch().sequence.matchValues, kSymbols);

    // A new pick lists the new column's values whole.
    w->txtMatchFilter->setText(QStringLiteral("zzz"));
    // No value holds "zzz", so the list is empty before the new pick. Were the filter kept, the
    // five values of the next column would stay hidden too.
    QCOMPARE(Shown(*w), QStringList());
    w->lstSeqID->setCurrentRow(1);
    VALUES_READ(w);
    QCOMPARE(w->txtMatchFilter->text(), QString());
    QCOMPARE(Shown(*w).size(), 5);
}

void tst_SearchWindowMatchList::countOfChecked() {
    const auto w = Pick(QStringLiteral("Symbol"));
    QVERIFY(w);
    // Dropping the selection empties the list at once, which is why nothing is awaited before the
    // label and the button are read.
    w->lstSeqID->clearSelection();
    QCOMPARE(w->lblMatchCount->text(), QStringLiteral("0 of 0 checked"));
    QVERIFY(!w->cmdPasteList->isEnabled());

    w->lstSeqID->setCurrentRow(0);
    VALUES_READ(w);
    QCOMPARE(w->lblMatchCount->text(), QStringLiteral("0 of 19 checked"));
    // Pasting needs values to match against, so the button comes back together with them.
    QVERIFY(w->cmdPasteList->isEnabled());
    QCOMPARE(w->cmdCheckMatch->text(), QStringLiteral("Check All"));
    w->cmdCheckMatch->click();
    QCOMPARE(w->lblMatchCount->text(), QStringLiteral("19 of 19 checked"));
    // A check changed by code must reach the label as well, not just one made through the buttons:
    // 19 less one gives 18.
    w->lstMatch->setChecked(0, false);
    QCOMPARE(w->lblMatchCount->text(), QStringLiteral("18 of 19 checked"));
    w->cmdUncheckMatch->click();
    QCOMPARE(w->lblMatchCount->text(), QStringLiteral("0 of 19 checked"));
}

// While a filter hides values, the two buttons say so and act on the values shown only; the
// hidden ones keep their checks.
void tst_SearchWindowMatchList::checkShownOnly() {
    const auto w = Pick(QStringLiteral("Symbol"));
    QVERIFY(w);
    w->lstMatch->setChecked(int(kSymbols.indexOf("beta")), true);
    w->lstMatch->setChecked(int(kSymbols.indexOf("Eagle")), true);
    QTest::keyClicks(w->txtMatchFilter, QStringLiteral("E"));
    QCOMPARE(w->cmdCheckMatch->text(), QStringLiteral("Check Shown"));
    QCOMPARE(w->cmdUncheckMatch->text(), QStringLiteral("Uncheck Shown"));
    // The captions change while the window is open and "Shown" is longer than "All", so the
    // buttons need room for the longer text or it would be cut off.
    for (QPushButton* button : {w->cmdCheckMatch, w->cmdUncheckMatch})
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    w->cmdUncheckMatch->click();  // beta and Eagle are shown: both go
    QCOMPARE(w->lblMatchCount->text(), QStringLiteral("0 of 19 checked"));
    // "Zulu" is the one value holding "zu", so Check Shown adds a single check.
    w->txtMatchFilter->setText(QStringLiteral("zu"));
    w->cmdCheckMatch->click();
    QCOMPARE(w->lblMatchCount->text(), QStringLiteral("1 of 19 checked"));
    QVERIFY(w->lstMatch->isChecked(int(kSymbols.indexOf("Zulu"))));
    w->txtMatchFilter->setText(QStringLiteral("a"));
    w->cmdCheckMatch->click();
    // The expected number is worked out from kSymbols with the filter's own rule, ignoring case
    // but not accents. It comes to 9: "Ångström" does not count, as its Å is no a.
    const int withA = int(std::count_if(kSymbols.cbegin(), kSymbols.cend(), [](const QString& v) {
        return v.contains(u'a', Qt::CaseInsensitive);
    }));
    // That makes 10 checked, nine of them in view and "Zulu" hidden. Had the button cleared the
    // hidden rows, it would be 9.
    QCOMPARE(w->lstMatch->checkedCount(), withA + 1);  // Zulu holds no a, and stays checked
    w->txtMatchFilter->setText(QStringLiteral("zu"));
    w->cmdUncheckMatch->click();
    // The reverse case: "Zulu" alone is shown and loses its check, and the nine hidden values keep
    // theirs.
    QCOMPARE(w->lstMatch->checkedCount(), withA);

    w->txtMatchFilter->clear();
    QCOMPARE(w->cmdCheckMatch->text(), QStringLiteral("Check All"));
    QCOMPARE(w->cmdUncheckMatch->text(), QStringLiteral("Uncheck All"));
    // With the filter empty again the same button reaches the whole list, so the nine checks go in
    // one click.
    w->cmdUncheckMatch->click();
    QCOMPARE(w->lstMatch->checkedCount(), 0);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

// "Checked only" shows the checked values (within the text filter); a value unchecked there
// stays in view until the filter changes, and a new pick shows every value again.
void tst_SearchWindowMatchList::checkedOnly() {
    const auto w = Pick(QStringLiteral("Symbol"));
    QVERIFY(w);
    for (const char* value : {"beta", "Eagle", "Zulu"})
        w->lstMatch->setChecked(int(kSymbols.indexOf(QString::fromUtf8(value))), true);
    QVERIFY(!w->chkCheckedOnly->isChecked());
    QCOMPARE(w->chkCheckedOnly->text(), QStringLiteral("Checked only"));
    // Three of the 19 values are checked, and ticking the box must leave just these, in list
    // order.
    w->chkCheckedOnly->click();
    QCOMPARE(Shown(*w), (QStringList{"beta", "Eagle", "Zulu"}));
    // The box hides values as the text filter does, so the buttons change their captions for it
    // too.
    QCOMPARE(w->cmdCheckMatch->text(), QStringLiteral("Check Shown"));
    w->lstMatch->setChecked(int(kSymbols.indexOf("Eagle")), false);
    // The rows shown are not worked out again when a check goes, so a value unchecked by mistake
    // can be checked again on the spot.
    QCOMPARE(Shown(*w), (QStringList{"beta", "Eagle", "Zulu"}));
    // "Eagle" is still in view and therefore gets its check back, which brings the count to 3
    // again.
    w->cmdCheckMatch->click();
    QCOMPARE(w->lstMatch->checkedCount(), 3);
    // A change of the text works the rows out anew from the present checks: "beta" and "Eagle"
    // hold an e, "Zulu" does not.
    QTest::keyClicks(w->txtMatchFilter, QStringLiteral("e"));
    QCOMPARE(Shown(*w), (QStringList{"beta", "Eagle"}));
    w->cmdUncheckMatch->click();
    // The check left is that of "Zulu", which the text filter hides. The two values just unchecked
    // stay in view as before.
    QCOMPARE(w->lstMatch->checkedCount(), 1);
    QCOMPARE(Shown(*w), (QStringList{"beta", "Eagle"}));
    // Clearing the text is a filter change as well, so "beta" and "Eagle", now unchecked, drop
    // out.
    w->txtMatchFilter->clear();
    QCOMPARE(Shown(*w), QStringList{"Zulu"});
    // Values checked from a pasted list join those shown.
    w->cmdPasteList_Click();
    // The dialog is modeless: cmdPasteList_Click returns while it is open, and it can be found as
    // a child of the window by its object name.
    auto* dialog = w->findChild<PasteListDialog*>(QStringLiteral("frmPasteList"));
    QVERIFY(dialog);
    dialog->txtPasteList->setPlainText(QStringLiteral("coop\nalpha"));
    dialog->cmdCheckPasted_Click();
    // "coop" matches its own value and not "co-op", so hyphens count in a match. The rows keep the
    // list's order, not that of the pasted text.
    QCOMPARE(Shown(*w), (QStringList{"Alpha", "coop", "Zulu"}));
    dialog->cmdClose_Click();
    w->chkCheckedOnly->click();
    QCOMPARE(Shown(*w), kSymbols);
    QCOMPARE(w->cmdCheckMatch->text(), QStringLiteral("Check All"));

    // The box is ticked again so that the next pick has something to reset. A new column starts
    // with no checks, and a box left ticked would show it as empty.
    w->chkCheckedOnly->click();
    w->lstSeqID->setCurrentRow(1);
    VALUES_READ(w);
    QVERIFY(!w->chkCheckedOnly->isChecked());
    QCOMPARE(Shown(*w).size(), 5);
    QCOMPARE(w->cmdCheckMatch->text(), QStringLiteral("Check All"));
}

// "Check Matches" checks the values the pasted list names, ignoring case, leaves the other
// checks alone, and lists what it did not find for copying.
void tst_SearchWindowMatchList::pasteChecksMatches() {
    const auto w = Pick(QStringLiteral("Symbol"));
    QVERIFY(w);
    w->lstMatch->setChecked(int(kSymbols.indexOf("beta")), true);
    w->cmdPasteList_Click();
    auto* dialog = w->findChild<PasteListDialog*>(QStringLiteral("frmPasteList"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Paste List"));

    // The text mixes the separators and forms accepted: tabs, semicolons, Windows line ends and a
    // quoted value. Below the header it holds seven entries, but "ALPHA" and "alpha" are the same
    // identifier, which leaves six: four that match, and "nope" and "Nope2".
    dialog->txtPasteList->setPlainText(QStringLiteral(
        "Symbol\r\nALPHA\tzulu\r\nnope; \u00C9MILE\r\n\"CO-OP\"\r\nalpha\r\nNope2\r\n"));
    dialog->cmdCheckPasted_Click();
    // Four matches and the earlier check on "beta" make five. "ÉMILE" checks "Émile" and not
    // "emile", so case is ignored but accents are not.
    QCOMPARE(w->lstMatch->checkedCount(), 5);
    for (const char* value : {"Alpha", "Zulu", "\u00C9mile", "co-op", "beta"})
        QVERIFY2(w->lstMatch->isChecked(int(kSymbols.indexOf(QString::fromUtf8(value)))), value);
    QCOMPARE(dialog->lblPasteResult->text(),
             QStringLiteral("The first line (\"Symbol\") was read as a header. 4 of 6 identifiers "
                            "matched, 2 not found:"));
    QCOMPARE(dialog->txtUnmatched->toPlainText(), QStringLiteral("nope\nNope2"));
    QVERIFY(dialog->txtUnmatched->isReadOnly());
    QCOMPARE(w->lblMatchCount->text(), QStringLiteral("5 of 19 checked"));
    QVERIFY(dialog->cmdCopyUnmatched->isEnabled());
    dialog->cmdCopyUnmatched_Click();
    // The copied text ends each identifier with a line break, the last one too, unlike the text
    // shown in the box.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("nope\nNope2\n"));

    // Text made of blanks holds no identifier. The result says so, there is nothing left to copy,
    // and the checks made before stay.
    dialog->txtPasteList->setPlainText(QStringLiteral(" \n"));
    dialog->cmdCheckPasted_Click();
    QVERIFY(dialog->lblPasteResult->text().startsWith(QStringLiteral("There are no identifiers")));
    QVERIFY(!dialog->cmdCopyUnmatched->isEnabled());
    QCOMPARE(w->lstMatch->checkedCount(), 5);

    dialog->cmdClose_Click();
    // The dialog deletes itself on closing, but not before the event loop runs, so the test waits
    // until the window no longer has it as a child.
    QTRY_VERIFY(!w->findChild<PasteListDialog*>(QStringLiteral("frmPasteList")));
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

void tst_SearchWindowMatchList::pasteLoadsFile() {
    const auto w = Pick(QStringLiteral("Symbol"));
    QVERIFY(w);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("genes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes are a UTF-8 byte order mark, "beta" and "éclair" with Windows line ends. The
    // literal is split because a hex escape takes in every hex digit that follows: unsplit, the b
    // of "beta" and the c of "clair" would become part of the escapes.
    file.write(
        "\xEF\xBB\xBF"
        "beta\r\n\xC3\xA9"
        "clair\r\n");
    // Closing writes out the buffered bytes; the dialog opens the same path on its own and would
    // otherwise find the file incomplete.
    file.close();

    w->cmdPasteList_Click();
    auto* dialog = w->findChild<PasteListDialog*>(QStringLiteral("frmPasteList"));
    QVERIFY(dialog);
    // Starts the record afresh, so that the counts of open dialogs and messages below are those of
    // this test's loads.
    prompts_->Clear();
    prompts_->AnswerOpen(path);
    dialog->cmdLoadFile_Click();
    // The byte order mark is gone and the line ends are plain. A mark left in place would become
    // part of the first identifier, and "beta" would not match.
    QCOMPARE(dialog->txtPasteList->toPlainText(), QStringLiteral("beta\n\u00E9clair\n"));
    QCOMPARE(w->lstMatch->checkedCount(), 0);  // loading checks nothing yet
    dialog->cmdCheckPasted_Click();
    QCOMPARE(w->lstMatch->checkedCount(), 2);
    QCOMPARE(prompts_->openFilters().size(), 1);

    // A file that cannot be opened gives one critical message naming it, and the text loaded
    // before is left as it was.
    prompts_->AnswerOpen(dir.filePath(QStringLiteral("missing.txt")));
    dialog->cmdLoadFile_Click();
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(int(prompts_->messages().constFirst().icon), int(MessageIcon::Critical));
    QVERIFY(prompts_->messages().constFirst().text.contains(QStringLiteral("missing.txt")));
    QCOMPARE(dialog->txtPasteList->toPlainText(), QStringLiteral("beta\n\u00E9clair\n"));

    prompts_->AnswerOpen(QString());  // cancelled: nothing changes
    dialog->cmdLoadFile_Click();
    QCOMPARE(prompts_->messages().size(), 1);
    dialog->cmdClose_Click();
}

// The first line is a header only when it names the identifier column (case and blanks aside)
// or the box says so; a loaded table is read by the column its header names, or by the one the
// user chooses; blanks around stored values do not count.
void tst_SearchWindowMatchList::pasteHeaderAndColumns() {
    const auto w = Pick(QStringLiteral("Symbol"));
    QVERIFY(w);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The header's middle field names the Symbol column once case and blanks are set aside. The
    // quoted "beta, gamma" holds a comma that must not split it, and "lead blank" lacks the blank
    // its stored value begins with.
    file.write(
        "ID,\"S Y M B O L\",Note\r\n7,zulu,\"beta, gamma\"\r\n8,lead blank,x\r\n"
        "9,nope,alpha\r\n");
    file.close();
    w->cmdPasteList_Click();
    auto* dialog = w->findChild<PasteListDialog*>(QStringLiteral("frmPasteList"));
    QVERIFY(dialog);
    QVERIFY(!dialog->chkHeader->isChecked());
    QVERIFY(!dialog->lstPasteColumn->isEnabled());
    prompts_->AnswerOpen(path);
    dialog->cmdLoadFile_Click();
    QVERIFY(dialog->chkHeader->isChecked());
    QVERIFY(dialog->lstPasteColumn->isEnabled());
    QCOMPARE(Items(dialog->lstPasteColumn),
             (QStringList{"Every field", "ID", "S Y M B O L", "Note"}));
    // "Every field" takes index 0, so the second field of the table is at index 2. It was chosen
    // through the header, without any action by the user.
    QCOMPARE(dialog->lstPasteColumn->currentIndex(), 2);
    dialog->cmdCheckPasted_Click();
    QCOMPARE(dialog->lblPasteResult->text(),
             QStringLiteral("The first line (\"ID, S Y M B O L, Note\") was read as a header. 2 of "
                            "3 identifiers matched, 1 not found:"));
    // From that column come "zulu", "lead blank" and "nope". "alpha" stands in the Note column and
    // is not looked up, so it is neither checked nor counted.
    QCOMPARE(dialog->txtUnmatched->toPlainText(), QStringLiteral("nope"));
    QCOMPARE(w->lstMatch->checkedCount(), 2);
    QVERIFY(w->lstMatch->isChecked(int(kSymbols.indexOf(" lead blank"))));
    QVERIFY(w->lstMatch->isChecked(int(kSymbols.indexOf("Zulu"))));

    // Another column chosen: its quoted commas stay in the field.
    w->cmdUncheckMatch->click();
    dialog->lstPasteColumn->setCurrentIndex(3);
    dialog->cmdCheckPasted_Click();
    // The Note column gives "beta, gamma", "x" and "alpha". Split at its comma, the first would
    // have checked "beta" and made the count 2.
    QCOMPARE(dialog->txtUnmatched->toPlainText(), QStringLiteral("beta, gamma\nx"));
    QCOMPARE(w->lstMatch->checkedCount(), 1);  // alpha names Alpha
    QVERIFY(w->lstMatch->isChecked(int(kSymbols.indexOf("Alpha"))));

    // A first line that names no column is an identifier, counted where it belongs.
    w->cmdUncheckMatch->click();
    // New text replaces the loaded table, and the header tick and the choice of column must go
    // with it. Otherwise "2-Sep" would be skipped as a header and the count would be 2 of 2.
    dialog->txtPasteList->setPlainText(QStringLiteral("2-Sep\nbeta\nzeta"));
    QVERIFY(!dialog->chkHeader->isChecked());
    QVERIFY(!dialog->lstPasteColumn->isEnabled());
    dialog->cmdCheckPasted_Click();
    // Just the beginning is compared, because a remark on spreadsheet dates may follow the counts
    // for "2-Sep".
    QVERIFY2(dialog->lblPasteResult->text().startsWith(
                 QStringLiteral("2 of 3 identifiers matched, 1 not found")),
             qPrintable(dialog->lblPasteResult->text()));
    QCOMPARE(dialog->txtUnmatched->toPlainText(), QStringLiteral("2-Sep"));

    // Ticked by the user: a header, and one naming no field asks for the column.
    w->cmdUncheckMatch->click();
    // "Gene" and "Fold" do not name the Symbol column, so the line is not taken as a header until
    // the user ticks the box.
    dialog->txtPasteList->setPlainText(QStringLiteral("Gene\tFold\nbeta\t2\nzeta\t3"));
    QVERIFY(!dialog->chkHeader->isChecked());
    QCOMPARE(dialog->lstPasteColumn->currentIndex(), 0);
    dialog->chkHeader->click();
    QCOMPARE(Items(dialog->lstPasteColumn), (QStringList{"Every field", "Gene", "Fold"}));
    // With a header that fits no field the choice stays open at -1, and checking is refused until
    // a column is picked. A guess could match numbers of the Fold column as identifiers.
    QCOMPARE(dialog->lstPasteColumn->currentIndex(), -1);
    dialog->cmdCheckPasted_Click();
    QVERIFY2(dialog->lblPasteResult->text().contains(QStringLiteral("choose the column")),
             qPrintable(dialog->lblPasteResult->text()));
    QCOMPARE(w->lstMatch->checkedCount(), 0);
    dialog->lstPasteColumn->setCurrentIndex(1);
    dialog->cmdCheckPasted_Click();
    QCOMPARE(w->lstMatch->checkedCount(), 2);
    // Reading the Gene column alone leaves nothing unmatched; with every field read, "2" and "3"
    // would be listed here.
    QCOMPARE(dialog->txtUnmatched->toPlainText(), QString());
    dialog->cmdClose_Click();
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

// What a spreadsheet made of symbols is listed with the values it may have been; a click on
// one checks it, and nothing is checked without that click.
void tst_SearchWindowMatchList::pasteSpreadsheetSymbols() {
    CheckListModel values;
    // "SEPT2" and "sept2" differ only in case and are both kept, so one suggestion can stand for
    // two values.
    values.setValues({"SEPT2", "TP53", "SEPTIN2", "MARCH1", "DEC1", "2310009E13", "sept2"});
    // The dialog works on the model it is given, without a search window. The model is declared
    // first so that it outlives the dialog.
    PasteListDialog dialog(values, QStringLiteral("Gene Symbol"), nullptr);
    // The dialog lives on the stack, so it must not delete itself when closed.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    // The number comes from 2310009E13, which read as a number is 2.310009 times ten to the 19th
    // and shows as 2.31E+19 with two decimals. "7-Oct" fits no value, and "TP53" is the one plain
    // match.
    dialog.txtPasteList->setPlainText(QStringLiteral("2-Sep\nTP53\nMar-01\n2.31E+19\n7-Oct"));
    QVERIFY(!dialog.lstSuggestions->isVisible());
    dialog.cmdCheckPasted_Click();
    QCOMPARE(values.checkedCount(), 1);
    QCOMPARE(dialog.lblPasteResult->text(),
             QStringLiteral("1 of 5 identifiers matched, 4 not found (4 look like symbols a "
                            "spreadsheet turned into dates or numbers):"));
    QVERIFY(dialog.lstSuggestions->isVisible());
    QStringList rows;
    for (int i = 0; i < dialog.lstSuggestions->count(); ++i)
        rows << dialog.lstSuggestions->item(i)->text();
    QCOMPARE(rows,
             (QStringList{"2-Sep looks like a symbol a spreadsheet turned into a date; it may have "
                          "been SEPT2 or SEPTIN2.",
                          "    Check SEPT2 (for 2-Sep)", "    Check SEPTIN2 (for 2-Sep)",
                          "Mar-01 looks like a symbol a spreadsheet turned into a date; it may "
                          "have been MARCH1.",
                          "    Check MARCH1 (for Mar-01)",
                          "2.31E+19 looks like a symbol a spreadsheet turned into a number; it "
                          "may have been 2310009E13.",
                          "    Check 2310009E13 (for 2.31E+19)",
                          "7-Oct looks like a symbol a spreadsheet turned into a date; no value "
                          "of the column fits it."}));
    const QRect offer = dialog.lstSuggestions->visualItemRect(dialog.lstSuggestions->item(1));
    QTest::mouseClick(dialog.lstSuggestions->viewport(), Qt::LeftButton, {}, offer.center());
    // One click checks "SEPT2" and "sept2", the values equal ignoring case. With "TP53" that makes
    // three, and "SEPTIN2" stays unchecked because it has a line of its own.
    QCOMPARE(values.checkStates(),
             (std::vector<bool>{true, true, false, false, false, false, true}));
    QCOMPARE(dialog.lstSuggestions->item(1)->text(),
             QStringLiteral("    Checked SEPT2 (for 2-Sep)"));
    dialog.lstSuggestions_Click(dialog.lstSuggestions->item(0));  // a note checks nothing
    // Row 6 is the offer for "2310009E13", so it brings the count from three to four, while the
    // note in row 0 added nothing.
    dialog.lstSuggestions_Click(dialog.lstSuggestions->item(6));
    QCOMPARE(values.checkedCount(), 4);
    dialog.close();
}

// The dialog can be made larger, its text boxes growing with it, and opens within the screen.
void tst_SearchWindowMatchList::pasteDialogResizes() {
    CheckListModel values;
    PasteListDialog dialog(values, QStringLiteral("Symbol"), nullptr);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Equal minimum and maximum sizes would mean a dialog of fixed size.
    QVERIFY(dialog.minimumSize() != dialog.maximumSize());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(dialog.width() <= screen.width() && dialog.height() <= screen.height());
    const QSize paste = dialog.txtPasteList->size();
    const QSize unmatched = dialog.txtUnmatched->size();
    dialog.resize(dialog.size() + QSize(200, 150));
    // Most of the 200 extra pixels must reach the text box, with some slack for the layout. The
    // layout may follow later, hence the wait.
    QTRY_VERIFY(dialog.txtPasteList->width() >= paste.width() + 150);
    QVERIFY(dialog.txtPasteList->height() > paste.height());
    // The extra height is shared between the two text boxes, so each is asked just to have grown,
    // not by how much.
    QVERIFY(dialog.txtUnmatched->height() > unmatched.height());
    QVERIFY(dialog.cmdClose->geometry().bottom() < dialog.height());
    dialog.close();
}

// Rows share one size, the longest item's, so the list scrolls sideways to its end whichever
// row it is in.
void tst_SearchWindowMatchList::rowsAsWideAsTheLongest() {
    SearchWindow w(kestrix::Program::instance());
    const QString longest =
        QStringLiteral("Induced by hypoxia (FC >= 1.5, FDR < 0.05) in every sample");
    w.lstClass->AddItem(longest, true);
    w.lstClass->AddItem(QStringLiteral("Short"), true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int needed = w.lstClass->fontMetrics().horizontalAdvance(longest);
    // Row 1 is the short item, yet it must be wider than the long text itself, as a row also holds
    // the check box.
    QTRY_VERIFY(w.lstClass->visualRect(w.lstClass->values().index(1)).width() > needed);
    QVERIFY(w.lstClass->horizontalScrollBar()->maximum() > 0);
}

// Supplies main() with an application object. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_SearchWindowMatchList)
#include "tst_SearchWindowMatchList.moc"
