// The search window while a pick's values are read off its thread: Cancel and Esc leave the
// match list, its filter and the picked identifier as they were, a pick during a read wins
// over it, closing the window stops the read, and the progress dialog shows only for long reads.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "GuiTestBase.h"
#include "Processes.h"
#include "RecordingPrompts.h"
#include "SearchWindowTesting.h"
#include "ShowCounter.h"
#include "StepGate.h"
#include "ValueReads.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "project/Project.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"
#include "ui/BusyCursor.h"
#include "ui/ProgressDialog.h"

using kestrix::ProgressDialog;
using kestrix::SearchWindow;
using Step = kestrix::WorkProgress::Step;

namespace {

// big.mdb's identifier columns, in the list's order.
constexpr int kProbeSetId = 0;
constexpr int kGeneSymbol = 1;
constexpr int kAccession = 2;

ProgressDialog* DialogOf(const SearchWindow* w) {
    return w->findChild<ProgressDialog*>(QStringLiteral("dlgProgress"));
}

QString PickedColumn(const SearchWindow* w) {
    const QList<QListWidgetItem*> picked = w->lstSeqID->selectedItems();
    return picked.size() == 1 ? picked.constFirst()->text() : QString();
}

}  // namespace

Q_DECLARE_METATYPE(Step)

class tst_SearchWindowValueRead : public SearchWindowTestBase {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void cancelLeavesListAsItWas_data();
    void cancelLeavesListAsItWas();
    void pickDuringReadWins_data();
    void pickDuringReadWins();
    void closingStopsTheRead_data();
    void closingStopsTheRead();
    void dialogOnlyForLongReads_data();
    void dialogOnlyForLongReads();

private:
    // The search window on big.mdb in its sequence mode, shown.
    SearchWindow* OpenBig(const QString& path);
};

SearchWindow* tst_SearchWindowValueRead::OpenBig(const QString& path) {
    SearchWindow* w = LoadOn(path);
    w->optSeqSearch->click();
    w->show();
    return QTest::qWaitForWindowExposed(w) && w->lstSeqID->count() == 3 ? w : nullptr;
}

void tst_SearchWindowValueRead::cancelLeavesListAsItWas_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("escape");   // Esc, or the Cancel button
    QTest::addColumn<QString>("text");  // a pattern of the dialog's
    QTest::newRow("reading Results, Cancel")
        << Step::ReadingTable << false << "^Reading the table Results: 0 of 40,000 rows$";
    QTest::newRow("reading the values, Esc")
        << Step::RunningStatement << true << "^Reading the values of Gene Symbol\u2026$";
}

void tst_SearchWindowValueRead::cancelLeavesListAsItWas() {
    QFETCH(Step, step);
    QFETCH(bool, escape);
    QFETCH(QString, text);
    KESTRIX_FIXTURE(path, "big.mdb");
    const std::unique_ptr<SearchWindow> w(OpenBig(path));
    QVERIFY(w);
    w->lstSeqID->setCurrentRow(kProbeSetId);
    VALUES_READ(w);
    QCOMPARE(w->lstMatch->count(), 40000);
    w->lstMatch->setChecked(2, true);
    w->txtMatchFilter->setText(QStringLiteral("99"));
    const QStringList values = w->lstMatch->texts();
    const std::vector<bool> checks = w->lstMatch->checkStates();
    const QString count = w->lblMatchCount->text();
    if (step == Step::ReadingTable) {
        // Results is read again, by a reader of its own.
        kestrix::SnapshotCache::instance().clear();
    }
    const QSet<qint64> childrenBefore = ChildProcesses();
    StepGate gate(step);
    w->backgroundTask().setPacer(gate.pacer());

    w->lstSeqID->setCurrentRow(kGeneSymbol);
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 120000);
    if (step == Step::ReadingTable)
        QVERIFY(!(ChildProcesses() - childrenBefore).isEmpty());
    ProgressDialog* dialog = DialogOf(w.get());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QTRY_VERIFY2(QRegularExpression(text).match(dialog->lblStep->text()).hasMatch(),
                 qPrintable(dialog->lblStep->text()));
    QVERIFY(kestrix::isBusyCursor());
    if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    VALUES_READ(w);

    QVERIFY(gate.left());
    QVERIFY(!dialog->isVisible());
    QVERIFY(!kestrix::isBusyCursor());
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    QCOMPARE(w->lstMatch->texts(), values);
    QCOMPARE(w->lstMatch->checkStates(), checks);
    QCOMPARE(w->txtMatchFilter->text(), QStringLiteral("99"));
    QCOMPARE(w->lblMatchCount->text(), count);
    // The identifier of the values is picked again: a search reads them with their column.
    QCOMPARE(PickedColumn(w.get()), QStringLiteral("Probe Set ID"));
    QCOMPARE(w->currentSearch().sequence.column, QStringLiteral("Probe Set ID"));
    // No reader is left reading: the one that was is gone, and no other came.
    QVERIFY(childrenBefore.contains(ChildProcesses()));

    // The window goes on reading.
    w->backgroundTask().setPacer({});
    w->lstSeqID->setCurrentRow(kGeneSymbol);
    VALUES_READ(w);
    QCOMPARE(w->lstMatch->texts(), kestrix::Project(w->strConnect).matchValues("Gene Symbol"));
    QCOMPARE(w->txtMatchFilter->text(), QString());
}

void tst_SearchWindowValueRead::pickDuringReadWins_data() {
    QTest::addColumn<int>("second");  // the row picked while the first read waits; -1: none
    QTest::newRow("another column") << kGeneSymbol;
    QTest::newRow("the pick taken back") << -1;
}

// A pick while a read goes on cancels it and is taken once it ended; what the list shows is
// what the last pick asks for, not what it showed before the first.
void tst_SearchWindowValueRead::pickDuringReadWins() {
    QFETCH(int, second);
    KESTRIX_FIXTURE(path, "big.mdb");
    const std::unique_ptr<SearchWindow> w(OpenBig(path));
    QVERIFY(w);
    w->lstSeqID->setCurrentRow(kAccession);
    VALUES_READ(w);
    QVERIFY(w->lstMatch->count() > 0);
    const QStringList symbols = kestrix::Project(w->strConnect).matchValues("Gene Symbol");
    QVERIFY(symbols != w->lstMatch->texts());
    kestrix::SnapshotCache::instance().clear();
    StepGate gate(Step::ReadingTable);
    w->backgroundTask().setPacer(gate.pacer());

    w->lstSeqID->setCurrentRow(kProbeSetId);
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 120000);
    if (second < 0)
        w->lstSeqID->clearSelection();
    else
        w->lstSeqID->setCurrentRow(second);
    VALUES_READ(w);

    QVERIFY(gate.left());
    QVERIFY(!kestrix::isBusyCursor());
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    if (second < 0) {
        QCOMPARE(w->lstMatch->count(), 0);
        QCOMPARE(PickedColumn(w.get()), QString());
    } else {
        QCOMPARE(w->lstMatch->texts(), symbols);
        QCOMPARE(PickedColumn(w.get()), QStringLiteral("Gene Symbol"));
    }
}

void tst_SearchWindowValueRead::closingStopsTheRead_data() {
    QTest::addColumn<bool>("quit");
    QTest::newRow("the window closed") << false;
    // What ending the program does first.
    QTest::newRow("every window closed") << true;
}

void tst_SearchWindowValueRead::closingStopsTheRead() {
    QFETCH(bool, quit);
    KESTRIX_FIXTURE(path, "big.mdb");
    QPointer<SearchWindow> w = OpenBig(path);
    QVERIFY(w);
    kestrix::SnapshotCache::instance().clear();
    QVERIFY(ChildProcesses().isEmpty());
    StepGate gate(Step::ReadingTable);
    w->backgroundTask().setPacer(gate.pacer());
    w->lstSeqID->setCurrentRow(kGeneSymbol);
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 120000);
    QVERIFY(!ChildProcesses().isEmpty());

    if (quit)
        QApplication::closeAllWindows();
    else
        w->close();

    // The close waited for the read: it went on from the step and stopped, its reader with it.
    QVERIFY(gate.left());
    QVERIFY(ChildProcesses().isEmpty());
    QTRY_COMPARE(ThreadState("kestrix-worker"), 'S');
    QVERIFY(!kestrix::isBusyCursor());
    QVERIFY(!SearchWindow::current());
    QTRY_VERIFY(w.isNull());
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

void tst_SearchWindowValueRead::dialogOnlyForLongReads_data() {
    QTest::addColumn<bool>("slow");
    QTest::newRow("held while Results is read") << true;
    QTest::newRow("a small file") << false;
}

void tst_SearchWindowValueRead::dialogOnlyForLongReads() {
    QFETCH(bool, slow);
    KESTRIX_FIXTURE(big, "big.mdb");
    const QString path = slow ? big : PackedFixture(QStringLiteral("id-lists"));
    QVERIFY2(!path.isEmpty(), "tests/data/id-lists was not packed");
    const std::unique_ptr<SearchWindow> w(LoadOn(path));
    w->optSeqSearch->click();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    ProgressDialog* dialog = DialogOf(w.get());
    QVERIFY(dialog);
    const ShowCounter counter(dialog);
    kestrix::SnapshotCache::instance().clear();
    StepGate gate(Step::ReadingTable);
    if (slow)
        w->backgroundTask().setPacer(gate.pacer());

    w->lstSeqID->setCurrentRow(0);
    if (slow) {
        QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 120000);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), w.get());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Kestrix"));
        QVERIFY(dialog->barProgress->maximum() > 0);
        QVERIFY(dialog->cmdCancel->isEnabled());
        gate.release();
    }
    VALUES_READ(w);

    QVERIFY(!dialog->isVisible());
    QCOMPARE(counter.shows, slow ? 1 : 0);
    QVERIFY(w->lstMatch->count() > 0);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
}

QTEST_MAIN(tst_SearchWindowValueRead)
#include "tst_SearchWindowValueRead.moc"
