#include "plotview/PlotCanvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRubberBand>
#include <cmath>

namespace kestrix {

namespace {

constexpr int kCell = 8;
constexpr int kHoverReach = 6;
constexpr int kDragStart = 3;

}  // namespace

PlotCanvas::PlotCanvas(QWidget* parent)
    : QWidget(parent), band_(new QRubberBand(QRubberBand::Rectangle, this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 180);
}

void PlotCanvas::setFigure(std::shared_ptr<const FigureContent> figure) {
    figure_ = std::move(figure);
    highlighted_.clear();
    relayout();
    update();
}

void PlotCanvas::setHighlighted(std::vector<int> points) {
    highlighted_ = std::move(points);
    ringsStale_ = true;
    update();
}

void PlotCanvas::relayout() {
    layout_.reset();
    points_ = QImage();
    rings_ = QImage();
    frame_ = QImage();
    ringsStale_ = true;
    px_.clear();
    py_.clear();
    cellStart_.clear();
    if (!figure_) {
        return;
    }
    const double unit = logicalDpiX() / 72.0;
    layout_.emplace(*figure_, QRectF(rect()), unit);
    points_ = pointLayer(*figure_, *layout_, 1.0);
    const qsizetype n = figure_->points.size();
    px_.resize(std::size_t(n));
    py_.resize(std::size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        px_[std::size_t(i)] = float(layout_->mapX(figure_->points.x[std::size_t(i)]));
        py_[std::size_t(i)] = float(layout_->mapY(figure_->points.y[std::size_t(i)]));
    }
}

void PlotCanvas::buildIndex() const {
    if (!cellStart_.empty() || px_.empty()) {
        return;
    }
    cellColumns_ = std::max(1, width() / kCell + 1);
    cellRows_ = std::max(1, height() / kCell + 1);
    const auto cellOf = [this](std::size_t i) {
        const int cx = std::clamp(int(px_[i]) / kCell, 0, cellColumns_ - 1);
        const int cy = std::clamp(int(py_[i]) / kCell, 0, cellRows_ - 1);
        return cy * cellColumns_ + cx;
    };
    // A counting sort of the points by cell.
    cellStart_.assign(std::size_t(cellColumns_ * cellRows_ + 1), 0);
    for (std::size_t i = 0; i < px_.size(); ++i) {
        ++cellStart_[std::size_t(cellOf(i)) + 1];
    }
    for (std::size_t c = 1; c < cellStart_.size(); ++c) {
        cellStart_[c] += cellStart_[c - 1];
    }
    cellPoints_.assign(px_.size(), 0);
    std::vector<int> next(cellStart_.begin(), cellStart_.end() - 1);
    for (std::size_t i = 0; i < px_.size(); ++i) {
        cellPoints_[std::size_t(next[std::size_t(cellOf(i))]++)] = int(i);
    }
}

std::vector<int> PlotCanvas::pointsIn(const QRect& rect) const {
    std::vector<int> inside;
    const QRectF r = QRectF(rect).normalized();
    for (std::size_t i = 0; i < px_.size(); ++i) {
        if (px_[i] >= r.left() && px_[i] <= r.right() && py_[i] >= r.top() &&
            py_[i] <= r.bottom()) {
            inside.push_back(int(i));
        }
    }
    return inside;
}

int PlotCanvas::pointAt(const QPoint& pos) const {
    buildIndex();
    if (cellStart_.empty()) {
        return -1;
    }
    int best = -1;
    double bestDistance = kHoverReach * kHoverReach + 0.5;
    const int cx = pos.x() / kCell;
    const int cy = pos.y() / kCell;
    for (int y = std::max(0, cy - 1); y <= std::min(cellRows_ - 1, cy + 1); ++y) {
        for (int x = std::max(0, cx - 1); x <= std::min(cellColumns_ - 1, cx + 1); ++x) {
            const auto cell = std::size_t(y * cellColumns_ + x);
            for (int k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                const auto i = std::size_t(cellPoints_[std::size_t(k)]);
                const double dx = px_[i] - pos.x();
                const double dy = py_[i] - pos.y();
                // The later point is drawn over the earlier one, so it wins a tie.
                if (dx * dx + dy * dy <= bestDistance) {
                    bestDistance = dx * dx + dy * dy;
                    best = int(i);
                }
            }
        }
    }
    return best;
}

QPointF PlotCanvas::positionOf(int point) const {
    if (point < 0 || std::size_t(point) >= px_.size()) {
        return {};
    }
    return QPointF(px_[std::size_t(point)], py_[std::size_t(point)]);
}

void PlotCanvas::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    if (ringsStale_ || frame_.isNull() || frame_.devicePixelRatio() != ratio ||
        frame_.size() != size() * ratio) {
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
        chosen = pointsIn(QRect(origin_, pos));
    }
    emit bandSelected(chosen, adding_);
}

}  // namespace kestrix
