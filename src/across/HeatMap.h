#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

#include "across/AcrossTables.h"

class QImage;
class QPainter;

namespace kestrix {

// The colour of a value on a diverging scale centred on zero: blue below, red above, near white
// at zero, full at +-limit and beyond.
QColor heatColour(double value, double limit);

// Where the parts of a heat map of a wide form go, in points from its top left corner.
class HeatMapLayout {
public:
    explicit HeatMapLayout(const WideForm& wide);

    QSizeF size() const { return size_; }
    // The scale's limit: the largest absolute value (1 when there is none).
    double limit() const { return limit_; }
    QRectF cellRect(qsizetype row, qsizetype column) const;
    // The cell under `point`: its row and column; nullopt outside the cells.
    std::optional<std::pair<qsizetype, qsizetype>> cellAt(const QPointF& point) const;
    QFont labelFont() const;
    QFont titleFont() const;

    static constexpr double kCellWidth = 22;
    static constexpr double kCellHeight = 14;

private:
    friend void paintHeatMap(QPainter& painter, const WideForm& wide, const HeatMapLayout& layout);
    const WideForm* wide_;
    double limit_ = 1;
    QRectF cells_;
    double rowLabelWidth_ = 0;
    double columnLabelHeight_ = 0;
    double titleHeight_ = 0;
    QRectF legend_;
    QSizeF size_;
};

// Draws the heat map: the title, project names above their columns, identifiers left of their
// rows, a cell a value coloured by heatColour, a Null cell left empty and hatched, the legend.
void paintHeatMap(QPainter& painter, const WideForm& wide, const HeatMapLayout& layout);

// Makes `image` a device of 72 dots per inch, where the heat map's points are units.
void setPointResolution(QImage& image);

// Writes the heat map to `fileName` as PNG (at `dpi`, or less where the image would exceed 64
// million pixels), SVG or PDF by the ending of its name and
// the rule of WriteTarget; none of `protectedFiles` is ever written. False with `error` saying
// why.
bool writeHeatMap(const WideForm& wide, const QString& fileName, int dpi,
                  const QStringList& protectedFiles, QString* error,
                  const std::atomic<bool>* cancel = nullptr);

}  // namespace kestrix
