/*
 * Draws a finished figure into a PNG, SVG or PDF file. The three formats share one layout in units
 * of a quarter point, and differ in the device painted on and in how many device units a layout
 * unit takes. The order of writeFigure is what protects an existing file: the target is begun, the
 * drawing goes through its descriptor, the buffered bytes are flushed, and the commit comes last,
 * so each earlier return leaves the target uncommitted.
 */
#include "plot/FigureExport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cerrno>
#include <cmath>

#include "db/WriteTarget.h"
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

// 160 mm by 120 mm comes to about 453.5 by 340.2 points, and so to about 1814.2 by 1360.6 layout
// units.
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

// Draws the figure in layout units, `scale` device units to a layout unit; a raster point layer
// gets `rasterPixelsPerPoint`.
bool paint(QPaintDevice* device, const FigureContent& figure, double scale, PointDrawing drawing,
           double rasterPixelsPerPoint, const QString& fileName, QString* error) {
    // The two failures differ: when begin fails, `error` is set here, but when end fails just
    // false comes back and writeFigure supplies the message.
    QPainter painter;
    if (!painter.begin(device)) {
        *error = QStringLiteral("The figure could not be drawn for \"%1\".").arg(fileName);
        return false;
    }
    painter.scale(scale, scale);
    const FigureLayout layout(figure, areaInUnits(), kUnitsPerPoint);
    // The layout counts in units, so the pixels per point are divided by the units in a point: 300
    // dpi is 4.17 pixels to a point and 1.04 to a unit.
    renderFigure(painter, layout, figure, drawing, rasterPixelsPerPoint / kUnitsPerPoint);
    return painter.end();
}

}  // namespace

FigureFormat figureFormatOf(const QString& fileName) {
    // Only the part after the last dot counts, in either case: "a.SVG" is an SVG, "a.pdf.gz" is
    // unknown.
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

// Each side is rounded to the nearest pixel: 300 dpi gives 1890 by 1417.
QSize figurePixels(int dpi) {
    return QSize(int(std::lround(kFigureWidthMm / kMmPerInch * dpi)),
                 int(std::lround(kFigureHeightMm / kMmPerInch * dpi)));
}

// `error` must point to a string, as it is written without a check, and should come in empty,
// since a text already in it would hide the general message for a failed drawing. `cancel` may be
// null.
bool writeFigure(const FigureContent& figure, const QString& fileName, int dpi,
                 const QString& protectedFile, QString* error, const std::atomic<bool>* cancel) {
    const FigureFormat format = figureFormatOf(fileName);
    if (format == FigureFormat::Unknown) {
        *error = QStringLiteral(
                     "\"%1\" names no figure format: end the name with .png, .svg or "
                     ".pdf.")
                     .arg(fileName);
        return false;
    }
    // This and `cancelled` return false, so that a failing step can set its message and leave in
    // one statement.
    const auto cannotWrite = [&](const QString& reason) {
        *error = QStringLiteral("\"%1\" could not be written: %2").arg(fileName, reason);
        return false;
    };
    const auto cancelled = [&] {
        *error = QStringLiteral("The figure export was cancelled.");
        return false;
    };
    WriteTarget target(fileName);
    switch (target.begin({protectedFile}, {.intoSpecial = true}, cancel)) {
        case WriteTarget::Step::Done:
            break;
        case WriteTarget::Step::Protected:
            *error = QStringLiteral("\"%1\" is the database; the figure is never written over it.")
                         .arg(fileName);
            return false;
        case WriteTarget::Step::Folder:
            return cannotWrite(QStringLiteral("Filename refers to a directory"));
        case WriteTarget::Step::ReadOnly:
            return cannotWrite(QStringLiteral("Existing file %1 is not writable").arg(fileName));
        case WriteTarget::Step::Cancelled:
            return cancelled();
        default:
            // ENXIO is what opening a FIFO for writing without waiting gives when nobody has it
            // open for reading; the system's own text for it would tell the person little.
            return cannotWrite(target.error() == ENXIO ? QStringLiteral("no program reads from it")
                                                       : target.errorText());
    }
    QFile file;
    // The descriptor belongs to `target`: with DontCloseHandle, closing `file` leaves it open for
    // the commit.
    if (!file.open(target.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        return cannotWrite(file.errorString());
    }
    const QRectF points = areaInPoints();
    bool drawn = false;
    if (format == FigureFormat::Png) {
        QImage image(figurePixels(dpi), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be filled before anything is painted.
        image.fill(Qt::white);
        // PNG stores its resolution per metre, and an inch is 0.0254 m: 300 dpi becomes 11811.
        const int dotsPerMeter = int(std::lround(dpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        // Taken from the rounded pixel width, not from the dpi, so that the layout spans the
        // image's width exactly.
        const double pixelsPerPoint = double(image.width()) / points.width();
        drawn = paint(&image, figure, pixelsPerPoint / kUnitsPerPoint, PointDrawing::Raster,
                      pixelsPerPoint, fileName, error);
        drawn = drawn && image.save(&file, "PNG");
    } else if (format == FigureFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        // 72 * 4 = 288 dots per inch makes a device unit equal to a layout unit, hence the scale
        // of 1.0 below; the PDF does the same.
        svg.setResolution(int(kPointsPerInch * kUnitsPerPoint));
        svg.setSize(areaInUnits().size().toSize());
        // The size is rounded to whole units, while the view box keeps the fractions the layout
        // was made with.
        svg.setViewBox(areaInUnits());
        svg.setTitle(figure.xTitle + QStringLiteral(" / ") + figure.yTitle);
        svg.setDescription(QStringLiteral("Kestrix %1 plot").arg(kindName(figure.options.kind)));
        drawn = paint(&svg, figure, 1.0, vectorDrawing(figure), kRasterDpi / kPointsPerInch,
                      fileName, error);
    } else {
        QPdfWriter pdf(&file);
        pdf.setResolution(int(kPointsPerInch * kUnitsPerPoint));
        pdf.setPageSize(QPageSize(QSizeF(kFigureWidthMm, kFigureHeightMm), QPageSize::Millimeter));
        // Without margins the painter's origin is the page's corner and the layout's area fills
        // the page.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(figure.xTitle + QStringLiteral(" / ") + figure.yTitle);
        pdf.setCreator(QStringLiteral("Kestrix"));
        drawn = paint(&pdf, figure, 1.0, vectorDrawing(figure), kRasterDpi / kPointsPerInch,
                      fileName, error);
    }
    if (!drawn) {
        // Still empty when the image could not be encoded or the painter failed at its end.
        if (error->isEmpty()) {
            *error = QStringLiteral("The figure could not be written to \"%1\".").arg(fileName);
        }
        return false;
    }
    // A full disk may show only when the buffered bytes go out, so this has to succeed before the
    // commit.
    if (!file.flush()) {
        return cannotWrite(file.errorString());
    }
    file.close();
    // Ctrl+C or Cancel while it was drawn leaves a file that is replaced as it was.
    if (cancel != nullptr && cancel->load() && !target.intoSpecial()) {
        return cancelled();
    }
    if (target.commit() != WriteTarget::Step::Done) {
        return cannotWrite(target.errorText());
    }
    return true;
}

}  // namespace kestrix
