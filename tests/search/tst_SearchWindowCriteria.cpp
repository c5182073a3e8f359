// The search window's criteria composer, the search it hands on, and the refusals it shows.

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "SearchWindowTesting.h"
#include "ValueReads.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"
#include "shell/Program.h"

using kestrix::SearchWindow;

using kestrix::MessageIcon;

// Most tests open demo.mdb through LoadOn and work the window's own controls. prompts_, from the
// base class, records the messages the window would show, so a test can check a refusal or its
// absence without a dialog to close.
class tst_SearchWindowCriteria : public SearchWindowTestBase {
    Q_OBJECT

private slots:

    void addCriteria_data();
    void addCriteria();
    void addKeepsInputsAndRepeats();
    void pastedCellCutOff();
    void statisticNotPlainName();
    void removeCriteria();
    void currentSearch();
    void validationFailure_data();
    void validationFailure();
};

// The indexes follow the lists of demo.mdb: statistics 0 to 3 are FoldChange, PValue, FDR and
// TStat, and operators 0 to 4 are =, <, >, <= and >=. The pair 1 and 3 with 0.05 therefore gives
// "PValue <= 0.05".
void tst_SearchWindowCriteria::addCriteria_data() {
    QTest::addColumn<int>("statistic");  // index in lstStatistic, -1 for none
    QTest::addColumn<int>("op");         // index in lstOperator, -1 for none
    QTest::addColumn<QString>("cutOff");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("line");     // the added line, or empty when refused
    QTest::addColumn<QString>("message");  // the refusal under "Input Required"
    const QString missing =
        QStringLiteral("A Criteria Requires A Statistic, An Operator And a Cut-Off");
    // Shown when all three inputs are there but the cut-off does not read as a number.
    const QString notNumber = QStringLiteral("The Cut-Off Must Be A Number");
    QTest::newRow("plain, blanks trimmed") << 1 << 3 << " 0.05 " << false << "PValue <= 0.05"
                                           << "";
    QTest::newRow("absolute") << 1 << 3 << " 0.05 " << true << "ABS(PValue) <= 0.05"
                              << "";
    QTest::newRow("column name, not display") << 0 << 4 << "2" << false << "FoldChange >= 2"
                                              << "";
    // The cut-off is kept as typed, not rewritten: -1.5E+3 does not become -1500, and .5 in the
    // next row gets no leading zero.
    QTest::newRow("signed exponent") << 3 << 1 << "-1.5E+3" << false << "TStat < -1.5E+3"
                                     << "";
    QTest::newRow("point first") << 2 << 0 << ".5" << true << "ABS(FDR) = .5"
                                 << "";
    // The next four rows leave out one input each and then all of them; the message is the same
    // whichever is missing.
    QTest::newRow("no statistic") << -1 << 3 << "0.05" << false << "" << missing;
    QTest::newRow("no operator") << 1 << -1 << "0.05" << false << "" << missing;
    QTest::newRow("no cut-off") << 1 << 3 << "" << false << "" << missing;
    QTest::newRow("nothing at all") << -1 << -1 << "" << true << "" << missing;
    // A box with blanks in it is not an empty box, so this is refused as not a number and not as a
    // missing input.
    QTest::newRow("blanks only") << 1 << 3 << "   " << false << "" << notNumber;
    QTest::newRow("text") << 1 << 3 << "abc" << false << "" << notNumber;
    // The whole text has to be a number. One at the start is not enough, since the rest would
    // otherwise end up in the statement.
    QTest::newRow("statement in cut-off") << 1 << 3 << "1 or 1=1" << false << "" << notNumber;
    // The decimal sign is the point whatever the user's own habit; a comma is refused, not
    // converted.
    QTest::newRow("comma decimal") << 1 << 3 << "0,05" << false << "" << notNumber;
    // White space around the number, as a copied spreadsheet cell brings it, goes as blanks go.
    QTest::newRow("tab around") << 1 << 3 << "\t1" << false << "PValue <= 1"
                                << "";
    QTest::newRow("line break after") << 0 << 1 << "-2\r\n"
                                      << true << "ABS(FoldChange) < -2"
                                      << "";
    QTest::newRow("white space only") << 1 << 3 << "\t\r\n" << false << "" << notNumber;
    // White space goes at the two ends only, so a break between two numbers still makes the text
    // no number.
    QTest::newRow("line break inside") << 1 << 3 << "0.05\n1" << false << "" << notNumber;
}

void tst_SearchWindowCriteria::addCriteria() {
    QFETCH(int, statistic);
    QFETCH(int, op);
    QFETCH(QString, cutOff);
    QFETCH(bool, absolute);
    QFETCH(QString, line);
    QFETCH(QString, message);
    // The macro sets up the named fixture and declares its path under the first argument.
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    // A line already in the list shows that a new criterion goes after it and that a refusal
    // leaves the list untouched.
    w->lstCriteria->addItem(QStringLiteral("FDR < 0.1"));
    // An index of -1 clears the choice in the combo box, which is how the rows with a missing
    // statistic or operator get there.
    w->lstStatistic->setCurrentIndex(statistic);
    w->lstOperator->setCurrentIndex(op);
    w->txtCutOff->setText(cutOff);
    w->chkAbs->setChecked(absolute);
    w->cmdAddCriteria->click();
    if (message.isEmpty()) {
        QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
        QCOMPARE(Items(w->lstCriteria), (QStringList{"FDR < 0.1", line}));
        // What the search takes is the criterion the line shows.
        QCOMPARE(kestrix::criterionText(w->currentSearch().filtered.criteria.constLast()), line);
    } else {
        // Exactly one message: a refusal must not go on to complain about a second input.
        QCOMPARE(prompts_->messages().size(), 1);
        QCOMPARE(prompts_->messages().constFirst().text, message);
        QCOMPARE(prompts_->messages().constFirst().title, QStringLiteral("Input Required"));
        QCOMPARE(prompts_->messages().constFirst().icon, MessageIcon::Exclamation);
        QCOMPARE(Items(w->lstCriteria), QStringList{"FDR < 0.1"});
    }
}

// Adding leaves the inputs as they are, so a second press adds the same criterion again. Repeats
// are accepted without a message, and the box keeps its blanks although the listed cut-off has
// none.
void tst_SearchWindowCriteria::addKeepsInputsAndRepeats() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    w->lstStatistic->setCurrentIndex(2);
    w->lstOperator->setCurrentIndex(2);
    w->txtCutOff->setText(QStringLiteral(" 3 "));
    w->chkAbs->setChecked(true);
    w->cmdAddCriteria_Click();
    w->cmdAddCriteria_Click();
    QCOMPARE(Items(w->lstCriteria), (QStringList{"ABS(FDR) > 3", "ABS(FDR) > 3"}));
    QCOMPARE(w->lstStatistic->currentIndex(), 2);
    QCOMPARE(w->lstOperator->currentIndex(), 2);
    QCOMPARE(w->txtCutOff->text(), QStringLiteral(" 3 "));
    QVERIFY(w->chkAbs->isChecked());
    QVERIFY(prompts_->messages().isEmpty());
}

// A statistic column name that cannot stand bare in a statement is refused when added.
// A cut-off pasted from a spreadsheet cell: the box holds its line break, and the criterion is
// taken as the number, listed and searched without it.
void tst_SearchWindowCriteria::pastedCellCutOff() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    w->lstStatistic->setCurrentIndex(1);
    w->lstOperator->setCurrentIndex(1);
    QGuiApplication::clipboard()->setText(QStringLiteral("0.05\r\n"));
    w->txtCutOff->clear();
    w->txtCutOff->paste();
    // The box still holds the line break after the paste, so the clean criterion below shows that
    // the trimming happens when the criterion is added.
    QCOMPARE(w->txtCutOff->text(), QStringLiteral("0.05\r\n"));
    w->cmdAddCriteria->click();
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    QCOMPARE(Items(w->lstCriteria), QStringList{"PValue < 0.05"});
    // The stored criterion is compared field by field: column name, absolute flag, operator and
    // the cut-off as text.
    QCOMPARE(
        w->currentSearch().filtered.criteria,
        (QList<kestrix::Criterion>{{"PValue", false, kestrix::CompareOperator::Less, "0.05"}}));
}

// The column "P Value" has a blank in its name. It is offered in the list all the same and is
// refused when a criterion is added with it.
void tst_SearchWindowCriteria::statisticNotPlainName() {
    KESTRIX_FIXTURE(path, "bad-names.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    // This list holds the column names behind the display names, in the same order, so index 1 in
    // lstStatistic stands for "P Value".
    QCOMPARE(Items(w->lstStatisticList), (QStringList{"FoldChange", "P Value"}));
    w->lstStatistic->setCurrentIndex(1);
    w->lstOperator->setCurrentIndex(1);
    w->txtCutOff->setText(QStringLiteral("0.05"));
    w->cmdAddCriteria_Click();
    QCOMPARE(w->lstCriteria->count(), 0);
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages().constFirst().title, QStringLiteral("Input Required"));
    QCOMPARE(prompts_->messages().constFirst().icon, MessageIcon::Exclamation);
    // The message has to quote the column name, so the user can tell which statistic is meant.
    QVERIFY2(prompts_->messages().constFirst().text.contains(QStringLiteral("\"P Value\"")),
             qPrintable(prompts_->describe()));
    // Only the statistic changes; that the same operator and cut-off are now accepted shows that
    // the name alone caused the refusal.
    w->lstStatistic->setCurrentIndex(0);
    w->cmdAddCriteria_Click();
    QCOMPARE(Items(w->lstCriteria), QStringList{"FoldChange < 0.05"});
    // With a cut-off that is no number as well, the cut-off is named first.
    w->lstStatistic->setCurrentIndex(1);
    w->txtCutOff->setText(QStringLiteral("x"));
    w->cmdAddCriteria_Click();
    // Two in all: the refusal of the name and this one, as the accepted criterion in between gave
    // no message.
    QCOMPARE(prompts_->messages().size(), 2);
    QCOMPARE(prompts_->messages().constLast().text, QStringLiteral("The Cut-Off Must Be A Number"));
    QCOMPARE(Items(w->lstCriteria), QStringList{"FoldChange < 0.05"});
}

void tst_SearchWindowCriteria::removeCriteria() {
    // No project is loaded; the two remove buttons work on the list alone, so plain texts can
    // stand in for criteria.
    SearchWindow w(kestrix::Program::instance());
    w.cmdRemoveAll_Click();  // an empty list stays empty
    w.cmdRemoveCriteria_Click();
    QCOMPARE(w.lstCriteria->count(), 0);
    w.lstCriteria->addItems({"A > 1", "B > 2", "C > 3"});
    w.cmdRemoveCriteria_Click();  // nothing selected: nothing happens
    QCOMPARE(Items(w.lstCriteria), (QStringList{"A > 1", "B > 2", "C > 3"}));
    // Selects "B > 2", the middle line, so that removing the first or the last instead would be
    // noticed.
    w.lstCriteria->setCurrentRow(1);
    w.cmdRemoveCriteria->click();
    QCOMPARE(Items(w.lstCriteria), (QStringList{"A > 1", "C > 3"}));
    // No line is picked after the removal, so pressing again removes nothing.
    w.cmdRemoveCriteria->click();
    QCOMPARE(Items(w.lstCriteria), (QStringList{"A > 1", "C > 3"}));
    w.cmdRemoveAll->click();
    QCOMPARE(w.lstCriteria->count(), 0);
    QVERIFY(prompts_->messages().isEmpty());
}

// Sets every part of the window's state to something other than its start value and reads it back
// through currentSearch(), both the filter half and the sequence half.
void tst_SearchWindowCriteria::currentSearch() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    w->lstClass->setChecked(0, false);
    const kestrix::Criterion pValue{"PValue", false, kestrix::CompareOperator::Less, "0.05"};
    const kestrix::Criterion foldChange{"FoldChange", true,
                                        kestrix::CompareOperator::GreaterOrEqual, "2"};
    // addCriterion takes a finished criterion and bypasses the input boxes, and it must list the
    // same text that the boxes would give.
    w->addCriterion(pValue);
    w->addCriterion(foldChange);
    QCOMPARE(Items(w->lstCriteria), (QStringList{"PValue < 0.05", "ABS(FoldChange) >= 2"}));
    w->lstSort->setCurrentIndex(3);
    w->optDesc->setChecked(true);
    w->optSeqSearch->click();
    w->lstSeqID->setCurrentRow(1);
    // Choosing an identifier starts a read of its values that ends later. Checking an entry of
    // lstMatch before that would act on a list that is not filled yet.
    VALUES_READ(w);
    w->lstMatch->setChecked(1, true);

    const kestrix::SearchState state = w->currentSearch();
    // The mode says which search runs, but the filter half is still filled in, as the checks that
    // follow show.
    QVERIFY(!state.filterMode);
    QCOMPARE(state.filtered.classIds, (QStringList{"Up", "Down", "Sig"}));
    // One flag for each class, in the order of classIds: Up was unchecked above, Down and Sig kept
    // their starting check.
    QCOMPARE(state.filtered.classChecked, (std::vector<bool>{false, true, true}));
    QCOMPARE(kestrix::criterionTexts(state.filtered.criteria),
             (QStringList{"PValue < 0.05", "ABS(FoldChange) >= 2"}));
    QCOMPARE(state.filtered.criteria, (QList<kestrix::Criterion>{pValue, foldChange}));
    // The sort entries are handed on as column names, and sortIndex 3 points into this list, at
    // TStat.
    QCOMPARE(state.filtered.sortColumns, (QStringList{"FoldChange", "PValue", "FDR", "TStat"}));
    QCOMPARE(state.filtered.sortIndex, 3);
    QVERIFY(!state.filtered.ascending);
    QCOMPARE(state.sequence.column, QStringLiteral("Gene Symbol"));
    QCOMPARE(state.sequence.matchValues, w->lstMatch->texts());
    QCOMPARE(state.sequence.matchChecked, w->lstMatch->checkStates());
    // The two comparisons before this one set the state against the list itself, so they would
    // also hold for a list with nothing checked; this pins the count to the one entry checked
    // above.
    QCOMPARE(w->lstMatch->checkedCount(), 1);
    w->optFilterSearch->click();
    QVERIFY(w->currentSearch().filterMode);

    // A sort item whose text is empty (a Statistic row without a display name) sorts nothing.
    w->lstSort->addItem(QString());
    // The display names and the column names are parallel lists, so an entry added to one needs
    // its partner in the other or the positions no longer match. The new pair is at index 4, and
    // the empty display name must turn that into -1 although a column name is there.
    w->lstSortList->addItem(QStringLiteral("TStat"));
    w->lstSort->setCurrentIndex(w->lstSort->count() - 1);
    QCOMPARE(w->currentSearch().filtered.sortIndex, -1);
}

void tst_SearchWindowCriteria::validationFailure_data() {
    // The target travels as an int and is cast back to FocusTarget in the test; the third column
    // is the object name of the widget that should end up with the focus.
    QTest::addColumn<int>("focus");
    QTest::addColumn<bool>("fromOtherWindow");  // another window is active when it is refused
    QTest::addColumn<QString>("focused");
    using kestrix::FocusTarget;
    QTest::newRow("class list") << int(FocusTarget::lstClass) << false << "lstClass";
    QTest::newRow("match list") << int(FocusTarget::lstMatch) << false << "lstMatch";
    QTest::newRow("sort list") << int(FocusTarget::lstSort) << false << "lstSort";
    QTest::newRow("identifier list") << int(FocusTarget::lstSeqID) << false << "lstSeqID";
    // With no target the focus stays in the cut-off box, where the test puts it beforehand.
    QTest::newRow("no focus move") << int(FocusTarget::None) << false << "txtCutOff";
    QTest::newRow("class list, from another window")
        << int(FocusTarget::lstClass) << true << "lstClass";
    QTest::newRow("match list, from another window")
        << int(FocusTarget::lstMatch) << true << "lstMatch";
}

// Calls showValidationFailure directly with a made-up refusal, so that the message and the focus
// move are tested without a search that fails.
void tst_SearchWindowCriteria::validationFailure() {
    QFETCH(int, focus);
    QFETCH(bool, fromOtherWindow);
    QFETCH(QString, focused);
    SearchWindow w(kestrix::Program::instance());
    w.show();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks mean nothing before this.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // These two lists belong to the sequence search, so that mode is switched on first; a hidden
    // or disabled widget would not take the focus.
    if (focus == int(kestrix::FocusTarget::lstMatch) ||
        focus == int(kestrix::FocusTarget::lstSeqID))
        w.optSeqSearch->click();
    // Starts the focus on a widget that is no target in the table, so a move that did not happen
    // is noticed.
    w.txtCutOff->setFocus();
    QWidget other;
    if (fromOtherWindow) {
        // Takes the activation away from the search window, so the refusal has to bring that
        // window back as well as move the focus inside it.
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    kestrix::QueryResult refused;
    refused.message = QStringLiteral("You Must Select A Function");
    refused.focus = kestrix::FocusTarget(focus);
    w.showValidationFailure(refused);
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages().constFirst().text, refused.message);
    QCOMPARE(prompts_->messages().constFirst().title, QStringLiteral("Input Required"));
    QCOMPARE(prompts_->messages().constFirst().icon, MessageIcon::Exclamation);
    // Activation passes through the window system and may take a moment, so both checks retry.
    // This one also keeps the next from calling objectName() on a null pointer.
    QTRY_VERIFY(QApplication::focusWidget());
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), focused);
}

QTEST_MAIN(tst_SearchWindowCriteria)
#include "tst_SearchWindowCriteria.moc"
