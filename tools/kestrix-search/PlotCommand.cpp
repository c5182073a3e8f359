/*
 * Lets the one-database search draw a figure of its rows instead of listing them.
 * searchApplication comes first and picks an application able to paint; plotOptions and
 * readPlotOptions then turn the command line into a PlotRequest, checking all that can be checked
 * without rows. runPlot runs the statement, resolves the axis names against the columns found and
 * writes the figure. A wrong axis name is therefore reported only after the search, though as the
 * same UsageError.
 */
#include "PlotCommand.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>

#include "SearchCommand.h"
#include "UsageError.h"
#include "db/Recordset.h"
#include "plot/FigureContent.h"
#include "plot/FigureExport.h"
#include "plot/PlotContext.h"
#include "plot/PlotTable.h"
#include "project/SearchRun.h"
#include "query/SearchState.h"

namespace kestrix {

namespace {

// Names without dashes, used to register the options, to look them up and, with "--" put before
// them, in messages.
const QString kPlot = QStringLiteral("plot");
const QString kPlotX = QStringLiteral("plot-x");
const QString kPlotY = QStringLiteral("plot-y");
const QString kPlotDpi = QStringLiteral("plot-dpi");
const QString kPlotColour = QStringLiteral("plot-colour");

// A repeated option is no error here: the last one given counts, and an absent one gives an empty
// string.
QString lastValue(const QCommandLineParser& parser, const QString& name) {
    const QStringList values = parser.values(name);
    return values.isEmpty() ? QString() : values.constLast();
}

// "-log10(NAME)" (either minus sign) or a plain NAME; the NAME is a numeric column of the rows
// or a statistic's label.
PlotAxis resolveAxis(const QString& option, const QString& given, const PlotAxis& fallback,
                     const QStringList& columns, const QList<StatisticLabel>& statistics) {
    if (given.isEmpty()) {
        return fallback;
    }
    // The group runs to the last closing bracket, so -log10(p (adj)) yields the name p (adj).
    static const QRegularExpression logForm(QStringLiteral(R"(^\s*[-\x{2212}]log10\((.*)\)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = logForm.match(given);
    const QString name = (m.hasMatch() ? m.captured(1) : given).trimmed();
    // A plain name keeps the kind's transform of that axis: a volcano's y is -log10 of it.
    const bool negLog10 = m.hasMatch() || fallback.negLog10;
    // The first column whose name or label matches is taken, regardless of case, and the axis gets
    // the table's spelling rather than the one typed. If the default axis is transformed, P and
    // -log10(P) give the same result.
    for (const QString& column : columns) {
        if (column.compare(name, Qt::CaseInsensitive) == 0 ||
            statisticLabelOf(column, statistics).compare(name, Qt::CaseInsensitive) == 0) {
            return {column, negLog10};
        }
    }
    throw UsageError(
        QStringLiteral("--%1 \"%2\" names no numeric column of the found rows; "
                       "they have: %3.")
            .arg(option, name,
                 columns.isEmpty() ? QStringLiteral("none") : columns.join(QStringLiteral(", "))));
}

}  // namespace

QList<QCommandLineOption> plotOptions() {
    return {
        QCommandLineOption(kPlot,
                           "Write a figure of the found rows instead of their CSV: KIND is "
                           "volcano or ma; -o FILE ends in .png, .svg or .pdf.",
                           "KIND"),
        QCommandLineOption(kPlotX, "The x of the figure: a statistic or -log10(STAT).", "STAT"),
        QCommandLineOption(kPlotY, "The y of the figure: a statistic or -log10(STAT).", "STAT"),
        QCommandLineOption(kPlotColour,
                           "Colour the points by direction (up, down or not significant, by the "
                           "criteria's cut-offs, else |fold change| 1 and p 0.05; the default) "
                           "or by classes.",
                           "BY"),
        QCommandLineOption(kPlotDpi, "The resolution of a PNG figure (default 300).", "DPI"),
    };
}

// The parser must also define the options output, sql and info, which are looked up here by name.
PlotRequest readPlotOptions(const QCommandLineParser& parser) {
    PlotRequest request;
    request.wanted = parser.isSet(kPlot);
    // The companion options mean nothing without --plot, so they are refused rather than silently
    // ignored. The request returned here holds defaults only.
    if (!request.wanted) {
        for (const QString& name : {kPlotX, kPlotY, kPlotColour, kPlotDpi}) {
            if (parser.isSet(name)) {
                throw UsageError(QStringLiteral("--%1 needs --plot volcano|ma.").arg(name));
            }
        }
        return request;
    }
    if (!kindFromName(lastValue(parser, kPlot), &request.kind)) {
        throw UsageError(QStringLiteral("--plot \"%1\" is not known: use volcano or ma.")
                             .arg(lastValue(parser, kPlot)));
    }
    if (parser.isSet(QStringLiteral("sql")) || parser.isSet(QStringLiteral("info"))) {
        throw UsageError(QStringLiteral("--plot writes a figure and takes no --sql or --info."));
    }
    const QString output = lastValue(parser, QStringLiteral("output"));
    if (output.isEmpty()) {
        throw UsageError(QStringLiteral("--plot needs -o FIGURE.svg, .png or .pdf."));
    }
    // Checked before the search runs, so a wrong ending does not cost the user a wait.
    if (figureFormatOf(output) == FigureFormat::Unknown) {
        throw UsageError(QStringLiteral("-o \"%1\" names no figure format: end it with .png, .svg "
                                        "or .pdf.")
                             .arg(output));
    }
    // Kept as typed, because the columns they may name are known only once rows are found; empty
    // keeps the default axis of the kind.
    request.x = lastValue(parser, kPlotX);
    request.y = lastValue(parser, kPlotY);
    // colouringFromName is called only for an option that was given; otherwise the default
    // colouring stays.
    if (parser.isSet(kPlotColour) &&
        !colouringFromName(lastValue(parser, kPlotColour), &request.colouring)) {
        throw UsageError(
            QStringLiteral("--plot-colour \"%1\" is not known: use direction or classes.")
                .arg(lastValue(parser, kPlotColour)));
    }
    if (parser.isSet(kPlotDpi)) {
        bool ok = false;
        // toInt gives 0 and clears ok on text that is no number; 72 and 1200 themselves are
        // allowed.
        request.dpi = lastValue(parser, kPlotDpi).toInt(&ok);
        if (!ok || request.dpi < 72 || request.dpi > 1200) {
            throw UsageError(
                QStringLiteral("--plot-dpi \"%1\" is not a resolution from 72 to 1200.")
                    .arg(lastValue(parser, kPlotDpi)));
        }
    }
    return request;
}

// Qt keeps the reference to argc and the argv pointer, so both must outlive the application
// returned.
std::unique_ptr<QCoreApplication> searchApplication(int& argc, char** argv) {
    bool plot = false;
    for (int i = 1; i < argc; ++i) {
        // The raw arguments are scanned because the kind of application is chosen before one
        // exists. Comparing 7 characters takes in the equals sign: --plot=ma counts, --plot-x=P
        // does not.
        plot =
            plot || std::strcmp(argv[i], "--plot") == 0 || std::strncmp(argv[i], "--plot=", 7) == 0;
    }
    if (!plot) {
        return std::make_unique<QCoreApplication>(argc, argv);
    }
    // A figure needs fonts and a painter, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a runtime folder Qt warns and makes one of its own in /tmp; a private one is
    // given instead, removed after the application (a static outlives it).
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtime;
        // If the folder could not be made the variable stays unset, and Qt falls back to a folder
        // of its own.
        if (runtime.isValid()) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        }
    }
    // Both variables must be set by now, as this constructor loads the platform plugin.
    return std::make_unique<QGuiApplication>(argc, argv);
}

PlotOutcome runPlot(const PlotRequest& request, const QString& output, const QString& statement,
                    const SearchState& state, const QString& connect, const RunHooks& hooks) {
    // Each step ends on the cancel flag, and the figure's file is left as it was.
    const SearchResult result = runStatement(statement, connect, hooks);
    hooks.throwIfCancelled();
    // Ends before the context is loaded or the output touched: no rows means no figure.
    if (result.count() < 1) {
        return {kExitNoRecords, QStringLiteral("No Records Found")};
    }
    const PlotContext context = loadPlotContext(connect, state);
    hooks.throwIfCancelled();
    const TextTablePlotTable table(result.columnNames, result.rows);
    PlotOptions options = defaultOptions(request.kind, table, context);
    const QStringList columns = plottableColumns(table, context);
    // The default axis goes in as the fallback and is replaced by the result, so an axis not asked
    // for keeps its default.
    options.x = resolveAxis(kPlotX, request.x, options.x, columns, context.statistics);
    options.y = resolveAxis(kPlotY, request.y, options.y, columns, context.statistics);
    options.colouring = request.colouring;
    const FigureContent figure = buildFigure(table, context, options);
    hooks.throwIfCancelled();
    QString error;
    if (!writeFigure(figure, output, request.dpi, dataSourceOf(connect), &error, hooks.cancel)) {
        // A write stopped by the cancel flag fails too; checking the flag first raises
        // RunCancelled instead of returning it as an error of the output.
        hooks.throwIfCancelled();
        return {kExitDatabase, error};
    }
    return {kExitRowsWritten, {}};
}

}  // namespace kestrix
