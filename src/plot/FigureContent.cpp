/*
 * Turns a table's rows, the plot's context and the chosen options into a figure that can be drawn
 * without the table. The stages of buildFigure read each other's results, so their order matters:
 * points, threshold lines, colour groups, axis ranges, then labels. Colouring by significance goes
 * first when asked for, and colouring by class takes over when it was not asked for or found no
 * columns. What a missing axis, p-value or ID column prevents is told in the figure's notes.
 */
#include "plot/FigureContent.h"

#include <algorithm>
#include <cmath>

#include "plot/PlotContext.h"
#include "plot/PlotTable.h"

namespace kestrix {

namespace {

// Colours the points up, down or not significant, with dashed lines at the cut-offs in place of
// the criteria's on the same columns; says why when the table lacks a column it needs.
void colourBySignificance(FigureContent& figure, const PlotTable& table,
                          const PlotContext& context) {
    const PlotOptions& options = figure.options;
    const SignificanceColumns columns = significanceColumns(
        options.kind, options.x, options.y, plottableColumns(table, context), context.statistics);
    const int foldColumn = table.columnOf(columns.foldChange);
    const int pColumn = table.columnOf(columns.pValue);
    // Returning here leaves bySignificance false, which is how buildFigure knows that it may still
    // colour by class. The thresholds are untouched too, so the criteria's own lines stay.
    if (columns.foldChange.isEmpty() || columns.pValue.isEmpty() || foldColumn < 0 || pColumn < 0) {
        figure.notes << QStringLiteral(
            "Points are not coloured by direction and significance: the grid shows no "
            "p-value column.");
        return;
    }
    // Each typed cut-off replaces its own value alone, so a typed p-value still goes with the
    // criteria's fold change. The fold change is taken without its sign: -1.5 typed counts as 1.5.
    SignificanceCutOffs cutOffs = criteriaCutOffs(context.criteria, columns);
    if (options.foldCutOff) {
        cutOffs.foldChange = std::abs(*options.foldCutOff);
    }
    if (options.pCutOff) {
        cutOffs.pValue = *options.pCutOff;
    }
    figure.bySignificance = true;
    figure.significance = columns;
    figure.cutOffs = cutOffs;
    // The columns hold a number per table row, while points.row gives the row behind each point,
    // so the groups come out per point.
    figure.groups = significanceGroups(table.numbers(foldColumn), table.numbers(pColumn),
                                       figure.points.row, cutOffs);
    figure.groupColours = significanceColours();
    figure.legend = significanceLegend(figure.groups);
    figure.drawOrder = significanceDrawOrder(figure.groups);

    // The criteria's lines on other columns stay; the cut-offs' lines replace those on these.
    std::vector<ThresholdLine> lines = significanceLines(columns, cutOffs, options.x, options.y);
    // Each old line is judged by the column of the axis it crosses: a vertical one by x, a
    // horizontal one by y. With fold change on x and some other column on y, the criteria's
    // vertical lines go and the horizontal ones stay.
    for (const ThresholdLine& line : figure.thresholds) {
        const PlotAxis& axis = line.vertical ? options.x : options.y;
        if (axis.column.compare(columns.foldChange, Qt::CaseInsensitive) != 0 &&
            axis.column.compare(columns.pValue, Qt::CaseInsensitive) != 0) {
            lines.push_back(line);
        }
    }
    figure.thresholds = std::move(lines);
}

}  // namespace

QStringList plottableColumns(const PlotTable& table, const PlotContext& context) {
    QStringList columns;
    for (const QString& name : table.columnNames()) {
        // Case is ignored in the match, but the name returned is spelt as the table has it.
        if (context.numericColumns.contains(name, Qt::CaseInsensitive)) {
            columns << name;
        }
    }
    return columns;
}

PlotOptions defaultOptions(PlotKind kind, const PlotTable& table, const PlotContext& context) {
    PlotOptions options;
    options.kind = kind;
    const auto [x, y] = defaultAxes(kind, plottableColumns(table, context), context.statistics);
    options.x = x;
    options.y = y;
    // value(0) gives an empty name when there are no sequence columns, where an index would be out
    // of range.
    options.labelColumn = context.sequenceColumns.value(0);
    options.colouring = PointColouring::Direction;
    return options;
}

FigureContent buildFigure(const PlotTable& table, const PlotContext& context,
                          const PlotOptions& options) {
    FigureContent figure;
    figure.options = options;
    figure.xTitle = axisTitle(options.x, context.statistics);
    figure.yTitle = axisTitle(options.y, context.statistics);

    // Set before the early returns, so that a figure without points still tells how many rows the
    // table has.
    figure.points.rows = table.rowCount();
    if (options.x.column.isEmpty() || options.y.column.isEmpty()) {
        // With nothing to plot at all, one note stands for both axes; otherwise each axis without
        // a column gets its own, x first.
        if (plottableColumns(table, context).isEmpty()) {
            figure.notes << QStringLiteral("No numeric columns to plot: the grid shows none.");
            return figure;
        }
        for (const bool x : {true, false}) {
            if ((x ? options.x : options.y).column.isEmpty()) {
                figure.notes << missingAxisNote(options.kind, x);
            }
        }
        return figure;
    }
    const int xColumn = table.columnOf(options.x.column);
    const int yColumn = table.columnOf(options.y.column);
    if (xColumn < 0 || yColumn < 0) {
        figure.notes << QStringLiteral("No numeric columns to plot: the grid shows none.");
        return figure;
    }
    const std::vector<double> xs = table.numbers(xColumn);
    const std::vector<double> ys = xColumn == yColumn ? xs : table.numbers(yColumn);
    figure.points = buildPoints(xs, ys, options.x, options.y);
    // This assignment replaces the whole list, so the notes on colouring have to be added after
    // it.
    figure.notes = pointNotes(figure.points, options.x, options.y);

    // Must come before the colouring by significance, which sorts through these lines and puts its
    // own in their place.
    figure.thresholds = thresholdLines(context.criteria, options.x, options.y);

    if (options.colouring == PointColouring::Direction) {
        colourBySignificance(figure, table, context);
    }
    if (!figure.bySignificance && !context.classes.isEmpty()) {
        const int idColumn = table.columnOf(QStringLiteral("ID"));
        if (idColumn < 0) {
            figure.notes << QStringLiteral(
                "Points are not coloured by class: the grid does not show the ID column.");
        } else {
            figure.classCount = int(context.classes.ids.size());
            // One mask per point, with a bit for each class its row is in, looked up by the row's
            // ID.
            const std::vector<std::uint64_t> masks =
                pointMasks(table.numbers(idColumn), figure.points.row, context.membership);
            figure.groups = primaryGroups(masks, figure.classCount);
            figure.groupColours = groupColours(context.classes);
            figure.legend = legendFor(context.classes, figure.groups);
            // m & (m - 1) clears the lowest set bit, so something is left only when a row is in
            // two classes or more: 6 & 5 is 4 and counts, 4 & 3 is 0 and does not.
            const auto several = std::count_if(masks.begin(), masks.end(),
                                               [](std::uint64_t m) { return (m & (m - 1)) != 0; });
            if (several > 0) {
                // First: it says how to read the colours, the rest what was left out.
                figure.notes.prepend(
                    QStringLiteral("%1 in several of the classes drawn in the colour of the "
                                   "smallest of them")
                        .arg(several == 1 ? QStringLiteral("1 row")
                                          : QStringLiteral("%1 rows").arg(several)));
            }
        }
    }
    // The cut-offs go into the axis ranges along with the points. They are gathered only now, when
    // the colouring can no longer change the lines.
    std::vector<double> xCuts;
    std::vector<double> yCuts;
    for (const ThresholdLine& line : figure.thresholds) {
        (line.vertical ? xCuts : yCuts).push_back(line.value);
    }
    figure.xRange = axisRange(figure.points.x, xCuts);
    figure.yRange = axisRange(figure.points.y, yCuts);

    // No colouring took place, so every point goes into group 0 and groups still has one entry per
    // point.
    if (figure.groups.empty()) {
        figure.groups.assign(figure.points.row.size(), 0);
    }

    const int labelColumn = table.columnOf(options.labelColumn);
    if (options.labelCount > 0 && labelColumn >= 0) {
        const std::vector<int> top =
            options.labelTop == LabelTop::HighestY
                ? highestY(figure.points, options.labelCount)
                : mostExtreme(figure.points, options.kind, options.labelCount);
        // `point` indexes the figure's points, not the table: the text is read from the row that
        // points.row gives for it.
        for (const int point : top) {
            figure.labels.push_back(
                {point, table.text(figure.points.row[std::size_t(point)], labelColumn)});
        }
    }
    return figure;
}

}  // namespace kestrix
