// The search window's two pairs of option buttons, the search modes and the sort direction,
// each a group of its own.

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QRadioButton>
#include <QtTest>

#include "GuiTestBase.h"
#include "SearchWindowTesting.h"
#include "search/SearchWindow.h"
#include "shell/Program.h"

using kestrix::SearchWindow;

class tst_SearchWindowOptions : public SearchWindowTestBase {
    Q_OBJECT

private slots:

    void clickOnChosenModeKeepsIt_data();
    void clickOnChosenModeKeepsIt();
    void sortDirectionByKeyboard_data();
    void sortDirectionByKeyboard();
};

void tst_SearchWindowOptions::clickOnChosenModeKeepsIt_data() {
    QTest::addColumn<bool>("sequence");
    QTest::newRow("filtered, sorted list") << false;
    QTest::newRow("sequence specific") << true;
}

void tst_SearchWindowOptions::clickOnChosenModeKeepsIt() {
    QFETCH(bool, sequence);
    SearchWindow w(kestrix::Program::instance());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.optDesc->setChecked(true);
    QRadioButton* mode = sequence ? w.optSeqSearch : w.optFilterSearch;
    QRadioButton* other = sequence ? w.optFilterSearch : w.optSeqSearch;
    QTest::mouseClick(mode, Qt::LeftButton);

    QTest::mouseClick(mode, Qt::LeftButton);
    QTest::keyClick(mode, Qt::Key_Space);

    QVERIFY(mode->isChecked());
    QVERIFY(!other->isChecked());
    QCOMPARE(w.picSeqSearch->isVisible(), sequence);
    QCOMPARE(w.picSortSearch->isVisible(), !sequence);
    QCOMPARE(w.currentSearch().filterMode, !sequence);
    // The modes leave the sort direction alone.
    QVERIFY(w.optDesc->isChecked());
    QVERIFY(!w.optAsc->isChecked());
}

void tst_SearchWindowOptions::sortDirectionByKeyboard_data() {
    QTest::addColumn<bool>("descending");
    QTest::newRow("ascending chosen") << false;
    QTest::newRow("descending chosen") << true;
}

// Tab stops at the chosen button of the pair; the arrow keys move the choice within it.
void tst_SearchWindowOptions::sortDirectionByKeyboard() {
    QFETCH(bool, descending);
    SearchWindow w(kestrix::Program::instance());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    (descending ? w.optDesc : w.optAsc)->setChecked(true);
    w.lstSort->setFocus();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), descending ? w.optDesc : w.optAsc);

    QTest::keyClick(QApplication::focusWidget(), descending ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), descending ? w.optAsc : w.optDesc);
    QCOMPARE(w.currentSearch().filtered.ascending, descending);
    QVERIFY(w.optFilterSearch->isChecked());

    // Shift+Tab goes back the way it came.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w.lstSort);
}

QTEST_MAIN(tst_SearchWindowOptions)
#include "tst_SearchWindowOptions.moc"
