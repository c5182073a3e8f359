// The progress dialog: over its window and modal to it once the work has taken a while, one
// cancel asked for by Cancel, Esc or the close box, and there until the work ends.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/ProgressDialog.h"

using kestrix::ProgressDialog;

namespace {

enum class Press { CancelButton, Escape, CloseBox };

// The button and the key get simulated input events, while the close box is stood for by close(),
// so each case enters the dialog by its own route.
void PressCancel(ProgressDialog& dialog, Press how) {
    switch (how) {
        case Press::CancelButton:
            QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
            break;
        case Press::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case Press::CloseBox:
            dialog.close();
            break;
    }
}

}  // namespace

// Lets QTest carry a Press in a data column. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Press)

class tst_ProgressDialog : public QObject {
    Q_OBJECT

private slots:
    void cancelAsksOnceAndWaitsForEnd_data();
    void cancelAsksOnceAndWaitsForEnd();
    void bar_data();
    void bar();
};

void tst_ProgressDialog::cancelAsksOnceAndWaitsForEnd_data() {
    QTest::addColumn<Press>("press");
    QTest::newRow("Cancel") << Press::CancelButton;
    QTest::newRow("Esc") << Press::Escape;
    QTest::newRow("close box") << Press::CloseBox;
}

// Takes one dialog through a cancelled run and then starts a second run on it, once for each way
// of cancelling.
void tst_ProgressDialog::cancelAsksOnceAndWaitsForEnd() {
    QFETCH(Press, press);
    QWidget window;
    window.show();
    // Declared after its parent so that it is destroyed first; the other way round, the window
    // would delete a child that lives on the stack.
    ProgressDialog dialog(QStringLiteral("Kestrix"), &window);
    QSignalSpy cancels(&dialog, &ProgressDialog::cancelRequested);

    dialog.begin(QStringLiteral("Reading the table Results: 0 of 40,000 rows"));
    // Waiting begins with begin(), but the dialog may appear later, so this is checked at once and
    // visibility is polled.
    QVERIFY(dialog.isWaiting());
    QTRY_VERIFY(dialog.isVisible());
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
    QCOMPARE(dialog.windowTitle(), "Kestrix");
    PressCancel(dialog, press);
    PressCancel(dialog, press);
    // A step reported after the cancel must not replace the cancelling text, which is checked
    // below.
    dialog.setText(QStringLiteral("Running the search\u2026"));

    QCOMPARE(cancels.count(), 1);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.lblStep->text(), "Cancelling\u2026");
    QVERIFY(!dialog.cmdCancel->isEnabled());

    dialog.end();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isWaiting());
    // The next begin() must drop the cancelled state: its own text shows and the button works
    // again.
    dialog.begin(QStringLiteral("Writing the file\u2026"));
    QCOMPARE(dialog.lblStep->text(), "Writing the file\u2026");
    QVERIFY(dialog.cmdCancel->isEnabled());
    dialog.end();
}

// With a known total the bar runs from 0 to 1000, and value is done * 1000 / total rounded down. A
// maximum of 0 is how Qt shows a bar without a known end; -1 then means that the value is not
// compared.
void tst_ProgressDialog::bar_data() {
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    // No total: the bar only moves.
    QTest::newRow("unknown total") << qint64(4096) << qint64(0) << 0 << -1;
    // 40000 * 1000 / 150000 is 266.67, so 266 is expected.
    QTest::newRow("some of the rows") << qint64(40000) << qint64(150000) << 1000 << 266;
    // Counts beyond what an int holds.
    QTest::newRow("bytes past 4 GB")
        << qint64(6) * 1024 * 1024 * 1024 << qint64(8) * 1024 * 1024 * 1024 << 1000 << 750;
    // The plain sum would give 2000; the bar must stop at its maximum.
    QTest::newRow("more than the total") << qint64(200) << qint64(100) << 1000 << 1000;
}

void tst_ProgressDialog::bar() {
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QWidget window;
    ProgressDialog dialog(QStringLiteral("Kestrix"), &window);
    dialog.begin(QStringLiteral("Working"));

    dialog.setProgress(done, total);

    QCOMPARE(dialog.barProgress->minimum(), 0);
    QCOMPARE(dialog.barProgress->maximum(), maximum);
    if (value >= 0) {
        QCOMPARE(dialog.barProgress->value(), value);
    }
    dialog.end();
}

QTEST_MAIN(tst_ProgressDialog)
#include "tst_ProgressDialog.moc"
