/*
 * Draws a wide form once into an image and afterwards only copies that image to the screen, so
 * repainting does not draw the map again. One layout in unzoomed units serves both the drawing and
 * the search for the cell under the mouse, with kZoom converting to and from pixels. Until setWide
 * is called there is neither layout nor image, and the canvas is blank and has no cells.
 */
#include "acrossview/HeatMapCanvas.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "across/HeatMap.h"

namespace kestrix {

HeatMapCanvas::HeatMapCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picHeatMap"));
    // paintEvent fills the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Defined here because deleting the layout needs the complete HeatMapLayout, which the header only
// declares.
HeatMapCanvas::~HeatMapCanvas() = default;

void HeatMapCanvas::setWide(const WideForm& wide) {
    wide_ = wide;
    layout_ = std::make_unique<HeatMapLayout>(wide_);
    // Drawn once where a point is a unit, as the export draws it, then zoomed.
    const QSizeF size = layout_->size() * kZoom;
    // Rounded up so that the edge is not cut off: 100.5 units at zoom 1.5 are 150.75 pixels and
    // get 151.
    image_ = QImage(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))),
                    QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::white);
    setPointResolution(image_);
    QPainter painter(&image_);
    painter.scale(kZoom, kZoom);
    paintHeatMap(painter, wide_, *layout_);
    painter.end();
    setFixedSize(image_.size());
    update();
}

std::pair<qsizetype, qsizetype> HeatMapCanvas::cellAt(const QPoint& point) const {
    if (!layout_) {
        return {-1, -1};
    }
    // Pixels back to layout units: at zoom 1.5 the pixel (30, 15) is the point (20, 10).
    const auto cell = layout_->cellAt(QPointF(point) / kZoom);
    return cell ? *cell : std::pair<qsizetype, qsizetype>{-1, -1};
}

QPoint HeatMapCanvas::cellCentre(qsizetype row, qsizetype column) const {
    return layout_ ? (layout_->cellRect(row, column).center() * kZoom).toPoint() : QPoint();
}

QSize HeatMapCanvas::sizeHint() const {
    return image_.isNull() ? QSize(200, 100) : image_.size();
}

void HeatMapCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!image_.isNull()) {
        painter.drawImage(0, 0, image_);
    }
}

void HeatMapCanvas::mousePressEvent(QMouseEvent* event) {
    const auto [row, column] = cellAt(event->position().toPoint());
    // The row is -1 outside the cells, so such a click emits nothing.
    if (row >= 0 && event->button() == Qt::LeftButton) {
        emit cellClicked(row, column);
    }
}

bool HeatMapCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [row, column] = cellAt(help->pos());
        if (row < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const qsizetype cell = wide_.at(row, column);
        const QString value =
            wide_.texts.at(cell).isEmpty() ? QStringLiteral("Null") : wide_.texts.at(cell);
        QToolTip::showText(
            help->globalPos(),
            QStringLiteral("%1\n%2\n%3: %4 (%5 rows)")
                .arg(wide_.identifiers.at(row), wide_.projects.at(column), wide_.statistic, value)
                .arg(wide_.counts[size_t(cell)]),
            this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace kestrix
