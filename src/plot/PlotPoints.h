#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "plot/PlotAxes.h"
#include "query/Criterion.h"

namespace kestrix {

// The number a cell's text holds; NaN for Null, empty or non-numeric text. Reads the value
// texts of the db layer ("0.05", "-2.5", "1E-05", "18.5") with blanks around and a leading
// plus, as shown text and criteria may have them. A table's cell is read from its stored value
// instead, by CellNumber::of.
double cellNumber(std::string_view text);
double cellNumber(QStringView text);

// The value an axis draws for a cell's number: the number itself, or -log10 of it. Under -log10
// a 0 gives +infinity (drawn at the top or right edge) and a negative number NaN (left out).
double axisValue(double number, bool negLog10);

// The points of a figure: one per row whose x and y can be drawn, in row order.
struct PlotPoints {
    std::vector<double> x;  // drawn values; +infinity stands at the far edge
    std::vector<double> y;
    std::vector<int> row;        // the row of the table each point stands for
    qsizetype rows = 0;          // rows looked at
    qsizetype nullValues = 0;    // rows left out for a Null (or non-numeric) x or y
    qsizetype negativeLogs = 0;  // rows left out for a negative value under -log10
    qsizetype zeroLogs = 0;      // points with a 0 under -log10, drawn at the edge

    qsizetype size() const { return qsizetype(row.size()); }
};

// Maps the numbers of two columns (NaN for Null) to points.
PlotPoints buildPoints(std::span<const double> x, std::span<const double> y, const PlotAxis& xAxis,
                       const PlotAxis& yAxis);

// What a figure says under itself about the rows it could not draw as they are; empty when all
// were drawn.
QStringList pointNotes(const PlotPoints& points, const PlotAxis& xAxis, const PlotAxis& yAxis);

// A dashed line across the figure at the cut-off of one criterion.
struct ThresholdLine {
    bool vertical = false;  // at an x value (a criterion on the x column); else at a y value
    double value = 0;       // in drawn units (-log10 already taken where the axis takes it)
    QString criterion;      // the criterion it comes from, as criterionText writes it

    friend bool operator==(const ThresholdLine&, const ThresholdLine&) = default;
};

// The lines at the cut-offs of the criteria on the plotted columns: one per criterion, two
// (at +c and -c) for an ABS criterion with a cut-off other than 0. A line is drawn for a cut-off
// the search takes as a number (isNumber), at that number; a cut-off an axis cannot draw (-log10
// of a value <= 0) gives none. Column names match without regard to letter case.
std::vector<ThresholdLine> thresholdLines(std::span<const Criterion> criteria,
                                          const PlotAxis& xAxis, const PlotAxis& yAxis);

// The `count` most extreme points, most extreme first: on a volcano the farthest from (0, 0)
// with each axis scaled by its largest magnitude; on an MA plot the largest |y|.
std::vector<int> mostExtreme(const PlotPoints& points, PlotKind kind, int count);

// The `count` points of the largest y, largest first (+infinity before every number), the
// earlier point on a tie.
std::vector<int> highestY(const PlotPoints& points, int count);

// Sorted row numbers as runs [first, last], so a selection of many rows is a few ranges.
std::vector<std::pair<int, int>> rowRuns(std::vector<int> rows);

}  // namespace kestrix
