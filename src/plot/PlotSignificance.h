#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

#include "plot/PlotAxes.h"
#include "plot/PlotClasses.h"
#include "plot/PlotPoints.h"
#include "query/Criterion.h"

namespace kestrix {

// How the points of a figure are coloured.
enum class PointColouring {
    Direction,  // up, down or not significant, by a fold-change and a p-value cut-off
    Classes,    // by the checked classes of the search
};

// "direction" or "classes", as the command line names them; and back (false when unknown).
QString colouringName(PointColouring colouring);
bool colouringFromName(const QString& name, PointColouring* colouring);

// The cut-offs analysts use when the search gives none: |log fold change| 1 and p 0.05.
inline constexpr double kDefaultFoldCutOff = 1;
inline constexpr double kDefaultPCutOff = 0.05;

// The colour groups of direction and significance, in legend order.
enum SignificanceGroup : std::uint8_t { kUp = 0, kDown = 1, kNotSignificant = 2 };

// The columns the colouring reads: a volcano's x is the fold change and its y the p-value; an
// MA plot's y is the fold change and its p-value the column a volcano would take (adjusted
// before plain) among `columns`. Empty where there is none.
struct SignificanceColumns {
    QString foldChange;
    QString pValue;
};
SignificanceColumns significanceColumns(PlotKind kind, const PlotAxis& x, const PlotAxis& y,
                                        const QStringList& columns,
                                        const QList<StatisticLabel>& statistics);

// The cut-offs a point is judged by.
struct SignificanceCutOffs {
    double foldChange = kDefaultFoldCutOff;  // |fold change| above it
    double pValue = kDefaultPCutOff;         // p-value below it
    // At the cut-off counts too, as a criterion with >= or <= (or =) takes it.
    bool foldInclusive = false;
    bool pInclusive = false;

    friend bool operator==(const SignificanceCutOffs&, const SignificanceCutOffs&) = default;
};

// The cut-offs of the criteria on the two columns (names match without regard to letter case):
// the magnitude of the first numeric cut-off on the fold-change column, the first positive one
// of a < or <= criterion on the p-value column, each at-the-cut-off-included as its criterion
// is; the defaults for a column without one.
SignificanceCutOffs criteriaCutOffs(std::span<const Criterion> criteria,
                                    const SignificanceColumns& columns);

// The group of each point from its row's fold change and p-value (NaN when unknown): Up when the
// fold change is above the cut-off and the p-value below its cut-off, Down when the fold change
// is below minus the cut-off with the same p-value condition, otherwise Not significant; at a
// cut-off is past it where the cut-offs say it is included.
std::vector<std::uint8_t> significanceGroups(std::span<const double> foldChanges,
                                             std::span<const double> pValues,
                                             std::span<const int> rows,
                                             const SignificanceCutOffs& cutOffs);

// The colours of the three groups: red up, blue down, grey not significant.
std::vector<std::uint32_t> significanceColours();

// The legend of the three groups, each with its count, whether it has points or not.
std::vector<LegendEntry> significanceLegend(std::span<const std::uint8_t> groups);

// The order the points are put down in: the not significant ones first, so that the coloured
// ones are never hidden under grey; row order within a group.
std::vector<int> significanceDrawOrder(std::span<const std::uint8_t> groups);

// The dashed lines at the cut-offs on the axes that draw the two columns: at minus and plus the
// fold-change cut-off, and at the p-value cut-off (-log10 taken where the axis takes it); a
// cut-off an axis cannot draw gives none.
std::vector<ThresholdLine> significanceLines(const SignificanceColumns& columns,
                                             const SignificanceCutOffs& cutOffs, const PlotAxis& x,
                                             const PlotAxis& y);

}  // namespace kestrix
