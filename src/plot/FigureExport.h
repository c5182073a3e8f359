#pragma once

#include <QSize>
#include <QString>

#include "plot/FigureContent.h"

namespace kestrix {

// The size of an exported figure: a paper figure across a page's width.
inline constexpr double kFigureWidthMm = 160;
inline constexpr double kFigureHeightMm = 120;

// The file formats a figure is written in, told by the file name's ending.
enum class FigureFormat { Png, Svg, Pdf, Unknown };
FigureFormat figureFormatOf(const QString& fileName);

// The pixel size of a PNG figure at `dpi`.
QSize figurePixels(int dpi);

// Writes the figure to `fileName` as PNG (at `dpi`), SVG or PDF, through a temporary file, so
// a failure leaves an existing file as it was. False with `error` saying why; a file that is
// `protectedFile` (the database) is never written.
bool writeFigure(const FigureContent& figure, const QString& fileName, int dpi,
                 const QString& protectedFile, QString* error);

}  // namespace kestrix
