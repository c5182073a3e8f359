/*
 * Draws a wide form as a heat map and writes it to a PNG, SVG or PDF file. HeatMapLayout first
 * measures the labels and fixes the place of each part; paintHeatMap draws to those places, and
 * writeHeatMap runs both on the device that the file's ending selects. Measuring and drawing share
 * one unit, the point at 72 dots per inch, so the formats share one layout and only the painter's
 * scale differs. The layout keeps a pointer to the wide form, which has to outlive it and keep its
 * size.
 */
#include "across/HeatMap.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "db/WriteTarget.h"

namespace kestrix {

// QImage stores its resolution per metre: 72 / 0.0254 is 2834.6, rounded to 2835. Fonts sized in
// points then take one pixel to the point.
void setPointResolution(QImage& image) {
    const int dotsPerMeter = int(std::lround(72 / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
}

namespace {

// These lengths are in points. kMaxLabel caps both the width kept for identifiers and the height
// kept for the upright project names.
constexpr double kMargin = 12;
constexpr double kGap = 6;
constexpr double kLegendBar = 12;
constexpr double kLegendHeight = 140;
constexpr double kMaxLabel = 220;
constexpr double kPointsPerInch = 72;
constexpr double kMaxPixels = 64e6;

const QColor kLow(33, 102, 172);
const QColor kMiddle(247, 247, 247);
const QColor kHigh(178, 24, 43);

// Linear in each channel: t = 0 gives a and t = 1 gives b. heatColour keeps t within that range.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QFont fontOf(double points, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Text measured as it is drawn on a device where a point is a unit.
const QPaintDevice* pointDevice() {
    // Built once and shared, since only its resolution matters. Metrics taken without a device
    // would follow the screen's resolution and could disagree with the drawing.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        setPointResolution(image);
        return image;
    }();
    return &device;
}

QString titleOf(const WideForm& wide) {
    return QStringLiteral("%1 of %2 across %3 projects")
        .arg(wide.statistic, wide.column)
        .arg(wide.columnCount());
}

// Three significant digits keep the legend narrow: 12.3456 reads 12.3 and 123456 reads 1.23e+05.
QString tickText(double value) {
    return QString::number(value, 'g', 3);
}

}  // namespace

// The sign picks the side of the scale, the size how far to go from the middle colour. With limit
// 6, the value -3 gives t = -0.5, halfway from kMiddle to kLow, and 9 is clamped to 1 and gets the
// full kHigh. A limit of zero or less gives the middle colour and avoids the division.
QColor heatColour(double value, double limit) {
    const double t = limit > 0 ? std::clamp(value / limit, -1.0, 1.0) : 0.0;
    return t < 0 ? mix(kMiddle, kLow, -t) : mix(kMiddle, kHigh, t);
}

// The steps build on each other: label sizes first, then the cells placed after them, the legend
// beside the cells, and the total size last.
HeatMapLayout::HeatMapLayout(const WideForm& wide) : wide_(&wide) {
    double largest = 0;
    for (const std::optional<double>& v : wide.values) {
        if (v) {
            largest = std::max(largest, std::fabs(*v));
        }
    }
    // With no values, or only zeros, 1 keeps the three legend ticks distinct.
    limit_ = largest > 0 ? largest : 1;
    const QFontMetricsF labels(labelFont(), pointDevice());
    for (const QString& id : wide.identifiers) {
        rowLabelWidth_ = std::max(rowLabelWidth_, labels.horizontalAdvance(id));
    }
    for (const QString& project : wide.projects) {
        columnLabelHeight_ = std::max(columnLabelHeight_, labels.horizontalAdvance(project));
    }
    // paintHeatMap elides at the same kMaxLabel, so a capped label still fits its space. Project
    // names are drawn upright, which is why their text width serves as a height.
    rowLabelWidth_ = std::min(rowLabelWidth_, kMaxLabel) + kGap;
    columnLabelHeight_ = std::min(columnLabelHeight_, kMaxLabel) + kGap;
    titleHeight_ = QFontMetricsF(titleFont(), pointDevice()).height() + kGap;
    cells_ = QRectF(kMargin + rowLabelWidth_, kMargin + titleHeight_ + columnLabelHeight_,
                    double(wide.columnCount()) * kCellWidth, double(wide.rowCount()) * kCellHeight);
    const double legendTextWidth = std::max({labels.horizontalAdvance(tickText(-limit_)),
                                             labels.horizontalAdvance(wide.statistic),
                                             labels.horizontalAdvance(QStringLiteral("Null"))});
    // The first 140 points hold the statistic's name and the colour bar. The three cell heights
    // below, 42 points, leave room for the Null swatch, which needs a gap of 12 and its own 14.
    legend_ = QRectF(cells_.right() + 3 * kGap, cells_.top(), kLegendBar + kGap + legendTextWidth,
                     kLegendHeight + 3 * kCellHeight);
    const double titleWidth =
        QFontMetricsF(titleFont(), pointDevice()).horizontalAdvance(titleOf(wide));
    // A long title can be wider than the map, and a map of few rows is shorter than its legend, so
    // each direction takes the larger extent.
    size_ = QSizeF(std::max(legend_.right(), kMargin + titleWidth) + kMargin,
                   std::max(cells_.bottom(), legend_.bottom()) + kMargin);
}

QFont HeatMapLayout::labelFont() const {
    return fontOf(8, false);
}

QFont HeatMapLayout::titleFont() const {
    return fontOf(10, true);
}

// The indexes are not checked. Row 2, column 1 starts 28 points below and 22 to the right of the
// corner of the cells.
QRectF HeatMapLayout::cellRect(qsizetype row, qsizetype column) const {
    return QRectF(cells_.left() + double(column) * kCellWidth,
                  cells_.top() + double(row) * kCellHeight, kCellWidth, kCellHeight);
}

// The inverse of cellRect: a point 30 to the right and 30 below the corner gives column 30 / 22,
// cut to 1, and row 30 / 14, cut to 2.
std::optional<std::pair<qsizetype, qsizetype>> HeatMapLayout::cellAt(const QPointF& point) const {
    if (!cells_.contains(point)) {
        return std::nullopt;
    }
    const auto column = qsizetype((point.x() - cells_.left()) / kCellWidth);
    const auto row = qsizetype((point.y() - cells_.top()) / kCellHeight);
    // QRectF::contains accepts the right and bottom edges, where the division yields columnCount
    // or rowCount. This test turns those points away.
    if (row < 0 || row >= wide_->rowCount() || column < 0 || column >= wide_->columnCount()) {
        return std::nullopt;
    }
    return std::make_pair(row, column);
}

// The layout must come from this same wide form, since cell places, colour limit and legend width
// are taken from it. One painter unit must be one point; the caller's painter state is restored at
// the end.
void paintHeatMap(QPainter& painter, const WideForm& wide, const HeatMapLayout& layout) {
    painter.save();
    // Without antialiasing, neighbouring cells meet without blended seams; text keeps its
    // smoothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);
    painter.setFont(layout.titleFont());
    painter.drawText(
        QPointF(kMargin, kMargin + QFontMetricsF(layout.titleFont(), pointDevice()).ascent()),
        titleOf(wide));

    painter.setFont(layout.labelFont());
    const QFontMetricsF labels(layout.labelFont(), pointDevice());
    const double maxLabel = kMaxLabel;
    for (qsizetype r = 0; r < wide.rowCount(); ++r) {
        const QRectF cell = layout.cellRect(r, 0);
        const QString text = labels.elidedText(wide.identifiers.at(r), Qt::ElideRight, maxLabel);
        // rowLabelWidth_ includes kGap, taken off here so that right-aligned labels stop short of
        // the cells.
        painter.drawText(QRectF(kMargin, cell.top(), layout.rowLabelWidth_ - kGap, cell.height()),
                         Qt::AlignRight | Qt::AlignVCenter, text);
    }
    for (qsizetype c = 0; c < wide.columnCount(); ++c) {
        const QRectF cell = layout.cellRect(0, c);
        const QString text = labels.elidedText(wide.projects.at(c), Qt::ElideRight, maxLabel);
        // Moving the origin before turning lets the text start at (0, 0). The inner save and
        // restore keep one column's turn from carrying over to the next.
        painter.save();
        // Written upwards, ending just above the column.
        painter.translate(cell.center().x() + labels.ascent() / 2 - labels.descent(),
                          cell.top() - kGap);
        painter.rotate(-90);
        painter.drawText(QPointF(0, 0), text);
        painter.restore();
    }

    const QBrush hatch(QColor(170, 170, 170), Qt::BDiagPattern);
    for (qsizetype r = 0; r < wide.rowCount(); ++r) {
        for (qsizetype c = 0; c < wide.columnCount(); ++c) {
            const QRectF cell = layout.cellRect(r, c);
            const std::optional<double>& v = wide.values[size_t(wide.at(r, c))];
            if (v) {
                painter.fillRect(cell, heatColour(*v, layout.limit()));
            } else {
                // The pattern brush paints only its lines, so the white has to go below it first.
                painter.fillRect(cell, Qt::white);
                painter.fillRect(cell, hatch);
            }
        }
    }
    // Drawn after the fills, which would otherwise cover the lines. Only columns are parted,
    // starting at 1 because the frame marks the outer edge.
    painter.setPen(QPen(QColor(255, 255, 255), 0.5));
    for (qsizetype c = 1; c < wide.columnCount(); ++c) {
        const double x = layout.cellRect(0, c).left();
        painter.drawLine(QPointF(x, layout.cells_.top()), QPointF(x, layout.cells_.bottom()));
    }
    painter.setPen(QPen(QColor(120, 120, 120), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(layout.cells_);

    // The legend: the scale from +limit at the top to -limit, then the Null swatch.
    const QRectF bar(layout.legend_.left(), layout.legend_.top() + labels.height() + kGap,
                     kLegendBar, kLegendHeight - labels.height() - kGap);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(layout.legend_.left(), layout.legend_.top() + labels.ascent()),
                     wide.statistic);
    // The stops use the same three colours as heatColour, so a cell can be read off the bar.
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, kHigh);
    gradient.setColorAt(0.5, kMiddle);
    gradient.setColorAt(1, kLow);
    painter.fillRect(bar, gradient);
    painter.setPen(QPen(QColor(120, 120, 120), 0.5));
    painter.drawRect(bar);
    painter.setPen(Qt::black);
    const double ticks[] = {layout.limit(), 0, -layout.limit()};
    for (int i = 0; i < 3; ++i) {
        // Dividing by 2.0 puts the ticks at the top, middle and bottom of the bar, in line with
        // the gradient stops 0, 0.5 and 1.
        const double y = bar.top() + bar.height() * i / 2.0;
        painter.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 3, y));
        painter.drawText(
            QPointF(bar.right() + kGap, y + labels.ascent() / 2 - labels.descent() / 2),
            tickText(ticks[i]));
    }
    const QRectF nullSwatch(bar.left(), bar.bottom() + 2 * kGap, kLegendBar,
                            HeatMapLayout::kCellHeight);
    painter.fillRect(nullSwatch, Qt::white);
    painter.fillRect(nullSwatch, hatch);
    painter.setPen(QPen(QColor(120, 120, 120), 0.5));
    painter.drawRect(nullSwatch);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(nullSwatch.right() + kGap, nullSwatch.top(), layout.legend_.width(),
                            nullSwatch.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Null"));
    painter.restore();
}

// Each failure writes to `error`, which must not be null; `cancel` may be. The figure goes to the
// descriptor of a WriteTarget, and the commit comes only after drawing and flushing have
// succeeded.
bool writeHeatMap(const WideForm& wide, const QString& fileName, int dpi,
                  const QStringList& protectedFiles, QString* error,
                  const std::atomic<bool>* cancel) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Tested before the target is begun, so a wrong ending touches no file.
    if (suffix != u"png" && suffix != u"svg" && suffix != u"pdf") {
        *error = QStringLiteral(
                     "\"%1\" names no figure format: end the name with .png, .svg or "
                     ".pdf.")
                     .arg(fileName);
        return false;
    }
    const auto cannotWrite = [&](const QString& reason) {
        *error = QStringLiteral("\"%1\" could not be written: %2").arg(fileName, reason);
        return false;
    };
    WriteTarget target(fileName);
    switch (target.begin(protectedFiles, {.intoSpecial = true}, cancel)) {
        case WriteTarget::Step::Done:
            break;
        case WriteTarget::Step::Protected:
            *error = QStringLiteral(
                         "\"%1\" is a database read; the figure is never written over "
                         "it.")
                         .arg(fileName);
            return false;
        case WriteTarget::Step::Folder:
            return cannotWrite(QStringLiteral("Filename refers to a directory"));
        case WriteTarget::Step::ReadOnly:
            return cannotWrite(QStringLiteral("Existing file %1 is not writable").arg(fileName));
        case WriteTarget::Step::Cancelled:
            *error = QStringLiteral("The figure export was cancelled.");
            return false;
        default:
            // ENXIO is what POSIX gives when a FIFO is opened for writing without blocking and has
            // no reader.
            return cannotWrite(target.error() == ENXIO ? QStringLiteral("no program reads from it")
                                                       : target.errorText());
    }
    QFile file;
    // DontCloseHandle leaves the descriptor to `target`, so that file.close() below does not close
    // it before the commit.
    if (!file.open(target.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        return cannotWrite(file.errorString());
    }
    const HeatMapLayout layout(wide);
    const QSizeF points = layout.size();
    bool drawn = false;
    // The painter lives only inside this call, so it has ended before the image is saved or the
    // file flushed. For SVG and PDF, ending it also completes the output.
    const auto paintOn = [&](QPaintDevice* device, double scale) {
        QPainter painter;
        if (!painter.begin(device)) {
            return false;
        }
        painter.scale(scale, scale);
        paintHeatMap(painter, wide, layout);
        return painter.end();
    };
    if (suffix == u"png") {
        // A map of hundreds of identifiers and projects at a paper's resolution would take
        // gigabytes: the resolution gives way so that the image stays within kMaxPixels.
        const double asked = dpi / kPointsPerInch;
        // Pixels grow with the square of the scale, hence the root. A figure of 2000 by 1000
        // points asked for at 600 dpi wants 8.33 pixels a point, but the root of 64e6 / 2e6 is
        // 5.66, so it is drawn at about 407 dpi.
        const double fits = std::sqrt(kMaxPixels / (points.width() * points.height()));
        const double pixelsPerPoint = std::min(asked, fits);
        dpi = int(std::lround(pixelsPerPoint * kPointsPerInch));
        QImage image(QSize(int(std::ceil(points.width() * pixelsPerPoint)),
                           int(std::ceil(points.height() * pixelsPerPoint))),
                     QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            return cannotWrite(QStringLiteral("the image is too large; choose a lower resolution"));
        }
        image.fill(Qt::white);
        // Drawn at 72 dots per inch, where a point is a unit, and scaled; then marked at `dpi`.
        setPointResolution(image);
        drawn = paintOn(&image, pixelsPerPoint);
        // Set only after painting: a higher resolution during drawing would enlarge the
        // point-sized fonts a second time, on top of the painter's scale.
        const int dotsPerMeter = int(std::lround(dpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        drawn = drawn && image.save(&file, "PNG");
    } else if (suffix == u"svg") {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setResolution(int(kPointsPerInch));
        // The size is rounded to whole units, while the view box keeps the exact one that the
        // layout uses.
        svg.setSize(points.toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), points));
        svg.setTitle(titleOf(wide));
        svg.setDescription(QStringLiteral("Kestrix heat map"));
        drawn = paintOn(&svg, 1.0);
    } else {
        QPdfWriter pdf(&file);
        // At 72 dots per inch, on a page as large as the figure and without margins, layout
        // coordinates apply directly and the scale stays 1.
        pdf.setResolution(int(kPointsPerInch));
        pdf.setPageSize(QPageSize(points, QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(titleOf(wide));
        pdf.setCreator(QStringLiteral("Kestrix"));
        drawn = paintOn(&pdf, 1.0);
    }
    if (!drawn) {
        *error = QStringLiteral("The figure could not be written to \"%1\".").arg(fileName);
        return false;
    }
    // QFile buffers its writes, so a failure such as a full disk may show up only here, still
    // ahead of the commit.
    if (!file.flush()) {
        return cannotWrite(file.errorString());
    }
    file.close();
    // A cancel raised while drawing takes effect here, the last point before the commit, unless
    // the target reports intoSpecial().
    if (cancel != nullptr && cancel->load() && !target.intoSpecial()) {
        *error = QStringLiteral("The figure export was cancelled.");
        return false;
    }
    if (target.commit() != WriteTarget::Step::Done) {
        return cannotWrite(target.errorText());
    }
    return true;
}

}  // namespace kestrix
