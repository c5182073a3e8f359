#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "plot/PlotAxes.h"
#include "plot/PlotClasses.h"
#include "plot/PlotPoints.h"
#include "plot/PlotScale.h"
#include "plot/PlotSignificance.h"

namespace kestrix {

class PlotTable;
struct PlotContext;

// Which points are labelled first.
enum class LabelTop {
    MostExtreme,  // farthest out (see mostExtreme)
    HighestY,     // of the largest y: the most significant on a volcano
};

// What the person chose to draw.
struct PlotOptions {
    PlotKind kind = PlotKind::Volcano;
    PlotAxis x;
    PlotAxis y;
    int labelCount = 0;  // label this many points, the first by labelTop
    LabelTop labelTop = LabelTop::MostExtreme;
    QString labelColumn;  // by the text of this column
    PointColouring colouring = PointColouring::Classes;
    // Cut-offs typed for the direction colouring; none: the criteria's, else the defaults.
    std::optional<double> foldCutOff;
    std::optional<double> pCutOff;
};

// A point's label: the point and its text.
struct PointLabel {
    int point = 0;
    QString text;
};

// Everything a figure shows, in data units; the renderer draws it.
struct FigureContent {
    PlotOptions options;
    QString xTitle;
    QString yTitle;
    PlotPoints points;
    std::vector<std::uint8_t> groups;         // per point: its colour group (see primaryGroups)
    int classCount = 0;                       // 0: one colour, no legend
    std::vector<std::uint32_t> groupColours;  // per group; empty: groupColour's
    std::vector<LegendEntry> legend;
    // The order the points are put down in (indexes into points); empty: their own order.
    std::vector<int> drawOrder;
    // Coloured by direction and significance: the columns read and the cut-offs taken.
    bool bySignificance = false;
    SignificanceColumns significance;
    SignificanceCutOffs cutOffs;
    std::vector<ThresholdLine> thresholds;
    std::vector<PointLabel> labels;
    AxisRange xRange;
    AxisRange yRange;
    QStringList notes;  // what the figure could not draw as it is, and why
};

// The figure of `table`'s rows with `options`. An axis column the table does not have, or
// holding no numbers, gives a figure without points and says so in its notes.
FigureContent buildFigure(const PlotTable& table, const PlotContext& context,
                          const PlotOptions& options);

// The options a figure of `kind` starts with on this table: the default axes among the numeric
// columns the table has, coloured by direction and significance.
PlotOptions defaultOptions(PlotKind kind, const PlotTable& table, const PlotContext& context);

// The numeric columns of the context that the table shows, in the table's order.
QStringList plottableColumns(const PlotTable& table, const PlotContext& context);

}  // namespace kestrix
