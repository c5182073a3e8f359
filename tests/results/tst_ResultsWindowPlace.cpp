// Where the results window opens, on a screen of 1600 by 1000 pixels: beside the search window
// where it fits there without covering it, otherwise centred on the screen.

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "ResultsWindowTesting.h"
#include "TestHelpers.h"
#include "db/Recordset.h"
#include "results/ReportLayout.h"
#include "results/ResultsWindow.h"

using kestrix::ResultsWindow;

class tst_ResultsWindowPlace : public ResultsWindowTestBase {
    Q_OBJECT

private slots:
    void opensBesideSearchWindow_data();
    void opensBesideSearchWindow();
};

void tst_ResultsWindowPlace::opensBesideSearchWindow_data() {
    QTest::addColumn<QPoint>("searchAt");  // of the search window's frame; (-1, -1): centred
    QTest::addColumn<bool>("beside");      // else centred on the screen
    QTest::newRow("room on the right") << QPoint(0, 100) << true;
    QTest::newRow("room on the left only") << QPoint(800, 300) << true;
    QTest::newRow("no room beside: centred") << QPoint(-1, -1) << false;
}

void tst_ResultsWindowPlace::opensBesideSearchWindow() {
    QFETCH(QPoint, searchAt);
    QFETCH(bool, beside);
    PACKED_FIXTURE(path, "gene-names");
    QWidget searchWindow;
    searchWindow.setWindowTitle(QStringLiteral("Kestrix"));
    searchWindow.resize(787, 579);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(1600, 1000));
    QRect frame = searchWindow.frameGeometry();
    if (searchAt == QPoint(-1, -1)) {
        frame.moveCenter(screen.center());
    } else {
        frame.moveTopLeft(searchAt);
    }
    searchWindow.move(frame.topLeft());
    searchWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&searchWindow));
    search_.connect = kestrix::connectionStringFor(path);
    search_.state = ClassSearch({"Every"});

    ResultsWindow::showResults(&search_, &searchWindow);

    ResultsWindow* report = ResultsWindow::current();
    QVERIFY(report);
    QVERIFY(QTest::qWaitForWindowExposed(report));
    const QRect own = report->frameGeometry();
    const QRect search = searchWindow.frameGeometry();
    if (beside) {
        QVERIFY(own.topLeft() != search.topLeft());
        QCOMPARE(own.topLeft(), kestrix::placeBeside(search, own.size(), screen));
        // What stays of the search window in sight: at least its title bar's left end.
        QVERIFY(!own.contains(search.topLeft() + QPoint(4, 4)));
        QVERIFY(!own.intersects(search));
    } else {
        QVERIFY(own.intersects(search));
        // Centred as the window was placed, before the window system added its frame.
        const QSize frameExtra = own.size() - report->size();
        QVERIFY2(std::abs(own.center().x() - screen.center().x()) <= frameExtra.width(),
                 qPrintable(QStringLiteral("%1").arg(own.center().x())));
        QVERIFY2(std::abs(own.center().y() - screen.center().y()) <= frameExtra.height(),
                 qPrintable(QStringLiteral("%1").arg(own.center().y())));
    }
    report->close();
}

int main(int argc, char* argv[]) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    file.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 1000,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    tst_ResultsWindowPlace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ResultsWindowPlace.moc"
