// The search window on a 1600 x 1000 screen at twice the scale (800 x 500 logical pixels), as
// the program opens it there: within the screen, every button reachable by scrolling.

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "SearchWindowTesting.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::SearchWindow;

class tst_SearchWindowScaled : public SearchWindowTestBase {
    Q_OBJECT

private slots:
    void opensWithinTheScreen();
};

void tst_SearchWindowScaled::opensWithinTheScreen() {
    // Qt reports geometry in logical pixels, so 1600 x 1000 at a scale factor of 2 becomes 800 x
    // 500. Checking it first shows that the screen set up in main() was taken; on a larger screen
    // the window would have no need to scroll.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(800, 500));
    KESTRIX_FIXTURE(demo, "demo.mdb");
    // Opened as "&OK" opens it, beside the selection window.
    prompts_->AnswerOpen(demo);
    DatabaseSelectionWindow::load()->cmdOK_Click();
    SearchWindow* w = SearchWindow::current();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The check is retried because the frame may still move or resize after the window is first
    // exposed; a failure prints the frame as x,y and size.
    QTRY_VERIFY2(screen.contains(w->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(w->frameGeometry().x())
                                .arg(w->frameGeometry().y())
                                .arg(w->frameGeometry().width())
                                .arg(w->frameGeometry().height())));
    QVERIFY(w->scrollVertical->isVisible());
    QVERIFY(!w->scrollHorizontal->isVisible());
    // The part of the window where a button can be seen: up to the vertical bar's left edge, and
    // the full height because no horizontal bar is shown.
    const QRect room(0, 0, w->scrollVertical->x(), w->height());
    for (QPushButton* button : {w->cmdReport, w->cmdNewDB, w->cmdExit}) {
        // Focus moves away before the bar goes back to 0, since taking the focus can scroll by
        // itself. The button must then be out of view, which proves that its own setFocus() brings
        // it in.
        w->optFilterSearch->setFocus();
        w->scrollVertical->setValue(0);
        QVERIFY(!room.contains(QRect(button->mapTo(w, QPoint()), button->size())));
        button->setFocus();
        QVERIFY2(room.contains(QRect(button->mapTo(w, QPoint()), button->size())),
                 qPrintable(button->objectName()));
    }
    w->scrollVertical->setValue(w->scrollVertical->maximum());
    QVERIFY(room.contains(QRect(w->cmdExit->mapTo(w, QPoint()), w->cmdExit->size())));
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    w->close();
}

int main(int argc, char* argv[]) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1600, "height": 1000,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    // Qt reads both variables while QApplication is constructed, so they are set before it, which
    // is why this test has a main() of its own. The file is closed by then, so its content is
    // written out, and `dir` outlives `app`.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    tst_SearchWindowScaled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SearchWindowScaled.moc"
