#include "plot/FigureExport.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cmath>

#include "plot/FigureRenderer.h"

namespace kestrix {

namespace {

constexpr double kPointsPerInch = 72;
// Layout units to a point: the fonts are laid out at four times their size, where their measured
// widths match what is drawn.
constexpr double kUnitsPerPoint = 4;
constexpr double kMmPerInch = 25.4;
// The resolution of the one image a vector file holds when it has too many points for circles.
constexpr double kRasterDpi = 300;

QRectF areaInPoints() {
    return QRectF(0, 0, kFigureWidthMm / kMmPerInch * kPointsPerInch,
                  kFigureHeightMm / kMmPerInch * kPointsPerInch);
}

QRectF areaInUnits() {
    const QRectF points = areaInPoints();
    return QRectF(0, 0, points.width() * kUnitsPerPoint, points.height() * kUnitsPerPoint);
}

PointDrawing vectorDrawing(const FigureContent& figure) {
    return figure.points.size() <= kVectorPointLimit ? PointDrawing::Vector : PointDrawing::Raster;
}

bool sameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Draws the figure in layout units, `scale` device units to a layout unit; a raster point layer
// gets `rasterPixelsPerPoint`.
bool paint(QPaintDevice* device, const FigureContent& figure, double scale, PointDrawing drawing,
           double rasterPixelsPerPoint, const QString& fileName, QString* error) {
    QPainter painter;
    if (!painter.begin(device)) {
        *error = QStringLiteral("The figure could not be drawn for \"%1\".").arg(fileName);
        return false;
    }
    painter.scale(scale, scale);
    const FigureLayout layout(figure, areaInUnits(), kUnitsPerPoint);
    renderFigure(painter, layout, figure, drawing, rasterPixelsPerPoint / kUnitsPerPoint);
    return painter.end();
}

}  // namespace

FigureFormat figureFormatOf(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"png") {
        return FigureFormat::Png;
    }
    if (suffix == u"svg") {
        return FigureFormat::Svg;
    }
    if (suffix == u"pdf") {
        return FigureFormat::Pdf;
    }
    return FigureFormat::Unknown;
}

QSize figurePixels(int dpi) {
    return QSize(int(std::lround(kFigureWidthMm / kMmPerInch * dpi)),
                 int(std::lround(kFigureHeightMm / kMmPerInch * dpi)));
}

bool writeFigure(const FigureContent& figure, const QString& fileName, int dpi,
                 const QString& protectedFile, QString* error) {
    const FigureFormat format = figureFormatOf(fileName);
    if (format == FigureFormat::Unknown) {
        *error = QStringLiteral(
                     "\"%1\" names no figure format: end the name with .png, .svg or "
                     ".pdf.")
                     .arg(fileName);
        return false;
    }
    if (sameFile(fileName, protectedFile)) {
        *error = QStringLiteral("\"%1\" is the database; the figure is never written over it.")
                     .arg(fileName);
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error =
            QStringLiteral("\"%1\" could not be written: %2").arg(fileName, file.errorString());
        return false;
    }
    const QRectF points = areaInPoints();
    bool drawn = false;
    if (format == FigureFormat::Png) {
        QImage image(figurePixels(dpi), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const int dotsPerMeter = int(std::lround(dpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        const double pixelsPerPoint = double(image.width()) / points.width();
        drawn = paint(&image, figure, pixelsPerPoint / kUnitsPerPoint, PointDrawing::Raster,
                      pixelsPerPoint, fileName, error);
        drawn = drawn && image.save(&file, "PNG");
    } else if (format == FigureFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setResolution(int(kPointsPerInch * kUnitsPerPoint));
        svg.setSize(areaInUnits().size().toSize());
        svg.setViewBox(areaInUnits());
        svg.setTitle(figure.xTitle + QStringLiteral(" / ") + figure.yTitle);
        svg.setDescription(QStringLiteral("Kestrix %1 plot").arg(kindName(figure.options.kind)));
        drawn = paint(&svg, figure, 1.0, vectorDrawing(figure), kRasterDpi / kPointsPerInch,
                      fileName, error);
    } else {
        QPdfWriter pdf(&file);
        pdf.setResolution(int(kPointsPerInch * kUnitsPerPoint));
        pdf.setPageSize(QPageSize(QSizeF(kFigureWidthMm, kFigureHeightMm), QPageSize::Millimeter));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(figure.xTitle + QStringLiteral(" / ") + figure.yTitle);
        pdf.setCreator(QStringLiteral("Kestrix"));
        drawn = paint(&pdf, figure, 1.0, vectorDrawing(figure), kRasterDpi / kPointsPerInch,
                      fileName, error);
    }
    if (!drawn) {
        if (error->isEmpty()) {
            *error = QStringLiteral("The figure could not be written to \"%1\".").arg(fileName);
        }
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error =
            QStringLiteral("\"%1\" could not be written: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

}  // namespace kestrix
