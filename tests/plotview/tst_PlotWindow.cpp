// The plot window over the results window's grid: the figure of the grid's rows, the selection
// both ways, following Refresh Data, tooltips, labels and the two kinds.

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include "ResultsWindowTesting.h"
#include "db/CellNumber.h"
#include "db/ColumnStore.h"
#include "plot/FigureRenderer.h"
#include "plot/PlotContext.h"
#include "plot/PlotPoints.h"
#include "plot/PlotSignificance.h"
#include "plot/PlotTable.h"
#include "plotview/PlotCanvas.h"
#include "plotview/PlotWindow.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"

using kestrix::CompareOperator;
using kestrix::PlotWindow;
using kestrix::ResultsWindow;

namespace {

// The grid rows selected in the view, in order.
std::vector<int> selectedRows(const ResultsWindow& report) {
    std::vector<int> rows;
    for (const QModelIndex& index : report.grdResults->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The grid rows of points.
std::vector<int> rowsOf(const PlotWindow& plot, const std::vector<int>& points) {
    std::vector<int> rows;
    for (const int p : points) {
        rows.push_back(plot.figure().points.row[std::size_t(p)]);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Drags a rubber band on the canvas from `from` to `to`.
void dragBand(kestrix::PlotCanvas* canvas, QPoint from, QPoint to,
              Qt::KeyboardModifiers keys = {}) {
    QTest::mousePress(canvas, Qt::LeftButton, keys, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, keys, to);
}

// Chooses a colouring in the window's "Colour by" list, as a click does.
void colourBy(PlotWindow* plot, const QString& text) {
    plot->lstColour->setCurrentIndex(plot->lstColour->findText(text));
    plot->lstColour_Click();
}

QPoint around(const kestrix::PlotCanvas* canvas, int point, int by) {
    return canvas->positionOf(point).toPoint() + QPoint(by, by);
}

// A result of the plot fixture's ID, logFC and adj_P_Val as a column store holds it: Doubles
// whose 15-digit text rounds, one exact, and a Null.
kestrix::TextTable roundingResult() {
    using kestrix::JetCell;
    using kestrix::JetType;
    auto store = std::make_shared<kestrix::ColumnStore>(std::vector<kestrix::JetColumn>{
        {"ID", JetType::LongInteger}, {"logFC", JetType::Double}, {"adj_P_Val", JetType::Double}});
    const auto whole = [](std::int64_t v) {
        JetCell cell;
        cell.kind = JetCell::Kind::Integer;
        cell.integer = v;
        return cell;
    };
    const auto real = [](double v) {
        JetCell cell;
        cell.kind = JetCell::Kind::Real;
        cell.real = v;
        return cell;
    };
    store->append({whole(1), real(0.1 + 0.2), real(1.0 / 3)});
    store->append({whole(2), real(-1.2345678901234567), real(0.1 + 0.2)});
    store->append({whole(3), real(2.5), real(0.07 * 3)});
    store->append({whole(6), JetCell(), real(0.01)});
    store->finish();
    return kestrix::TextTable::referring(std::move(store), {0, 1, 2}, {0, 1, 2, 3});
}

// `rows` rows of ID, logFC and adj_P_Val, every one with a point.
kestrix::TextTable manyRows(int rows) {
    using kestrix::JetCell;
    using kestrix::JetType;
    auto store = std::make_shared<kestrix::ColumnStore>(std::vector<kestrix::JetColumn>{
        {"ID", JetType::LongInteger}, {"logFC", JetType::Double}, {"adj_P_Val", JetType::Double}});
    std::vector<std::uint32_t> order;
    for (int r = 0; r < rows; ++r) {
        JetCell id;
        id.kind = JetCell::Kind::Integer;
        id.integer = r + 1;
        JetCell fold;
        fold.kind = JetCell::Kind::Real;
        fold.real = std::sin(r) * 3;
        JetCell p;
        p.kind = JetCell::Kind::Real;
        p.real = 0.5 / (r + 1);
        store->append({id, fold, p});
        order.push_back(std::uint32_t(r));
    }
    store->finish();
    return kestrix::TextTable::referring(std::move(store), {0, 1, 2}, order);
}

// The region a widget was asked to paint, from the time it is watched.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

}  // namespace

class tst_PlotWindow : public ResultsWindowTestBase {
    Q_OBJECT

public:
    tst_PlotWindow() { ResultsWindow::setPlotOpener(&PlotWindow::showFor); }

private slots:
    void plotsTheGridRows();
    void bandSelectsGridRows();
    void gridSelectionHighlightsPoints();
    void followsRefreshData();
    void followsTheViewsSort();
    void drawsTheStoredNumbers();
    void sequenceSearchHasOneColour();
    void kindsAndChoosers();
    void tooltipAndLabels();
    void missingAxesAreAskedFor();
    void selectingScrollsTheGrid();
    void manyRowsRepaintTheGrid();
    void selectedPointsStandOut();
    void fitsTheScreen();
    void escapeCloses();
    void labelsStayInside();
    void coloursByDirection();

private:
    PlotWindow* openPlot(const kestrix::SearchState& state);
};

PlotWindow* tst_PlotWindow::openPlot(const kestrix::SearchState& state) {
    const QString path = GuiTestBase::PackedFixture("plot");
    if (path.isEmpty()) {
        return nullptr;
    }
    ResultsWindow* report = Open(path, state);
    if (!report) {
        return nullptr;
    }
    QTest::mouseClick(report->cmdPlot, Qt::LeftButton);
    auto* plot = report->findChild<PlotWindow*>();
    if (plot) {
        // Laid out at its size, as on screen.
        plot->resize(900, 700);
        QCoreApplication::processEvents();
    }
    return plot;
}

void tst_PlotWindow::plotsTheGridRows() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY2(plot, qPrintable(prompts_->describe()));
    QCOMPARE(plot->objectName(), QString("frmPlot"));
    QCOMPARE(ResultsWindow::current()->cmdPlot->text(), QString("&Plot"));
    colourBy(plot, "Classes");
    // Rows 1, 2, 3, 5, 6, 8; row 5 has no logFC; row 6's adjusted p-value is 0.
    const kestrix::FigureContent& figure = plot->figure();
    QCOMPARE(figure.points.rows, qsizetype(6));
    QCOMPARE(figure.points.size(), qsizetype(5));
    QCOMPARE(figure.options.x, kestrix::PlotAxis({"logFC", false}));
    QCOMPARE(figure.options.y, kestrix::PlotAxis({"adj_P_Val", true}));
    QCOMPARE(figure.xTitle, QString("log2 fold change"));
    QCOMPARE(figure.yTitle, QString("\u2212log10(Adjusted p-value)"));
    QCOMPARE(figure.notes,
             QStringList({"1 row in several of the classes drawn in the colour of the smallest "
                          "of them",
                          "1 row without a value for logFC or adj_P_Val left out",
                          "1 value of 0 under \u2212log10 drawn at the top edge"}));
    // Row 6 is in both classes, as many points each: it takes the first.
    QCOMPARE(figure.groups, std::vector<std::uint8_t>({0, 1, 0, 0, 1}));
    QStringList legend;
    for (const kestrix::LegendEntry& entry : figure.legend) {
        legend << QStringLiteral("%1 %2").arg(entry.name).arg(entry.count);
    }
    QCOMPARE(legend, QStringList({"Induced 3", "Repressed 2"}));
    // The point of the p-value 0 stands above every other, at the top edge.
    for (int p : {0, 1, 2, 4}) {
        QVERIFY(plot->canvas()->positionOf(3).y() < plot->canvas()->positionOf(p).y() - 10);
    }
    QVERIFY(prompts_->messages().isEmpty());

    // "Plot" again brings the same window to the front.
    ResultsWindow::current()->cmdPlot_Click();
    QCOMPARE(ResultsWindow::current()->findChildren<PlotWindow*>().size(), 1);
}

void tst_PlotWindow::bandSelectsGridRows() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    ResultsWindow* report = ResultsWindow::current();
    kestrix::PlotCanvas* canvas = plot->canvas();

    // A band around point 0 alone selects its row.
    dragBand(canvas, around(canvas, 0, -4), around(canvas, 0, 4));
    QCOMPARE(selectedRows(*report), rowsOf(*plot, {0}));
    // Shift adds point 1's row; a band without Shift starts anew.
    dragBand(canvas, around(canvas, 1, -4), around(canvas, 1, 4), Qt::ShiftModifier);
    QCOMPARE(selectedRows(*report), rowsOf(*plot, {0, 1}));
    QCOMPARE(canvas->highlighted(), std::vector<int>({0, 1}));
    // A band over the whole canvas takes every point; the row without a point stays out.
    dragBand(canvas, QPoint(1, 1), QPoint(canvas->width() - 2, canvas->height() - 2));
    QCOMPARE(selectedRows(*report), rowsOf(*plot, {0, 1, 2, 3, 4}));
    QCOMPARE(selectedRows(*report).size(), std::size_t(5));
    // A click on nothing clears the selection.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(selectedRows(*report).empty());
    QVERIFY(canvas->highlighted().empty());
}

void tst_PlotWindow::gridSelectionHighlightsPoints() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    ResultsWindow* report = ResultsWindow::current();
    QTableView* grid = report->grdResults;
    // Rows 0 and 4 (IDs 1 and 6) have points 0 and 3; row 3 (ID 5) has no point.
    grid->selectRow(0);
    QItemSelectionModel* selection = grid->selectionModel();
    selection->select(grid->model()->index(3, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(grid->model()->index(4, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTRY_COMPARE(plot->canvas()->highlighted(), std::vector<int>({0, 3}));
    QVERIFY(plot->lblStatus->text().contains("2 selected"));
}

void tst_PlotWindow::followsRefreshData() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    search_.state =
        ClassSearch({"Up", "Down"}, {{"logFC", true, CompareOperator::GreaterOrEqual, "1"},
                                     {"adj_P_Val", false, CompareOperator::Less, "0.05"}});
    ResultsWindow::current()->cmdRefresh_Click();
    SETTLED(ResultsWindow::current());
    // Rows 1, 2, 3, 6, 8 pass; the figure follows with the cut-off lines.
    QTRY_COMPARE(plot->figure().points.rows, qsizetype(5));
    std::vector<kestrix::ThresholdLine> lines = plot->figure().thresholds;
    QCOMPARE(lines.size(), std::size_t(3));
    QCOMPARE(lines[0].value, -1.0);
    QVERIFY(lines[0].vertical);
    QCOMPARE(lines[1].value, 1.0);
    QVERIFY(!lines[2].vertical);
    QCOMPARE(lines[2].value, -std::log10(0.05));

    // Unchecked columns leave the figure: without adj_P_Val the y falls back to another column.
    for (QCheckBox* box : ResultsWindow::current()->chkFields) {
        box->setChecked(box->text() != "adj_P_Val");
    }
    ResultsWindow::current()->cmdRefresh_Click();
    SETTLED(ResultsWindow::current());
    QTRY_COMPARE(plot->figure().options.y, kestrix::PlotAxis({"PValue", true}));
    QCOMPARE(plot->lstY->count(), 4);
}

void tst_PlotWindow::followsTheViewsSort() {
    PACKED_FIXTURE(path, "plot");
    ResultsWindow* report = Open(path, ClassSearch({"Up", "Down"}));
    QVERIFY(report);
    // A view that sorts through a proxy: the figure reads the rows in the view's order.
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&report->grid());
    QItemSelectionModel selection(&sorted);
    auto* plot = PlotWindow::showFor(report, &sorted, &selection, &search_);
    const auto symbols = [plot, &sorted] {
        QStringList texts;
        for (const int row : plot->figure().points.row) {
            texts << sorted.index(row, 2).data().toString();
        }
        return texts;
    };
    QCOMPARE(symbols(), QStringList({"GENA", "GENB", "GENC", "GENF", "GENH"}));
    sorted.sort(3, Qt::DescendingOrder);  // logFC, as text
    QTRY_COMPARE(symbols(), QStringList({"GENF", "GENA", "GENC", "GENB", "GENH"}));
    // A band on one point selects its row where the view now shows it.
    plot->selectPoints({0}, false);
    QCOMPARE(selection.selectedRows().size(), 1);
    QCOMPARE(selection.selectedRows().first().data().toString(), QString("6"));
    plot->close();
}

// The window reads the grid's stored values, as kestrix-search reads its result's: a Double
// whose shown text rounds is drawn where it is, not where its text is.
void tst_PlotWindow::drawsTheStoredNumbers() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    const QStringList names{"ID", "logFC", "adj_P_Val"};
    const kestrix::TextTable rows = roundingResult();
    kestrix::GridModel& grid = ResultsWindow::current()->grid();
    grid.showResult(
        names, rows,
        {kestrix::JetType::LongInteger, kestrix::JetType::Double, kestrix::JetType::Double});
    QTRY_COMPARE(plot->figure().points.rows, qsizetype(4));
    QCOMPARE(grid.data(grid.index(0, 1)), QVariant("0.3"));

    const kestrix::FigureContent& figure = plot->figure();
    QCOMPARE(figure.points.row, std::vector<int>({0, 1, 2}));
    // Bit for bit the stored values, which the shown text does not give.
    const std::vector<double> logFC{0.1 + 0.2, -1.2345678901234567, 2.5};
    const std::vector<double> adjusted{1.0 / 3, 0.1 + 0.2, 0.07 * 3};
    for (std::size_t i = 0; i < logFC.size(); ++i) {
        QVERIFY(figure.points.x[i] == logFC[i]);
        QVERIFY(figure.points.y[i] == -std::log10(adjusted[i]));
        const double ofShown = kestrix::cellNumber(grid.data(grid.index(int(i), 1)).toString());
        QVERIFY2(i == 2 || ofShown != logFC[i], "the row's shown text gives its very value");
        const std::optional<double> stored =
            kestrix::CellNumber::fromStored(kestrix::JetType::Double, *rows.storedCell(int(i), 1));
        QVERIFY(stored && *stored == figure.points.x[i]);
    }

    // kestrix-search's figure of the same rows, context and axes has the very same points.
    const kestrix::PlotContext context = kestrix::loadPlotContext(search_.connect, search_.state);
    const kestrix::FigureContent search =
        kestrix::buildFigure(kestrix::TextTablePlotTable(names, rows), context, figure.options);
    QCOMPARE(search.points.x, figure.points.x);
    QCOMPARE(search.points.y, figure.points.y);
    QCOMPARE(search.points.row, figure.points.row);
    QCOMPARE(search.groups, figure.groups);

    // A sorting view over the grid gives the stored numbers too, in its order.
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&grid);
    sorted.sort(1, Qt::DescendingOrder);
    const std::vector<double> numbers = kestrix::ModelPlotTable(sorted).numbers(1);
    QCOMPARE(numbers.size(), std::size_t(4));
    QVERIFY(numbers[0] == 2.5);
    QVERIFY(numbers[1] == 0.1 + 0.2);
    QVERIFY(numbers[2] == -1.2345678901234567);
    QVERIFY(std::isnan(numbers[3]));
}

void tst_PlotWindow::sequenceSearchHasOneColour() {
    PlotWindow* plot = openPlot(MatchSearch("GeneSymbol", {"GENA", "GENB", "GENG"}));
    QVERIFY(plot);
    colourBy(plot, "Classes");
    QCOMPARE(plot->figure().points.size(), qsizetype(3));
    QCOMPARE(plot->figure().classCount, 0);
    QVERIFY(plot->figure().legend.empty());
    QVERIFY(plot->figure().thresholds.empty());
}

void tst_PlotWindow::kindsAndChoosers() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    QStringList numeric;
    for (int i = 0; i < plot->lstX->count(); ++i) {
        numeric << plot->lstX->itemText(i);
    }
    QCOMPARE(numeric, QStringList({"ID", "logFC", "AveExpr", "PValue", "adj_P_Val"}));

    plot->lstKind->setCurrentIndex(1);
    plot->lstKind_Click();
    QCOMPARE(plot->figure().options.x, kestrix::PlotAxis({"AveExpr", false}));
    QCOMPARE(plot->figure().options.y, kestrix::PlotAxis({"logFC", false}));
    QCOMPARE(plot->windowTitle(), QString("Plot - MA plot"));

    // A chosen axis and its -log10 box.
    plot->lstX->setCurrentIndex(plot->lstX->findText("PValue"));
    plot->lstX_Click();
    plot->chkLogX->click();
    QCOMPARE(plot->figure().options.x, kestrix::PlotAxis({"PValue", true}));
    QCOMPARE(plot->figure().xTitle, QString("\u2212log10(p-value)"));
    QCOMPARE(plot->figure().points.zeroLogs, qsizetype(1));
    QVERIFY(plot->figure().notes.last().endsWith("drawn at the right edge"));
}

void tst_PlotWindow::tooltipAndLabels() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    kestrix::PlotCanvas* canvas = plot->canvas();
    QCOMPARE(canvas->pointAt(canvas->positionOf(1).toPoint()), 1);
    QCOMPARE(canvas->pointAt(QPoint(1, 1)), -1);
    QCOMPARE(plot->tooltipFor(1), QString("Probe Set ID: P002\nGeneSymbol: GENB\nlogFC: -2.8\n"
                                          "adj_P_Val: 0.0002 (\u2212log10 3.699)"));
    QVERIFY(plot->tooltipFor(3).endsWith("adj_P_Val: 0 (\u2212log10 infinite: drawn at the edge)"));

    plot->txtLabelCount->setValue(2);
    plot->lstLabelColumn->setCurrentIndex(plot->lstLabelColumn->findText("GeneSymbol"));
    plot->chkLabels->click();
    std::vector<QString> labels;
    for (const kestrix::PointLabel& label : plot->figure().labels) {
        labels.push_back(label.text);
    }
    // Farthest from the origin: GENF (at the top edge, logFC 4.5), then GENA.
    QCOMPARE(labels, std::vector<QString>({"GENF", "GENA"}));
    QCOMPARE(plot->lstLabelColumn->itemText(0), QString("Probe Set ID"));

    // On an MA plot the most extreme are the largest |fold change|; the highest Y the largest.
    plot->lstKind->setCurrentIndex(1);
    plot->lstKind_Click();
    plot->txtLabelCount->setValue(3);
    const auto labelTexts = [plot] {
        QStringList texts;
        for (const kestrix::PointLabel& label : plot->figure().labels) {
            texts << label.text;
        }
        return texts;
    };
    QCOMPARE(labelTexts(), QStringList({"GENF", "GENA", "GENB"}));
    QCOMPARE(plot->lstLabelTop->currentText(), QString("most extreme"));
    plot->lstLabelTop->setCurrentIndex(1);
    plot->chkLabels_Click();
    QCOMPARE(plot->figure().options.labelTop, kestrix::LabelTop::HighestY);
    QCOMPARE(labelTexts(), QStringList({"GENF", "GENA", "GENC"}));
}

// An axis whose role no shown column has is left empty and asked for, never filled with
// another column; once chosen, it is drawn.
void tst_PlotWindow::missingAxesAreAskedFor() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    ResultsWindow* report = ResultsWindow::current();
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(box->text() != "AveExpr");
    }
    report->cmdRefresh_Click();
    SETTLED(report);
    plot->lstKind->setCurrentIndex(1);
    plot->lstKind_Click();
    QTRY_COMPARE(plot->figure().options.x, kestrix::PlotAxis({"", false}));
    QCOMPARE(plot->figure().options.y, kestrix::PlotAxis({"logFC", false}));
    QCOMPARE(plot->figure().points.size(), qsizetype(0));
    QCOMPARE(plot->figure().notes,
             QStringList("No average-expression column among the rows' numbers: choose the x "
                         "axis (X above, or --plot-x)."));
    QCOMPARE(plot->lstX->currentIndex(), -1);
    QCOMPARE(plot->lstX->placeholderText(), QString("(choose a column)"));
    QCOMPARE(plot->figure().points.rows, qsizetype(6));
    QVERIFY2(plot->lblStatus->text().endsWith("No average-expression column among the rows' "
                                              "numbers: choose the x axis (X above, or "
                                              "--plot-x)."),
             qPrintable(plot->lblStatus->text()));

    plot->lstX->setCurrentIndex(plot->lstX->findText("PValue"));
    plot->lstX_Click();
    QCOMPARE(plot->figure().options.x, kestrix::PlotAxis({"PValue", false}));
    QCOMPARE(plot->figure().points.size(), qsizetype(5));

    // A volcano of the ID and a t statistic alone names both roles it lacks.
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(box->text() == "ID" || box->text() == "GeneSymbol");
    }
    report->cmdRefresh_Click();
    SETTLED(report);
    plot->lstKind->setCurrentIndex(0);
    plot->lstKind_Click();
    QTRY_COMPARE(plot->figure().options.y.column, QString());
    QCOMPARE(plot->figure().options.x.column, QString());
    QCOMPARE(plot->figure().notes.size(), 2);
    QVERIFY(plot->figure().notes.at(0).startsWith("No fold-change column"));
    QVERIFY(plot->figure().notes.at(1).startsWith("No p-value column"));
}

// A point selected on the plot brings its row into the grid's view.
void tst_PlotWindow::selectingScrollsTheGrid() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    ResultsWindow* report = ResultsWindow::current();
    report->resize(700, 400);
    report->show();
    QVERIFY(QTest::qWaitForWindowExposed(report));
    const kestrix::TextTable rows = manyRows(2000);
    report->grid().showResult(
        {"ID", "logFC", "adj_P_Val"}, rows,
        {kestrix::JetType::LongInteger, kestrix::JetType::Double, kestrix::JetType::Double});
    QTRY_COMPARE(plot->figure().points.size(), qsizetype(2000));
    QTableView* grid = report->grdResults;
    const auto inView = [grid](int row) {
        return grid->visualRect(grid->model()->index(row, 0)).intersects(grid->viewport()->rect());
    };
    QVERIFY(!inView(1500));
    // Points of rows 1500 and 1700: the grid shows the first of them.
    plot->selectPoints({1700, 1500}, false);
    QVERIFY(inView(1500));
    QCOMPARE(selectedRows(*report), std::vector<int>({1500, 1700}));
    // And by a click on the plot.
    QVERIFY(!inView(10));
    QTest::mouseClick(plot->canvas(), Qt::LeftButton, {}, plot->canvas()->positionOf(10).toPoint());
    QCOMPARE(selectedRows(*report), std::vector<int>({10}));
    QVERIFY(inView(10));
}

// Rows picked on the plot in many ranges are painted selected in the grid and its row header
// (which repaint once for them all, rather than range by range).
void tst_PlotWindow::manyRowsRepaintTheGrid() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    ResultsWindow* report = ResultsWindow::current();
    report->resize(700, 400);
    report->show();
    QVERIFY(QTest::qWaitForWindowExposed(report));
    const kestrix::TextTable rows = manyRows(2000);
    report->grid().showResult(
        {"ID", "logFC", "adj_P_Val"}, rows,
        {kestrix::JetType::LongInteger, kestrix::JetType::Double, kestrix::JetType::Double});
    QTRY_COMPARE(plot->figure().points.size(), qsizetype(2000));
    QTableView* grid = report->grdResults;
    QHeaderView* header = grid->verticalHeader();
    QVERIFY(header->sectionsClickable());
    QVERIFY(header->highlightSections());
    QVERIFY(grid->horizontalHeader()->sectionsClickable());
    QCoreApplication::processEvents();
    PaintRecorder cells(grid->viewport());
    PaintRecorder rowNumbers(header->viewport());
    // Every other row of the first 400: 200 ranges. Each row has its point.
    std::vector<int> points;
    for (int p = 0; p < 400; p += 2) {
        points.push_back(p);
    }
    plot->selectPoints(points, false);
    QCOMPARE(grid->selectionModel()->selection().size(), qsizetype(200));
    QCoreApplication::processEvents();
    int inSight = 0;
    for (int row = 0; row < 400; row += 2) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        if (!cell.intersects(grid->viewport()->rect())) {
            continue;
        }
        ++inSight;
        QVERIFY2(cells.painted.contains(cell.intersected(grid->viewport()->rect())),
                 qPrintable(QStringLiteral("row %1").arg(row)));
        const QRect number(0, header->sectionViewportPosition(row), header->width(),
                           header->sectionSize(row));
        QVERIFY2(rowNumbers.painted.contains(number.intersected(header->viewport()->rect())),
                 qPrintable(QStringLiteral("row number %1").arg(row)));
        QVERIFY(grid->selectionModel()->isSelected(grid->model()->index(row, 1)));
    }
    QVERIFY(inSight > 3);
}

// The selected points are drawn over the others, larger, ringed in a dark line with a white
// halo around it.
void tst_PlotWindow::selectedPointsStandOut() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    colourBy(plot, "Classes");
    const kestrix::FigureContent& figure = plot->figure();
    const kestrix::FigureLayout layout(figure, QRectF(0, 0, 600, 400), 1.0);
    const std::vector<int> chosen{1};
    const QImage rings = kestrix::ringLayer(figure, layout, 1.0, chosen);
    const QImage points = kestrix::pointLayer(figure, layout, 1.0);
    const QPointF at(layout.mapX(figure.points.x[1]) - layout.layerRect().left(),
                     layout.mapY(figure.points.y[1]) - layout.layerRect().top());
    const double r = layout.pointRadius();
    // Its centre in its own colour at full strength, then a dark ring, then white.
    const QRgb colour = kestrix::groupColour(1, 0) | 0xff000000u;
    QCOMPARE(rings.pixel(at.toPoint()), figure.groupColours.empty()
                                            ? colour
                                            : figure.groupColours[figure.groups[1]] | 0xff000000u);
    const QColor ring = rings.pixelColor((at + QPointF(r + 2.1, 0)).toPoint());
    QVERIFY2(ring.lightness() < 40, qPrintable(ring.name()));
    const QColor halo = rings.pixelColor((at + QPointF(r + 3.6, 0)).toPoint());
    QVERIFY2(halo.lightness() > 200 && halo.alpha() > 200, qPrintable(halo.name()));
    // Unselected, the point is paler and smaller: nothing at the ring's place.
    QCOMPARE(qAlpha(points.pixel((at + QPointF(r + 2.1, 0)).toPoint())), 0);
    QVERIFY(qAlpha(points.pixel(at.toPoint())) < 255);
}

// The window opens no larger than the screen and inside it, with a title bar's room.
void tst_PlotWindow::fitsTheScreen() {
    PACKED_FIXTURE(path, "plot");
    ResultsWindow* report = Open(path, ClassSearch({"Up", "Down"}));
    QVERIFY(report);
    report->move(300, 200);
    report->cmdPlot_Click();
    auto* plot = report->findChild<PlotWindow*>();
    QVERIFY(plot);
    const QRect available = plot->screen()->availableGeometry();
    // The offscreen screen (800 by 800) is narrower than the window's own size of 920 by 700.
    QVERIFY(available.width() < 920 + 16);
    QVERIFY2(available.contains(QRect(plot->pos(), plot->size() + QSize(16, 40))),
             qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                            .arg(plot->x())
                            .arg(plot->y())
                            .arg(plot->width())
                            .arg(plot->height())
                            .arg(available.width())
                            .arg(available.height())));
    // Its controls and Close stay in reach.
    QVERIFY(plot->rect().contains(plot->cmdClose->geometry()));
}

void tst_PlotWindow::escapeCloses() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    QPointer<PlotWindow> alive(plot);
    plot->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(plot));
    QTest::keyClick(plot, Qt::Key_Escape);
    QTRY_VERIFY(!alive || !alive->isVisible());
}

// Labels stay inside the plot, clear of its frame, wherever their points are.
void tst_PlotWindow::labelsStayInside() {
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY(plot);
    plot->txtLabelCount->setValue(5);
    plot->chkLabels->click();
    const kestrix::FigureContent& figure = plot->figure();
    QCOMPARE(figure.labels.size(), std::size_t(5));
    for (const QSizeF size : {QSizeF(900, 600), QSizeF(260, 190)}) {
        const double unit = 96 / 72.0;
        const kestrix::FigureLayout layout(figure, QRectF(QPointF(0, 0), size), unit);
        const QRectF inside = layout.plotRect().adjusted(unit, unit, -unit, -unit);
        for (const QRectF& rect : kestrix::labelRects(figure, layout)) {
            QVERIFY2(inside.contains(rect), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                           .arg(rect.x())
                                                           .arg(rect.y())
                                                           .arg(rect.width())
                                                           .arg(rect.height())));
        }
    }
}

// Up, down or not significant by the cut-offs, the default colouring, with the cut-offs in
// boxes that can be typed over, lines at them and a legend of the three groups.
void tst_PlotWindow::coloursByDirection() {
    using kestrix::kDown;
    using kestrix::kUp;
    using Groups = std::vector<std::uint8_t>;
    constexpr std::uint8_t kGrey = kestrix::kNotSignificant;
    PlotWindow* plot = openPlot(ClassSearch({"Up", "Down"}));
    QVERIFY2(plot, qPrintable(prompts_->describe()));
    const auto legend = [plot] {
        QStringList names;
        for (const kestrix::LegendEntry& entry : plot->figure().legend) {
            names << QStringLiteral("%1 %2").arg(entry.name).arg(entry.count);
        }
        return names;
    };
    // GENA 3.2 and GENF 4.5 (p 0) up, GENB -2.8 and GENH -1.6 down; GENC's 1.1 at p 0.04.
    QCOMPARE(plot->lstColour->currentText(), QString("Direction and significance"));
    QCOMPARE(plot->figure().groups, Groups({kUp, kDown, kUp, kUp, kDown}));
    QCOMPARE(legend(), QStringList({"Up 3", "Down 2", "Not significant 0"}));
    QCOMPARE(plot->figure().groupColours, kestrix::significanceColours());
    QVERIFY(plot->txtFoldCutOff->isEnabled());
    QCOMPARE(plot->txtFoldCutOff->text(), QString("1"));
    QCOMPARE(plot->txtPCutOff->text(), QString("0.05"));
    QCOMPARE(plot->lblFoldCutOff->text(), QString("Up or down at |logFC| >"));
    QCOMPARE(plot->lblPCutOff->text(), QString("and adj_P_Val <"));
    const std::vector<kestrix::ThresholdLine> lines = plot->figure().thresholds;
    QCOMPARE(lines.size(), std::size_t(3));
    QCOMPARE(lines[0].value, -1.0);
    QCOMPARE(lines[1].value, 1.0);
    QVERIFY(lines[0].vertical && lines[1].vertical && !lines[2].vertical);
    QVERIFY(std::abs(lines[2].value - -std::log10(0.05)) < 1e-12);
    // The class note belongs to the class colours.
    QVERIFY(!plot->figure().notes.join(' ').contains("classes"));

    // A cut-off typed and confirmed colours anew; one that is no number gives way.
    plot->txtFoldCutOff->setText("1.5");
    plot->txtFoldCutOff_Change();
    QCOMPARE(plot->figure().groups, Groups({kUp, kDown, kGrey, kUp, kDown}));
    QCOMPARE(plot->figure().drawOrder, std::vector<int>({2, 0, 1, 3, 4}));
    plot->txtPCutOff->setText(" 0.01 ");
    QTest::keyClick(plot->txtPCutOff, Qt::Key_Return);
    QCOMPARE(plot->figure().groups, Groups({kUp, kDown, kGrey, kUp, kGrey}));
    QCOMPARE(legend(), QStringList({"Up 2", "Down 1", "Not significant 2"}));
    QCOMPARE(plot->figure().thresholds[1].value, 1.5);
    QCOMPARE(plot->figure().thresholds[2].value, 2.0);
    for (const char* wrong : {"x", "0", "-1", ""}) {
        plot->txtPCutOff->setText(QString::fromLatin1(wrong));
        plot->txtPCutOff_Change();
        QCOMPARE(plot->txtPCutOff->text(), QString("0.01"));
    }
    plot->txtFoldCutOff->setText("1,5e");
    plot->txtFoldCutOff_Change();
    QCOMPARE(plot->txtFoldCutOff->text(), QString("1.5"));
    QCOMPARE(plot->figure().cutOffs, (kestrix::SignificanceCutOffs{1.5, 0.01}));

    // The MA plot takes its y and the adjusted p-value; the lines go across at the fold cut-off.
    plot->lstKind->setCurrentIndex(1);
    plot->lstKind_Click();
    QCOMPARE(plot->figure().significance.foldChange, QString("logFC"));
    QCOMPARE(plot->figure().significance.pValue, QString("adj_P_Val"));
    QCOMPARE(plot->figure().groups, Groups({kUp, kDown, kGrey, kUp, kGrey}));
    QCOMPARE(plot->figure().thresholds.size(), std::size_t(2));
    QVERIFY(!plot->figure().thresholds[0].vertical);

    // Classes: today's colours, and the boxes have nothing to say.
    colourBy(plot, "Classes");
    QVERIFY(!plot->figure().bySignificance);
    QVERIFY(!plot->txtFoldCutOff->isEnabled());
    QVERIFY(!plot->txtPCutOff->isEnabled());
    QCOMPARE(legend(), QStringList({"Induced 3", "Repressed 2"}));
    QVERIFY(plot->figure().drawOrder.empty());
    QVERIFY(plot->figure().thresholds.empty());
    colourBy(plot, "Direction and significance");
    QCOMPARE(plot->figure().cutOffs, (kestrix::SignificanceCutOffs{1.5, 0.01}));

    // A new search brings its criteria's cut-offs, in the boxes and the lines; the criteria's
    // own lines on these columns give way to them.
    plot->lstKind->setCurrentIndex(0);
    plot->lstKind_Click();
    search_.state =
        ClassSearch({"Up", "Down"}, {{"logFC", true, CompareOperator::GreaterOrEqual, "2"},
                                     {"adj_P_Val", false, CompareOperator::Less, "0.001"}});
    ResultsWindow::current()->cmdRefresh_Click();
    SETTLED(ResultsWindow::current());
    // GENA, GENB and GENF pass.
    QTRY_COMPARE(plot->figure().points.rows, qsizetype(3));
    QCOMPARE(plot->txtFoldCutOff->text(), QString("2"));
    QCOMPARE(plot->txtPCutOff->text(), QString("0.001"));
    QCOMPARE(plot->lblFoldCutOff->text(), QString("Up or down at |logFC| >="));
    QCOMPARE(plot->lblPCutOff->text(), QString("and adj_P_Val <"));
    QCOMPARE(plot->figure().groups, Groups({kUp, kDown, kUp}));
    QCOMPARE(legend(), QStringList({"Up 2", "Down 1", "Not significant 0"}));
    QCOMPARE(plot->figure().thresholds.size(), std::size_t(3));
    QCOMPARE(plot->figure().thresholds[0].value, -2.0);
    QCOMPARE(plot->figure().thresholds[1].value, 2.0);
    QCOMPARE(plot->figure().thresholds[2].value, 3.0);

    // An MA plot of a grid without p-values keeps its classes' colours and says why.
    for (QCheckBox* box : ResultsWindow::current()->chkFields) {
        box->setChecked(box->text() != "adj_P_Val" && box->text() != "PValue");
    }
    ResultsWindow::current()->cmdRefresh_Click();
    SETTLED(ResultsWindow::current());
    plot->lstKind->setCurrentIndex(1);
    plot->lstKind_Click();
    QCOMPARE(plot->figure().options.y, kestrix::PlotAxis({"logFC", false}));
    QVERIFY(!plot->figure().bySignificance);
    QVERIFY(plot->figure().notes.contains(
        "Points are not coloured by direction and significance: the grid shows no p-value "
        "column."));
    QCOMPARE(legend(), QStringList({"Induced 2", "Repressed 1"}));
    QVERIFY(!plot->txtFoldCutOff->isEnabled());
    QCOMPARE(plot->lblFoldCutOff->text(), QString("No p-value column to colour by"));
    QVERIFY(prompts_->messages().isEmpty());
}

QTEST_MAIN(tst_PlotWindow)
#include "tst_PlotWindow.moc"
