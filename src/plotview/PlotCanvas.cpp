/*
 * Shows a figure in a widget and turns mouse gestures into point indexes. A new figure or size
 * rebuilds the layout, the point image and the pixel bins; painting joins them with the selection
 * rings in one frame image, and later paints copy from it until the rings, the size or the pixel
 * ratio change. The mouse handlers look points up in the bins and report them by signal. They
 * leave the highlighting alone: whoever receives the signal sets it.
 */
#include "plotview/PlotCanvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>
#include <cmath>
#include <thread>

#include "plot/OnThreads.h"

namespace kestrix {

namespace {

constexpr int kCell = 8;
// Must not exceed kCell: a hover looks only at the pointer's cell and its neighbours, which hold
// every point within 6 pixels when cells are 8 wide.
constexpr int kHoverReach = 6;
// Horizontal and vertical pixels added: a move of (1, 1) makes 2 and is still a click, (2, 1)
// makes 3 and is a drag.
constexpr int kDragStart = 3;
// Threads that place the points on a new layout at most, and the points each takes at least.
constexpr std::size_t kMaxThreads = 8;
constexpr std::size_t kPointsPerThread = 65536;

}  // namespace

PlotCanvas::PlotCanvas(QWidget* parent)
    : QWidget(parent), band_(new QRubberBand(QRubberBand::Rectangle, this)) {
    // Without tracking, moves arrive only while a button is down, and nothing would be hovered.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 180);
}

void PlotCanvas::setFigure(std::shared_ptr<const FigureContent> figure) {
    figure_ = std::move(figure);
    // The old indexes count the previous figure's points.
    highlighted_.clear();
    relayout();
    update();
}

void PlotCanvas::setHighlighted(std::vector<int> points) {
    highlighted_ = std::move(points);
    ringsStale_ = true;
    update();
}

// Drops all that depends on the figure and the size before making it again, so without a figure
// the canvas paints white and finds no points.
void PlotCanvas::relayout() {
    layout_.reset();
    points_ = QImage();
    rings_ = QImage();
    frame_ = QImage();
    ringsStale_ = true;
    bins_ = PointBins();
    if (!figure_) {
        return;
    }
    // Pixels in 1/72 inch: 96 / 72 = 1.33 at 96 dpi.
    const double unit = logicalDpiX() / 72.0;
    layout_.emplace(*figure_, QRectF(rect()), unit);
    points_ = pointLayer(*figure_, *layout_, 1.0);
    const auto n = std::size_t(figure_->points.size());
    std::vector<float> px(n);
    std::vector<float> py(n);
    const std::size_t threads = std::clamp<std::size_t>(
        n / kPointsPerThread, 1,
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), kMaxThreads));
    const FigureLayout& layout = *layout_;
    const PlotPoints& points = figure_->points;
    onThreads(threads, [&](std::size_t k) {
        // Neighbouring slices share their bound, so each index is written by one thread and needs
        // no lock: 10 points on 3 threads split at 0, 3, 6 and 10.
        for (std::size_t i = n * k / threads; i < n * (k + 1) / threads; ++i) {
            px[i] = float(layout.mapX(points.x[i]));
            py[i] = float(layout.mapY(points.y[i]));
        }
    });
    bins_ = PointBins(std::move(px), std::move(py), size(), kCell);
}

std::vector<int> PlotCanvas::pointsIn(const QRect& rect) const {
    return bins_.pointsIn(QRectF(rect).normalized());
}

int PlotCanvas::pointAt(const QPoint& pos) const {
    return bins_.pointAt(pos, kHoverReach);
}

// An index out of range gives (0, 0).
QPointF PlotCanvas::positionOf(int point) const {
    if (point < 0 || std::size_t(point) >= bins_.size()) {
        return {};
    }
    return QPointF(bins_.x(std::size_t(point)), bins_.y(std::size_t(point)));
}

void PlotCanvas::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    if (ringsStale_ || frame_.isNull() || frame_.devicePixelRatio() != ratio ||
        frame_.size() != size() * ratio) {
        // A new pixel ratio alone redraws the frame but reuses the rings.
        if (ringsStale_ && layout_) {
            rings_ =
                highlighted_.empty() ? QImage() : ringLayer(*figure_, *layout_, 1.0, highlighted_);
        }
        ringsStale_ = false;
        // The whole figure once, kept: a rubber band moving over it, or a tooltip, repaints
        // only what it uncovers, from this image.
        frame_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        frame_.setDevicePixelRatio(ratio);
        frame_.fill(Qt::white);
        if (layout_) {
            QPainter figurePainter(&frame_);
            renderFigure(figurePainter, *layout_, *figure_, PointDrawing::Raster, 1.0, &points_,
                         rings_.isNull() ? nullptr : &rings_);
        }
    }
    QPainter painter(this);
    const QRect exposed = event->rect();
    // The target counts widget pixels, the source image pixels: at ratio 2, x 10 and width 20 are
    // read from x 20 and width 40.
    painter.drawImage(exposed, frame_,
                      QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
}

void PlotCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void PlotCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    origin_ = event->position().toPoint();
    // Shift counts as it was at the press; letting go during the drag still adds.
    adding_ = event->modifiers().testFlag(Qt::ShiftModifier);
    dragging_ = true;
    band_->setGeometry(QRect(origin_, QSize()));
    band_->show();
}

void PlotCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragging_) {
        band_->setGeometry(QRect(origin_, pos).normalized());
        return;
    }
    emit pointHovered(pointAt(pos), event->globalPosition().toPoint());
}

void PlotCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    band_->hide();
    const QPoint pos = event->position().toPoint();
    std::vector<int> chosen;
    if ((pos - origin_).manhattanLength() < kDragStart) {
        // A click picks the point under the pointer, or clears the selection.
        if (const int point = pointAt(pos); point >= 0) {
            chosen.push_back(point);
        }
    } else {
        // The box may run up or left from the origin; pointsIn() puts it right.
        chosen = pointsIn(QRect(origin_, pos));
    }
    // Sent when empty too, which is how a click on bare ground clears the selection.
    emit bandSelected(chosen, adding_);
}

}  // namespace kestrix
