#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "format/JetType.h"
#include "plot/PlotAxes.h"
#include "plot/PlotClasses.h"
#include "query/Criterion.h"

namespace kestrix {

struct SearchState;

// What a figure of one search needs from its project besides the rows.
struct PlotContext {
    QList<StatisticLabel> statistics;  // the Statistic table, in table order
    QStringList sequenceColumns;       // Field2 of Sequence Identity: the identifier columns
    QStringList numericColumns;        // the numeric columns of the rows
    QList<Criterion> criteria;         // the criteria of a filtered search
    PlotClasses classes;               // the checked classes of a filtered search
    ClassMembership membership;        // their flags by row ID
};

// The columns of `names` whose Jet type holds numbers (CellNumber::holdsNumbers).
QStringList numericColumns(const QStringList& names, const std::vector<JetType>& types);

// Reads the context of `state`'s search on the database of `connect`: the lookups, the flags
// of the checked classes in Class-Indicator, and the numeric columns of Results. Every failure
// raises DbError.
PlotContext loadPlotContext(const QString& connect, const SearchState& state);

}  // namespace kestrix
