#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace kestrix {

// The two kinds of figure: volcano (fold change against -log10 p) and MA (fold change
// against average expression).
enum class PlotKind { Volcano, MA };

// One axis of a figure: a numeric column of the result, drawn as its values or as -log10 of them.
struct PlotAxis {
    QString column;
    bool negLog10 = false;

    friend bool operator==(const PlotAxis&, const PlotAxis&) = default;
};

// A statistic of the project: its column name and the label people know it by.
struct StatisticLabel {
    QString name;
    QString display;
};

// What a statistic measures, as its name or label tells.
enum class StatisticRole { None, FoldChange, AdjustedPValue, PValue, AverageExpression };

// The role that `name` or `label` names by the usual patterns (logFC, FoldChange, adj_P_Val,
// FDR, PValue, AveExpr ...); adjusted p-values are told before plain ones.
StatisticRole roleOf(const QString& name, const QString& label = {});

// The axes a kind starts with: volcano x the fold change and y -log10 of the adjusted (else
// plain) p-value; MA x the average expression and y the fold change, statistics before the
// other columns. A role no column has leaves its axis's column empty, never guessed.
std::pair<PlotAxis, PlotAxis> defaultAxes(PlotKind kind, const QStringList& numericColumns,
                                          const QList<StatisticLabel>& statistics);

// What a figure of `kind` says when its x (or y) axis has no column: which role is missing and
// where to choose one.
QString missingAxisNote(PlotKind kind, bool x);

// An axis title: the statistic's label (its column name when it has none), inside "-log10(...)"
// when transformed.
QString axisTitle(const PlotAxis& axis, const QList<StatisticLabel>& statistics);

// The statistic label of a column, matched without regard to letter case; empty when none.
QString statisticLabelOf(const QString& column, const QList<StatisticLabel>& statistics);

// "volcano" or "ma", as the command line names the kinds; and back (nullopt-like false).
QString kindName(PlotKind kind);
bool kindFromName(const QString& name, PlotKind* kind);

}  // namespace kestrix
