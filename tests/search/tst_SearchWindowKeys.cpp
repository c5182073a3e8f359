// The search window from the keyboard: Enter in Cut-Off, Delete in the criteria, the captions'
// letters, and a sort taken back to none.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "RecordingPrompts.h"
#include "SearchWindowTesting.h"
#include "query/SearchState.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"

using kestrix::SearchWindow;

namespace {

// The window loaded on the demo, shown and active, so that its shortcuts answer.
std::unique_ptr<SearchWindow> ShownOnDemo(const QString& demo) {
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        return nullptr;
    return w;
}

QString FilteredStatement(const SearchWindow& w) {
    return kestrix::buildSearchQuery(QStringLiteral("Results.*"), w.currentSearch()).statement;
}

}  // namespace

class tst_SearchWindowKeys : public SearchWindowTestBase {
    Q_OBJECT

private slots:
    void enterInCutOffAdds();
    void deleteRemovesSelectedCriterion();
    void captionLetters_data();
    void captionLetters();
    void sortBackToNone_data();
    void sortBackToNone();
};

void tst_SearchWindowKeys::enterInCutOffAdds() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w = ShownOnDemo(demo);
    QVERIFY(w);
    w->lstStatistic->setCurrentIndex(1);
    w->lstOperator->setCurrentIndex(3);
    QVERIFY(!w->cmdAddCriteria->isDefault());
    w->txtCutOff->setFocus();
    QTRY_VERIFY(w->txtCutOff->hasFocus());
    // The default button while Cut-Off has the focus, and only then.
    QVERIFY(w->cmdAddCriteria->isDefault());
    QTest::keyClicks(w->txtCutOff, QStringLiteral("0.05"));
    QTest::keyClick(w->txtCutOff, Qt::Key_Return);
    QCOMPARE(Items(w->lstCriteria), QStringList{"PValue <= 0.05"});
    QTest::keyClick(w->txtCutOff, Qt::Key_Enter);
    QCOMPARE(Items(w->lstCriteria), (QStringList{"PValue <= 0.05", "PValue <= 0.05"}));
    QVERIFY(prompts_->messages().isEmpty());

    // A refused criterion says why, as the button does.
    w->txtCutOff->clear();
    QTest::keyClick(w->txtCutOff, Qt::Key_Return);
    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages().at(0).title, QStringLiteral("Input Required"));
    QCOMPARE(w->lstCriteria->count(), 2);

    w->lstCriteria->setFocus();
    QTRY_VERIFY(w->lstCriteria->hasFocus());
    QVERIFY(!w->cmdAddCriteria->isDefault());
}

void tst_SearchWindowKeys::deleteRemovesSelectedCriterion() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w = ShownOnDemo(demo);
    QVERIFY(w);
    for (const char* cutOff : {"1", "2", "3"}) {
        w->addCriterion({"PValue", false, kestrix::CompareOperator::Less, cutOff});
    }
    w->lstCriteria->setFocus();
    QTRY_VERIFY(w->lstCriteria->hasFocus());
    // Nothing selected: nothing goes.
    w->lstCriteria->clearSelection();
    QTest::keyClick(w->lstCriteria, Qt::Key_Delete);
    QCOMPARE(w->lstCriteria->count(), 3);
    w->lstCriteria->setCurrentRow(1);
    QTest::keyClick(w->lstCriteria, Qt::Key_Delete);
    QCOMPARE(Items(w->lstCriteria), (QStringList{"PValue < 1", "PValue < 3"}));
    // Delete elsewhere removes nothing.
    w->lstCriteria->setCurrentRow(0);
    w->txtCutOff->setFocus();
    QTRY_VERIFY(w->txtCutOff->hasFocus());
    QTest::keyClick(w->txtCutOff, Qt::Key_Delete);
    QCOMPARE(w->lstCriteria->count(), 2);
}

void tst_SearchWindowKeys::captionLetters_data() {
    QTest::addColumn<bool>("sequencePanel");
    QTest::addColumn<QString>("caption");  // object name of the label or frame
    QTest::addColumn<QString>("text");     // its caption, the letter marked
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focused");
    QTest::newRow("Class") << false << "Frame8"
                           << "&Class" << int(Qt::Key_C) << "lstClass";
    QTest::newRow("Sort By") << false << "Frame7"
                             << "Sort &By" << int(Qt::Key_B) << "lstSort";
    QTest::newRow("Statistic") << false << "Label5"
                               << "&Statistic:" << int(Qt::Key_S) << "lstStatistic";
    QTest::newRow("Operator") << false << "Label4"
                              << "&Operator:" << int(Qt::Key_O) << "lstOperator";
    QTest::newRow("Cut-Off") << false << "Label7"
                             << "Cu&t-Off:" << int(Qt::Key_T) << "txtCutOff";
    QTest::newRow("Search On") << true << "Label6"
                               << "&Search On:" << int(Qt::Key_S) << "lstSeqID";
    QTest::newRow("Match") << true << "Label8"
                           << "&Match:" << int(Qt::Key_M) << "lstMatch";
}

// Alt and a caption's letter focuses the control it names, in the panel shown.
void tst_SearchWindowKeys::captionLetters() {
    QFETCH(bool, sequencePanel);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QString, focused);
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w = ShownOnDemo(demo);
    QVERIFY(w);
    if (sequencePanel)
        w->optSeqSearch->click();
    auto* target = w->findChild<QWidget*>(focused);
    QVERIFY(target);
    QWidget* captionWidget = w->findChild<QWidget*>(caption);
    QVERIFY(captionWidget);
    if (auto* label = qobject_cast<QLabel*>(captionWidget)) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->buddy(), target);
    } else {
        QCOMPARE(qobject_cast<QGroupBox*>(captionWidget)->title(), text);
    }
    w->cmdReport->setFocus();
    QTRY_VERIFY(w->cmdReport->hasFocus());
    QTest::keyClick(w.get(), Qt::Key(key), Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // Nothing but the focus moved: no button was pressed.
    QVERIFY(prompts_->messages().isEmpty());
    QCOMPARE(w->lstCriteria->count(), 0);
}

void tst_SearchWindowKeys::sortBackToNone_data() {
    QTest::addColumn<bool>("byKey");  // Delete in the list, else the list's clear button
    QTest::newRow("clear button") << false;
    QTest::newRow("Delete key") << true;
}

// A chosen sort taken back gives the statement of no sort, byte for byte.
void tst_SearchWindowKeys::sortBackToNone() {
    QFETCH(bool, byKey);
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w = ShownOnDemo(demo);
    QVERIFY(w);
    const QString unsorted = FilteredStatement(*w);
    QVERIFY(!unsorted.contains(QLatin1String("Order By")));
    QVERIFY(!w->cmdClearSort->isVisible());
    w->lstSort->setCurrentIndex(2);
    QVERIFY(FilteredStatement(*w).endsWith(QLatin1String("Order By FDR ASC ")));
    QVERIFY(w->cmdClearSort->isVisible());
    // Inside the list, clear of its arrow.
    QVERIFY(w->lstSort->rect().contains(w->cmdClearSort->geometry()));
    if (byKey) {
        w->lstSort->setFocus();
        QTRY_VERIFY(w->lstSort->hasFocus());
        QTest::keyClick(w->lstSort, Qt::Key_Delete);
    } else {
        QTest::mouseClick(w->cmdClearSort, Qt::LeftButton);
    }
    QCOMPARE(w->lstSort->currentIndex(), -1);
    QCOMPARE(w->lstSort->currentText(), QString());
    QCOMPARE(FilteredStatement(*w), unsorted);
    QVERIFY(!w->cmdClearSort->isVisible());
    // The list keeps its items, and a sort can be chosen again.
    QCOMPARE(w->lstSort->count(), 4);
    w->lstSort->setCurrentIndex(0);
    QVERIFY(FilteredStatement(*w).endsWith(QLatin1String("Order By FoldChange ASC ")));
}

QTEST_MAIN(tst_SearchWindowKeys)
#include "tst_SearchWindowKeys.moc"
