#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <span>
#include <vector>

#include "plot/FigureContent.h"

class QPainter;

namespace kestrix {

// Where the parts of a figure go inside an area, in the painter's logical units, and how data
// values map onto the plot rectangle. `unit` is the length of one typographic point.
class FigureLayout {
public:
    FigureLayout(const FigureContent& figure, const QRectF& area, double unit);

    const QRectF& plotRect() const { return plot_; }
    // The plot rectangle with room for a point's radius around it: where the points go.
    QRectF layerRect() const;
    // A point's radius and opacity, by how many points there are.
    double pointRadius() const { return radius_; }
    double pointOpacity() const { return opacity_; }
    double unit() const { return unit_; }
    // +infinity maps to the right or top edge, -infinity to the left or bottom one.
    double mapX(double x) const;
    double mapY(double y) const;

    QFont tickFont() const { return font(8); }
    QFont titleFont() const { return font(9); }
    QFont noteFont() const { return font(7); }

    std::vector<double> xTicks;
    std::vector<double> yTicks;
    QRectF legendRect;

private:
    QFont font(double points) const;

    QRectF area_;
    QRectF plot_;
    double unit_;
    double radius_;
    double opacity_;
    AxisRange x_;
    AxisRange y_;
};

// The points as pixels over the layout's layerRect(), `pixelsPerUnit` pixels to a layout unit:
// each point a soft disc blended over the ones before it, in row order.
QImage pointLayer(const FigureContent& figure, const FigureLayout& layout, double pixelsPerUnit);

// A ring around each of `points` (indexes into the figure's points), for a selection; the same
// place and size as pointLayer.
QImage ringLayer(const FigureContent& figure, const FigureLayout& layout, double pixelsPerUnit,
                 std::span<const int> points);

// Where the labels of the figure's points go, in its order: beside their points, never over
// one another where there is room, and inside the plot rectangle clear of its frame.
std::vector<QRectF> labelRects(const FigureContent& figure, const FigureLayout& layout);

// How the points are put down.
enum class PointDrawing {
    Raster,  // one image of the points (the screen, PNG, and vector files with many points)
    Vector,  // one circle each (vector files with few points)
};

// The points a vector file draws as circles at most; more go in as one image.
inline constexpr qsizetype kVectorPointLimit = 20000;

// Draws the whole figure into `area` of `painter`: frame, ticks, axis titles, threshold lines,
// points, labels, legend and notes. `points` (a pointLayer for the plot rectangle) and `rings`
// are drawn when given; otherwise Raster draws a layer at `rasterPixelsPerUnit`.
void renderFigure(QPainter& painter, const FigureLayout& layout, const FigureContent& figure,
                  PointDrawing drawing, double rasterPixelsPerUnit = 1,
                  const QImage* points = nullptr, const QImage* rings = nullptr);

}  // namespace kestrix
