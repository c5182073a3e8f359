#pragma once

#include <QSize>
#include <QString>
#include <atomic>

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

// Writes the figure to `fileName` as PNG (at `dpi`), SVG or PDF by the rule of WriteTarget: a
// file is replaced only once the figure is complete, a FIFO or a device is written into, and
// `protectedFile` (the database) is never written, through any name or link. False with `error`
// saying why; once `cancel` is set (a FIFO waiting for its reader included) nothing is replaced.
bool writeFigure(const FigureContent& figure, const QString& fileName, int dpi,
                 const QString& protectedFile, QString* error,
                 const std::atomic<bool>* cancel = nullptr);

}  // namespace kestrix
