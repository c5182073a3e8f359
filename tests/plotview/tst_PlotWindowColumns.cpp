// The plot window over a grid whose columns the user moves: its choosers follow the order the
// grid shows, and the figure stays as it was.

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include "ResultsWindowTesting.h"
#include "plotview/PlotWindow.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"

using kestrix::PlotWindow;
using kestrix::ResultsWindow;

namespace {

QStringList ChooserItems(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

}  // namespace

class tst_PlotWindowColumns : public ResultsWindowTestBase {
    Q_OBJECT

public:
    tst_PlotWindowColumns() { ResultsWindow::setPlotOpener(&PlotWindow::showFor); }

private slots:
    void followsMovedColumns();
};

void tst_PlotWindowColumns::followsMovedColumns() {
    PACKED_FIXTURE(path, "plot");
    ResultsWindow* report = Open(path, ClassSearch({"Up", "Down"}));
    QVERIFY(report);
    QTest::mouseClick(report->cmdPlot, Qt::LeftButton);
    auto* plot = report->findChild<PlotWindow*>();
    QVERIFY(plot);
    QCoreApplication::processEvents();
    const std::vector<double> x = plot->figure().points.x;
    const std::vector<double> y = plot->figure().points.y;
    QVERIFY(!x.empty());
    const QStringList before = ChooserItems(plot->lstX);
    QVERIFY(before.size() > 2);
    const kestrix::GridModel& grid = report->grid();
    const int last = grid.Cols() - 1;
    const QString moved = grid.headerCells().at(last);
    QVERIFY(before.contains(moved) && before.first() != moved);
    // As a drag of the last header to the front ends.
    report->grdResults->horizontalHeader()->moveSection(last, 0);
    QCOMPARE(grid.headerCells().first(), moved);
    QStringList expected = before;
    expected.removeOne(moved);
    expected.prepend(moved);
    QTRY_COMPARE(ChooserItems(plot->lstX), expected);
    QCOMPARE(plot->figure().points.x, x);
    QCOMPARE(plot->figure().points.y, y);
    plot->close();
}

QTEST_MAIN(tst_PlotWindowColumns)
#include "tst_PlotWindowColumns.moc"
