#pragma once

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <memory>

#include "db/RunHooks.h"
#include "plot/PlotAxes.h"
#include "plot/PlotSignificance.h"

class QCommandLineParser;

namespace kestrix {

struct SearchState;

// What --plot asks for: a figure of the found rows instead of their CSV.
struct PlotRequest {
    bool wanted = false;
    PlotKind kind = PlotKind::Volcano;
    QString x;  // --plot-x as given; empty for the kind's default
    QString y;  // --plot-y
    int dpi = 300;
    PointColouring colouring = PointColouring::Direction;  // --plot-colour
};

// The options --plot, --plot-x, --plot-y, --plot-colour and --plot-dpi.
QList<QCommandLineOption> plotOptions();
// Reads them from a parsed command line. Throws UsageError: a kind other than volcano or ma,
// a colouring other than direction or classes, --plot-x/-y/-colour/-dpi without --plot, --plot
// without -o, or with --sql or --info.
PlotRequest readPlotOptions(const QCommandLineParser& parser);

// The application kestrix-search runs in: a QGuiApplication on the offscreen platform when the
// arguments ask for a figure (fonts and painting need one), otherwise a QCoreApplication.
std::unique_ptr<QCoreApplication> searchApplication(int& argc, char** argv);

// How a figure command ended: an exit status and the message for standard error.
struct PlotOutcome {
    int status = 0;
    QString error;
};

// Runs `statement` and writes the figure of its rows to `output` (.png, .svg or .pdf), as the
// plot window exports it. A failure of the database raises DbError, and the cancel flag of
// `hooks` RunCancelled at any step with the file left as it was; names that are not numeric
// columns raise UsageError.
PlotOutcome runPlot(const PlotRequest& request, const QString& output, const QString& statement,
                    const SearchState& state, const QString& connect, const RunHooks& hooks);

}  // namespace kestrix
