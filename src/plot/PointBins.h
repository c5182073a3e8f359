#pragma once

#include <QPoint>
#include <QRectF>
#include <QSize>
#include <cstddef>
#include <vector>

namespace kestrix {

// Points on the screen sorted into square cells, made once per layout, so that the points in a
// rectangle, or the one next to the pointer, come from the cells they fall in rather than from
// a look at every point.
class PointBins {
public:
    PointBins() = default;
    // Bins the points (x[i], y[i]), in pixels, into cells of `cell` pixels over an area of
    // `size`; a point off the area (or at no number) goes to the nearest cell of its edge.
    PointBins(std::vector<float> x, std::vector<float> y, QSize size, int cell);

    std::size_t size() const { return x_.size(); }
    float x(std::size_t point) const { return x_[point]; }
    float y(std::size_t point) const { return y_[point]; }

    // The points whose centres lie in `rect`, its edges included, in ascending order.
    std::vector<int> pointsIn(const QRectF& rect) const;
    // The point whose centre is nearest `pos` within `reach` pixels (reach at most a cell); of
    // two as near, the one drawn later, over the other. -1 when there is none.
    int pointAt(QPoint pos, int reach) const;

private:
    int columnOf(double x) const;
    int rowOf(double y) const;

    std::vector<float> x_;
    std::vector<float> y_;
    int cell_ = 1;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<int> cellStart_;   // cell c holds cellPoints_[cellStart_[c], cellStart_[c + 1])
    std::vector<int> cellPoints_;  // the points cell by cell, each cell's in ascending order
};

}  // namespace kestrix
