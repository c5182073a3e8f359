// The plot window on 1,000,000 rows: drawing every point and a rubber band over 100,000 points
// that selects their rows in the grid, each against the cold search of the same rows in the
// window; and Qt Charts' scatter series on the same points, for comparison.
//
// bench_plot [--rows N] [--keep FOLDER] [--no-charts]: another row count, the packed project
// kept, Qt Charts left out.

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>

#include "db/Recordset.h"
#include "plot/FigureRenderer.h"
#include "plotview/PlotCanvas.h"
#include "plotview/PlotWindow.h"
#include "project/SearchSource.h"
#include "query/SearchState.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "ui/Prompts.h"

#ifdef KESTRIX_QT_CHARTS
#include <QChart>
#include <QChartView>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QScatterSeries>
#include <QValueAxis>
#endif

namespace {

// Generates a project of CSV files, packs it with kestrix-pack and drives the real windows through
// a search, the Plot click and a mouse drag, timing each stage. AllRows supplies the search and
// QuietPrompts answers the windows' messages, so the run needs nobody at the screen. The windows
// work on this thread's event loop, so main processes events at the points where a stage has to
// finish. The cold search time divides both targeted figures; missed targets and a wrong selection
// collect in one list, which decides the exit status once everything is printed.
constexpr unsigned kSeed = 20261218;
// The plot needs at least this many points, because main takes the x position at this index less
// one.
constexpr int kBandPoints = 100000;

// Sends messages to standard error, where a dialog would hold up an unattended run.
class QuietPrompts : public kestrix::Prompts {
public:
    using kestrix::Prompts::message;
    // The using-declaration above keeps any other overloads of message visible beside this
    // override.
    void message(QWidget*, const QString& text, const QString&, kestrix::MessageIcon,
                 const QString&) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    // An empty name means that no file was chosen, as from a cancelled Qt file dialog.
    QString openFileName(QWidget*, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&) override { return {}; }
};

// Every row of two of the three classes, no criteria: a filtered search of all rows.
class AllRows : public kestrix::SearchSource {
public:
    explicit AllRows(QString connect) : connect_(std::move(connect)) {}
    bool hasDatabase() const override { return true; }
    QString connectionString() const override { return connect_; }
    // All three classes are ticked. writeProject sets exactly one of the three flags in each row,
    // so every row belongs to one ticked class. The ids and the ticks are parallel lists and must
    // stay in the same order.
    kestrix::SearchState currentSearch() const override {
        kestrix::SearchState state;
        state.filtered.classIds = {"Up", "Down", "Flat"};
        state.filtered.classChecked = {true, true, true};
        return state;
    }
    void showValidationFailure(const kestrix::QueryResult& result) override {
        std::fprintf(stderr, "refused: %s\n", qPrintable(result.message));
    }

private:
    QString connect_;
};

// A limma-like table: fold changes around 0, p-values piled near 0 for the changed rows.
bool writeProject(const QDir& dir, int rows) {
    // One generator feeds all the columns, so adding or moving a draw changes every value after
    // it.
    std::mt19937 rng(kSeed);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    FILE* results = std::fopen(QFile::encodeName(dir.filePath("Results.csv")).constData(), "wb");
    FILE* flags =
        std::fopen(QFile::encodeName(dir.filePath("Class-Indicator.csv")).constData(), "wb");
    if (!results || !flags) {
        return false;
    }
    std::fprintf(results, "ID,Probe Set ID,GeneSymbol,logFC,AveExpr,t,PValue,adj_P_Val\n");
    std::fprintf(flags, "ID,Up,Down,Flat\n");
    for (int id = 1; id <= rows; ++id) {
        // About one row in ten counts as changed.
        const bool changed = unit(rng) < 0.1;
        // A changed row is shifted by up to 2.5 either way: a last draw of 0.8 moves it by 2.0 or
        // -2.0, on top of the noise.
        const double fc = noise(rng) + (changed ? (unit(rng) < 0.5 ? -2.5 : 2.5) * unit(rng) : 0);
        // The sixth power pulls the changed rows towards 0, so a draw of 0.5 becomes about 0.0156.
        // The other rows stay evenly spread.
        const double p = changed ? std::pow(unit(rng), 6) : unit(rng);
        // Probe set ids are unique, while gene symbols repeat every 20011 rows: ids 1 and 20012
        // are both G1. The adjusted p-value is twenty times p and stops at 1, so 0.01 gives 0.2
        // and 0.05 already gives 1.
        std::fprintf(results, "%d,%d_at,G%d,%.4f,%.3f,%.3f,%.6g,%.6g\n", id, 100000 + id,
                     id % 20011, fc, 2 + 12 * unit(rng), fc * 4, p, std::min(1.0, p * 20));
        // The three conditions leave no gap and no overlap: a fold change of exactly 1 or -1 is
        // Flat.
        std::fprintf(flags, "%d,%d,%d,%d\n", id, fc > 1 ? 1 : 0, fc < -1 ? 1 : 0,
                     std::abs(fc) <= 1 ? 1 : 0);
    }
    auto text = [&dir](const char* name, const char* content) {
        QFile file(dir.filePath(QLatin1String(name)));
        return file.open(QIODevice::WriteOnly) && file.write(content) > 0;
    };
    // The results of fclose count because buffered rows may reach the disk only then, and a full
    // disk would show up here. The chain stops at the first failure.
    return std::fclose(results) == 0 && std::fclose(flags) == 0 &&
           text("Class Names.csv", "ClassID,ClassNames\nUp,Induced\nDown,Repressed\nFlat,Flat\n") &&
           text("Sequence Identity.csv", "Field2\nProbe Set ID\nGeneSymbol\n") &&
           text("Statistic.csv",
                "Statistic,StatisticDisplay\nlogFC,log2 fold change\nAveExpr,Average "
                "expression\nt,Moderated t\nPValue,p-value\nadj_P_Val,Adjusted p-value\n") &&
           text("Kestrix Display.csv",
                "Project,Investigators,BioInformatician,Technology,Report\nBenchmark,A,B,C,D\n");
}

// A mouse event as the window system sends it.
void send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    // The event carries the position both within the widget and on the screen. sendEvent returns
    // after the handler has run, so a timer around these calls covers the handler's work.
    const QPointF local(at);
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Reads the timer without stopping it, so a later call on the same start includes the earlier
// span.
double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Prints a figure against its target; a missed one is added to `missed`.
void check(const char* what, double value, double limit, QStringList& missed) {
    // A value equal to the limit still passes.
    const bool ok = value <= limit;
    std::printf("  %-40s %8.4f  (target <= %.2f)  %s\n", what, value, limit, ok ? "ok" : "MISSED");
    if (!ok) {
        missed << QString::fromLatin1(what);
    }
}

#ifdef KESTRIX_QT_CHARTS
// Qt Charts' scatter series over the same points: building the series, then one paint of the
// chart into an image of the window's size; with OpenGL where a context can be had.
void measureQtCharts(const kestrix::FigureContent& figure, QSize size, double coldMs) {
    const qsizetype counts[] = {10000, 30000, figure.points.size()};
    // Creating a context once tells whether the OpenGL pass can run at all, before any chart is
    // built.
    QOpenGLContext probe;
    const bool glAvailable = probe.create();
    for (const bool gl : {false, true}) {
        if (gl && !glAvailable) {
            std::printf(
                "Qt Charts scatter, OpenGL: no OpenGL context on this platform (run under "
                "a display for it); an OpenGL series never reaches SVG or PDF\n");
            continue;
        }
        for (const qsizetype n : counts) {
            // Without OpenGL every point is a graphics item: 100,000 take minutes.
            if (!gl && n > 30000) {
                std::printf("Qt Charts scatter, %7lld points, raster: not run (one item a point)\n",
                            static_cast<long long>(n));
                continue;
            }
            QList<QPointF> points;
            points.reserve(n);
            for (qsizetype i = 0; i < n; ++i) {
                // An infinite y has no place on an axis, so the point goes to the top of the
                // figure's y range.
                const double y = figure.points.y[std::size_t(i)];
                points.append(QPointF(figure.points.x[std::size_t(i)],
                                      std::isinf(y) ? figure.yRange.high : y));
            }
            // Started after the points are converted, so the build time holds only Qt Charts' own
            // work.
            QElapsedTimer timer;
            timer.start();
            auto* series = new QScatterSeries;
            series->setUseOpenGL(gl);
            series->setMarkerSize(4);
            // Replacing the whole list before the series joins the chart avoids a change signal
            // for each point.
            series->replace(points);
            auto* chart = new QChart;
            chart->addSeries(series);
            // Default axes take their type and range from the series already in the chart, so this
            // has to follow addSeries.
            chart->createDefaultAxes();
            // The view takes over the chart, which owns the series, so all three go at the end of
            // each pass.
            QChartView view(chart);
            view.resize(size);
            view.show();
            // Showing and laying out the view belong to the build time and must be done before the
            // draw is timed.
            QCoreApplication::processEvents();
            const double buildMs = ms(timer);
            timer.start();
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            view.render(&painter);
            painter.end();
            double drawMs = ms(timer);
            QString note;
            if (gl) {
                // Qt Charts draws an OpenGL series in a child widget of its own, so the time to
                // draw and read back that widget's frame is added to the time of the view.
                auto* glWidget = view.findChild<QOpenGLWidget*>();
                if (!glWidget || !glWidget->isValid()) {
                    note = QStringLiteral(" (no OpenGL context here: the points are not drawn)");
                } else {
                    timer.start();
                    const QImage frame = glWidget->grabFramebuffer();
                    drawMs += ms(timer);
                    // Exports (SVG, PDF) get nothing of an OpenGL series.
                    note = QStringLiteral(" (OpenGL, software-rendered here; never in SVG/PDF)");
                }
            }
            std::printf(
                "Qt Charts scatter, %7lld points, %s: build %9.1f ms, draw %9.1f ms, "
                "draw / cold search %.4f%s\n",
                static_cast<long long>(n), gl ? "OpenGL" : "raster", buildMs, drawMs,
                drawMs / coldMs, qPrintable(note));
        }
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when QApplication is constructed, so the default has to be set before
    // it. A platform given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    kestrix::ResultsWindow::setPlotOpener(&kestrix::PlotWindow::showFor);
    // Line buffering shows progress at once even when the output goes to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int rows = 1000000;
    QString keep;
    bool charts = true;
    const QStringList args = QCoreApplication::arguments();
    // The condition keeps the value at i + 1 inside the list, so a last option without a value is
    // passed over.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--rows") {
            rows = args.at(i + 1).toInt();
        } else if (args.at(i) == u"--keep") {
            keep = args.at(i + 1);
        }
    }
    charts = !args.contains(QStringLiteral("--no-charts"));
    QTemporaryDir work;
    // The temporary folder goes with its project when main returns; a folder given by --keep
    // stays.
    const QDir dir(keep.isEmpty() ? work.path() : keep);
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        return 1;
    }
    std::printf("generating %d rows (seed %u) ...\n", rows, kSeed);
    if (!writeProject(dir, rows)) {
        std::fprintf(stderr, "could not write the CSV sources in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const QString database = dir.filePath("plot.mdb");
    QProcess packer;
    packer.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList packArgs{"--force", database};
    // These names must match the CSV files that writeProject creates.
    for (const char* table : {"Results", "Class-Indicator", "Class Names", "Sequence Identity",
                              "Statistic", "Kestrix Display"}) {
        packArgs << dir.filePath(QLatin1String(table) + ".csv");
    }
    packer.start(QStringLiteral(KESTRIX_BIN_DIR "/kestrix-pack"), packArgs);
    if (!packer.waitForFinished(-1) || packer.exitCode() != 0) {
        std::fprintf(stderr, "kestrix-pack failed\n");
        return 1;
    }

    QuietPrompts prompts;
    kestrix::Prompts::install(&prompts);
    AllRows search(kestrix::connectionStringFor(database));
    QElapsedTimer timer;
    timer.start();
    kestrix::ResultsWindow::showResults(&search);
    kestrix::ResultsWindow* report = kestrix::ResultsWindow::current();
    // The search runs off this thread: until its rows are in the grid.
    while (report && report->isWorking()) {
        // Waiting for events lets the thread sleep between them instead of spinning while the
        // search runs.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    const double coldMs = ms(timer);
    // The grid counts one row more than the project holds. An incomplete search stops the run
    // here, since its time would be a false divisor for the ratios.
    if (!report || report->grid().Rows() != rows + 1) {
        std::fprintf(stderr, "the search did not fill the grid\n");
        return 1;
    }

    timer.start();
    report->cmdPlot_Click();
    // The plot window is looked up among the report's children, so it has to be created as one of
    // them.
    auto* plot = report->findChild<kestrix::PlotWindow*>();
    if (!plot) {
        std::fprintf(stderr, "Plot opened no plot window\n");
        return 1;
    }
    plot->resize(1100, 800);
    QCoreApplication::processEvents();
    const double openMs = ms(timer);
    kestrix::PlotCanvas* canvas = plot->canvas();
    const kestrix::FigureContent& figure = plot->figure();

    // Drawing all points: the point layer and the figure over it at the canvas's size, best of 3.
    double drawMs = 0;
    for (int run = 0; run < 3; ++run) {
        timer.start();
        // The scale turns typographic points into pixels: 96 dpi gives about 1.33. The layout is
        // made inside the timed span, so its cost counts as drawing.
        const kestrix::FigureLayout layout(figure, QRectF(canvas->rect()),
                                           canvas->logicalDpiX() / 72.0);
        const QImage points = kestrix::pointLayer(figure, layout, 1.0);
        QImage target(canvas->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        kestrix::renderFigure(painter, layout, figure, kestrix::PointDrawing::Raster, 1.0, &points);
        painter.end();
        // The smallest of the three times is the one least disturbed by other work on the machine.
        drawMs = run == 0 ? ms(timer) : std::min(drawMs, ms(timer));
    }
    // And as the window does it: a resize lays out and draws again.
    timer.start();
    // One pixel is enough to make the size a new one. repaint() paints before it returns, where
    // update() would only queue the paint and leave it out of the time.
    canvas->resize(canvas->width() - 1, canvas->height());
    canvas->repaint();
    const double repaintMs = ms(timer);

    // A rubber band around the 100,000 leftmost points, dragged with the mouse.
    std::vector<double> xs;
    // Positions are read after the resize above, because they depend on the canvas's size.
    for (int i = 0; i < figure.points.size(); ++i) {
        xs.push_back(canvas->positionOf(i).x());
    }
    // Puts the 100,000th smallest x at index 99,999 without sorting the rest; the list no longer
    // follows the point numbers afterwards.
    std::nth_element(xs.begin(), xs.begin() + kBandPoints - 1, xs.end());
    // The cut to a whole pixel, such as 312.7 to 312, and points sharing a column can make the
    // band hold slightly more or fewer than 100,000. The expected count therefore comes from the
    // canvas, and is taken before the timer starts.
    const int right = int(xs[kBandPoints - 1]);
    const QRect band(QPoint(0, 0), QPoint(right, canvas->height() - 1));
    const std::size_t expected = canvas->pointsIn(band).size();
    timer.start();
    send(canvas, QEvent::MouseButtonPress, band.topLeft(), Qt::LeftButton);
    send(canvas, QEvent::MouseMove, band.bottomRight(), Qt::LeftButton);
    // No button is held any more once the release has happened.
    send(canvas, QEvent::MouseButtonRelease, band.bottomRight(), Qt::NoButton);
    const double bandMs = ms(timer);
    // The paints that follow: the plot's rings, and the grid, whose view asks the selection
    // model of each cell it paints.
    timer.start();
    QCoreApplication::processEvents();
    const double paintMs = ms(timer);
    // Counted by ranges: selectedRows() tests each row against every range.
    std::size_t selected = 0;
    // Each range adds its height in rows, so the sum equals the number of selected rows as long as
    // no row lies in two ranges.
    for (const QItemSelectionRange& range : report->grdResults->selectionModel()->selection()) {
        selected += std::size_t(range.height());
    }
    // A wrong selection fails the run, after every figure is printed.
    QStringList missed;
    // Both sides are compared with the count taken before the drag, so a band that reaches the
    // plot but not the grid, or the reverse, is noticed.
    if (selected != expected || canvas->highlighted().size() != expected) {
        std::fprintf(stderr, "the band selected %zu rows, %zu points; expected %zu\n", selected,
                     canvas->highlighted().size(), expected);
        missed << QStringLiteral("the band's rows and points");
    }
    const auto ranges = report->grdResults->selectionModel()->selection().size();

    std::printf("rows                               %9d (%lld points)\n", rows,
                static_cast<long long>(figure.points.size()));
    std::printf("search, cold (click to grid)       %9.1f ms\n", coldMs);
    std::printf("plot window, click to first paint  %9.1f ms\n", openMs);
    std::printf("drawing all points (figure)        %9.1f ms\n", drawMs);
    std::printf("  resize and repaint of the window %9.1f ms\n", repaintMs);
    std::printf("rubber band, %zu points to grid  %9.1f ms (%lld ranges of rows)\n", expected,
                bandMs, static_cast<long long>(ranges));
    std::printf("  then plot and grid painted       %9.1f ms\n", paintMs);
#ifdef KESTRIX_QT_CHARTS
    if (charts) {
        // Runs after the plot window's own figures have been taken, so the charts cannot disturb
        // them.
        measureQtCharts(figure, canvas->size(), coldMs);
    }
#endif
    // With a cold search of 2000 ms, for example, drawing may take up to 100 ms.
    check("drawing all points / cold search", drawMs / coldMs, 0.05, missed);
    check("rubber band 100,000 to grid / cold search", bandMs / coldMs, 0.05, missed);
    std::printf("  %-40s %8.4f  (the grid's view, not held to a target)\n",
                "band and paints / cold search", (bandMs + paintMs) / coldMs);
    // The windows close and their pending events run while the prompts are still installed, so a
    // message sent on closing still finds them.
    plot->close();
    report->close();
    QCoreApplication::processEvents();
    // The prompts object is local to main and must not stay installed after it is gone.
    kestrix::Prompts::install(nullptr);
    if (!missed.isEmpty()) {
        std::printf("bench_plot missed: %s\n", qPrintable(missed.join(QStringLiteral("; "))));
        return 1;
    }
    return 0;
}
