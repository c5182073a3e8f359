#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "plot/FigureContent.h"
#include "plot/FigureRenderer.h"
#include "plot/PointBins.h"

class QRubberBand;

namespace kestrix {

// The figure on screen: draws it at the widget's size, selects points with a rubber band
// (Shift adds to the selection) and tells which point the pointer rests on.
class PlotCanvas : public QWidget {
    Q_OBJECT

public:
    explicit PlotCanvas(QWidget* parent = nullptr);

    void setFigure(std::shared_ptr<const FigureContent> figure);
    // The points drawn as selected, as indexes into the figure's points.
    void setHighlighted(std::vector<int> points);
    const std::vector<int>& highlighted() const { return highlighted_; }

    // The points whose centres lie in `rect` (widget pixels).
    std::vector<int> pointsIn(const QRect& rect) const;
    // The point nearest `pos` within a few pixels; -1 when there is none.
    int pointAt(const QPoint& pos) const;
    // Where a point is drawn, in widget pixels.
    QPointF positionOf(int point) const;

signals:
    // A rubber band was drawn around `points`; `add` when Shift was held.
    void bandSelected(const std::vector<int>& points, bool add);
    // The pointer rests on `point` (-1: on none), at `globalPos`.
    void pointHovered(int point, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();

    std::shared_ptr<const FigureContent> figure_;
    std::optional<FigureLayout> layout_;
    QImage points_;
    QImage rings_;
    QImage frame_;  // the figure as drawn, points and rings included, at the widget's size
    bool ringsStale_ = true;
    std::vector<int> highlighted_;
    // Where each point is drawn, by cell of a coarse grid over the widget: for the points in a
    // rubber band and the one under the pointer.
    PointBins bins_;
    QRubberBand* band_;
    QPoint origin_;
    bool dragging_ = false;
    bool adding_ = false;
};

}  // namespace kestrix
