#include "plot/FigureRenderer.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

#include "plot/OnThreads.h"

namespace kestrix {

namespace {

constexpr double kPad = 6;
// Pixels off a layer beyond which a point's mark cannot reach it.
constexpr double kFarOff = 1e9;
constexpr double kTick = 3;
constexpr double kGap = 2;
const QColor kInk(0x20, 0x20, 0x20);
const QColor kThreshold(0x55, 0x55, 0x55);
const QColor kNoteInk(0x60, 0x60, 0x60);

QString legendText(const LegendEntry& entry) {
    return QStringLiteral("%1 (%2)").arg(entry.name, QLocale::c().toString(entry.count));
}

// One disc (or ring) as coverage, 0 to 255, over a square of pixels centred on a pixel.
struct Stamp {
    int half = 0;
    std::vector<std::uint8_t> coverage;  // (2 half + 1)^2, row by row
    // Per row, the first and last column with any coverage (first > last: none), so that the
    // pixels outside the disc are never looked at.
    std::vector<std::pair<int, int>> spans;

    Stamp(double inner, double outer) {
        half = int(std::ceil(outer)) + 1;
        const int side = 2 * half + 1;
        coverage.assign(std::size_t(side * side), 0);
        constexpr int kSub = 4;
        for (int py = 0; py < side; ++py) {
            for (int px = 0; px < side; ++px) {
                int inside = 0;
                for (int sy = 0; sy < kSub; ++sy) {
                    for (int sx = 0; sx < kSub; ++sx) {
                        const double dx = px - half + (sx + 0.5) / kSub - 0.5;
                        const double dy = py - half + (sy + 0.5) / kSub - 0.5;
                        const double d = std::sqrt(dx * dx + dy * dy);
                        inside += d <= outer && d >= inner;
                    }
                }
                coverage[std::size_t(py * side + px)] = std::uint8_t(inside * 255 / (kSub * kSub));
            }
        }
        spans.assign(std::size_t(side), {side, -1});
        for (int py = 0; py < side; ++py) {
            for (int px = 0; px < side; ++px) {
                if (coverage[std::size_t(py * side + px)] != 0) {
                    spans[std::size_t(py)].first = std::min(spans[std::size_t(py)].first, px);
                    spans[std::size_t(py)].second = px;
                }
            }
        }
    }
};

// Threads that put a figure's points down at most: a figure is drawn while the person waits,
// so it takes the cores it can use, a few of them.
constexpr unsigned kMaxThreads = 8;
// Points a thread takes at least; fewer are put down on the calling thread alone.
constexpr std::size_t kPointsPerThread = 32768;
// The image is stamped in tiles of this many rows and columns, each tile by one thread: rows
// alone would leave one thread with most of the work where the points lie along a line (a
// volcano's p-values of 1, say).
constexpr int kTileRows = 16;
constexpr int kTileColumns = 64;

// Where a point's stamp goes: the pixel of its centre and its colour.
struct Mark {
    int x = 0;
    int y = 0;
    std::uint32_t colour = 0;
};

// Blends `marks`, in order, into the pixels of `tile` of the premultiplied image at `bits`: each
// channel becomes (colour * alpha + channel * (255 - alpha)) / 255 with alpha the stamp's
// coverage times the opacity, the colour's alpha taken as 255. Two channels are blended in one
// word: each 16-bit lane holds at most 255 * 255, and (x + (x >> 8) + 1) >> 8 is x / 255 for
// every such x.
void stampTile(std::uint32_t* const bits, const qsizetype stride, const QRect& tile,
               const Stamp& stamp, const std::uint8_t* alphaOf, std::span<const Mark> marks) {
    const int top = tile.top();
    const int bottom = tile.bottom();
    const int left = tile.left();
    const int right = tile.right();
    const int half = stamp.half;
    const int side = 2 * half + 1;
    const std::uint8_t* coverage = stamp.coverage.data();
    const std::pair<int, int>* spans = stamp.spans.data();
    constexpr std::uint32_t kLanes = 0x00ff00ffu;
    const auto div255 = [](std::uint32_t x) {
        return ((x + ((x >> 8) & kLanes) + 0x00010001u) >> 8) & kLanes;
    };
    // Where points pile up, most stamps blend a colour into pixels that already hold all of
    // it: they change nothing. noChange[c] holds the colour whose stamp at centre c was seen
    // to change nothing in this tile; a stamp that changes a pixel clears the entries of every
    // centre whose stamp reaches it. So a repeat is skipped, and the image stays exact.
    const int centreLeft = left - half;
    const int centreTop = top - half;
    const int centreColumns = right - left + 1 + 2 * half;
    const int centreRows = bottom - top + 1 + 2 * half;
    thread_local std::vector<std::uint32_t> noChange;
    noChange.assign(std::size_t(centreColumns * centreRows), 0);
    for (const Mark& mark : marks) {
        const std::uint32_t tag = mark.colour | 0xff000000u;
        const auto centre =
            std::size_t((mark.y - centreTop) * centreColumns + (mark.x - centreLeft));
        if (noChange[centre] == tag) {
            continue;
        }
        const std::uint32_t colourRB = mark.colour & kLanes;
        const std::uint32_t colourAG = ((mark.colour >> 8) & 0xffu) | 0x00ff0000u;
        const int y0 = std::max(top, mark.y - half);
        const int y1 = std::min(bottom, mark.y + half);
        bool changed = false;
        for (int y = y0; y <= y1; ++y) {
            const auto [first, last] = spans[y - mark.y + half];
            const int x0 = std::max(left, mark.x - half + first);
            const int x1 = std::min(right, mark.x - half + last);
            const std::uint8_t* cover = coverage + (y - mark.y + half) * side + half - mark.x;
            std::uint32_t* row = bits + qsizetype(y) * stride;
            for (int x = x0; x <= x1; ++x) {
                if (const unsigned c = cover[x]) {
                    const std::uint32_t alpha = alphaOf[c];
                    const std::uint32_t keep = 255 - alpha;
                    const std::uint32_t dst = row[x];
                    const std::uint32_t rb = div255(colourRB * alpha + (dst & kLanes) * keep);
                    const std::uint32_t ag =
                        div255(colourAG * alpha + ((dst >> 8) & kLanes) * keep);
                    const std::uint32_t blended = rb | (ag << 8);
                    changed |= blended != dst;
                    row[x] = blended;
                }
            }
        }
        if (!changed) {
            noChange[centre] = tag;
            continue;
        }
        // Every centre within two radii may have a stamp over a changed pixel.
        const int cy0 = std::max(0, mark.y - 2 * half - centreTop);
        const int cy1 = std::min(centreRows - 1, mark.y + 2 * half - centreTop);
        const int cx0 = std::max(0, mark.x - 2 * half - centreLeft);
        const int cx1 = std::min(centreColumns - 1, mark.x + 2 * half - centreLeft);
        for (int cy = cy0; cy <= cy1; ++cy) {
            std::fill_n(noChange.begin() + cy * centreColumns + cx0, cx1 - cx0 + 1, 0u);
        }
    }
}

// Puts one stamp per point into `image` (over the layout's layer rectangle), on several
// threads: the points are placed in slices and listed by the tiles their stamps reach (in point
// order), then each tile is stamped by one thread. Every pixel still gets its points blended in
// point order, so the image is the same on any number of threads.
// An empty (transparent) image over the layout's layer rectangle.
QImage emptyLayer(const FigureLayout& layout, double pixelsPerUnit) {
    const QRectF layer = layout.layerRect();
    const QSize size(std::max(1, int(std::ceil(layer.width() * pixelsPerUnit))),
                     std::max(1, int(std::ceil(layer.height() * pixelsPerUnit))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

template <typename ColourOf>
void stampLayer(QImage& image, const FigureContent& figure, const FigureLayout& layout,
                double pixelsPerUnit, std::span<const int> points, const Stamp& stamp,
                double opacity, ColourOf colourOf) {
    const QRectF layer = layout.layerRect();
    const QSize size = image.size();
    const int width = size.width();
    const int height = size.height();
    // bits() detaches: taken once here, never on the threads.
    auto* const bits = reinterpret_cast<std::uint32_t*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    const int half = stamp.half;
    const auto opacity255 = unsigned(std::lround(opacity * 255));
    std::uint8_t alphaOf[256];
    for (unsigned c = 0; c < 256; ++c) {
        alphaOf[c] = std::uint8_t(c * opacity255 / 255);
    }
    const int tileColumns = (width + kTileColumns - 1) / kTileColumns;
    const auto tiles = std::size_t((height + kTileRows - 1) / kTileRows * tileColumns);
    const std::size_t n = points.size();
    const std::size_t threads = std::clamp<std::size_t>(
        n / kPointsPerThread, 1, std::min(std::thread::hardware_concurrency(), kMaxThreads));
    const auto sliceStart = [n, threads](std::size_t k) { return n * k / threads; };
    // Calls each(t) for the tiles t a mark's stamp reaches.
    const auto forTilesOf = [half, width, height, tileColumns](const Mark& mark, auto each) {
        const int top = std::max(0, mark.y - half);
        const int bottom = std::min(height - 1, mark.y + half);
        const int left = std::max(0, mark.x - half);
        const int right = std::min(width - 1, mark.x + half);
        if (top > bottom || left > right) {
            return;
        }
        for (int r = top / kTileRows; r <= bottom / kTileRows; ++r) {
            for (int c = left / kTileColumns; c <= right / kTileColumns; ++c) {
                each(std::size_t(r * tileColumns + c));
            }
        }
    };

    std::vector<Mark> marks(n);
    // counts[k * tiles + t]: the marks of slice k in tile t, then where the next one goes.
    std::vector<std::size_t> counts(threads * tiles, 0);
    onThreads(threads, [&](std::size_t k) {
        std::size_t* count = counts.data() + k * tiles;
        for (std::size_t i = sliceStart(k); i < sliceStart(k + 1); ++i) {
            const auto p = std::size_t(points[i]);
            const double px = (layout.mapX(figure.points.x[p]) - layer.left()) * pixelsPerUnit;
            const double py = (layout.mapY(figure.points.y[p]) - layer.top()) * pixelsPerUnit;
            // A point far off the layer (or no number) leaves no mark; the range comes before
            // the cast, which is undefined beyond int's.
            if (!(px > -kFarOff && px < kFarOff && py > -kFarOff && py < kFarOff)) {
                marks[i] = {-width - 2 * half - 1, -height - 2 * half - 1, 0};
                continue;
            }
            marks[i] = {int(px), int(py), colourOf(p)};
            forTilesOf(marks[i], [count](std::size_t t) { ++count[t]; });
        }
    });
    std::vector<std::size_t> tileStart(tiles + 1, 0);
    std::size_t at = 0;
    for (std::size_t b = 0; b < tiles; ++b) {
        tileStart[b] = at;
        for (std::size_t k = 0; k < threads; ++k) {
            const std::size_t c = counts[k * tiles + b];
            counts[k * tiles + b] = at;
            at += c;
        }
    }
    tileStart[tiles] = at;
    // Each tile's marks in one run, so that a tile reads them in order, not over all points.
    std::vector<Mark> listed(at);
    onThreads(threads, [&](std::size_t k) {
        std::size_t* next = counts.data() + k * tiles;
        for (std::size_t i = sliceStart(k); i < sliceStart(k + 1); ++i) {
            forTilesOf(marks[i], [&](std::size_t t) { listed[next[t]++] = marks[i]; });
        }
    });
    std::atomic<std::size_t> nextTile{0};
    onThreads(std::min(threads, std::max<std::size_t>(tiles, 1)), [&](std::size_t) {
        for (std::size_t b = nextTile++; b < tiles; b = nextTile++) {
            const int top = int(b) / tileColumns * kTileRows;
            const int left = int(b) % tileColumns * kTileColumns;
            const QRect tile(QPoint(left, top), QPoint(std::min(width, left + kTileColumns) - 1,
                                                       std::min(height, top + kTileRows) - 1));
            stampTile(bits, stride, tile, stamp, alphaOf,
                      std::span<const Mark>(listed).subspan(tileStart[b],
                                                            tileStart[b + 1] - tileStart[b]));
        }
    });
}

// Every point, in the figure's drawing order.
std::vector<int> everyPoint(const FigureContent& figure) {
    if (figure.drawOrder.size() == std::size_t(figure.points.size())) {
        return figure.drawOrder;
    }
    std::vector<int> all(std::size_t(figure.points.size()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = int(i);
    }
    return all;
}

std::uint32_t colourOfGroup(const FigureContent& figure, std::size_t point) {
    const int group = point < figure.groups.size() ? figure.groups[point] : 0;
    if (std::size_t(group) < figure.groupColours.size()) {
        return figure.groupColours[std::size_t(group)];
    }
    return groupColour(group, figure.classCount);
}

double widest(const QFontMetricsF& metrics, const QStringList& texts) {
    double width = 0;
    for (const QString& text : texts) {
        width = std::max(width, metrics.horizontalAdvance(text));
    }
    return width;
}

QStringList tickTexts(const std::vector<double>& ticks) {
    QStringList texts;
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (const double t : ticks) {
        texts << tickText(t, step);
    }
    return texts;
}

// Where a label goes: beside its point where no other label is, inside the plot.
struct LabelPlace {
    QPointF point;
    QRectF rect;
    QPointF baseline;
    bool leader = false;  // set apart from its point, so a line joins them
};

std::vector<LabelPlace> placeLabels(const FigureContent& figure, const FigureLayout& layout) {
    const double u = layout.unit();
    const QRectF plot = layout.plotRect();
    const QFontMetricsF metrics(layout.tickFont());
    // Beside the point first, then farther off in the eight directions.
    constexpr double kDistances[] = {3, 10, 18, 28};
    constexpr int kDirections[][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1},
                                      {0, -1}, {0, 1},   {1, 0}, {-1, 0}};
    const QRectF inside = plot.adjusted(2 * u, 2 * u, -2 * u, -2 * u);
    std::vector<LabelPlace> places;
    std::vector<QRectF> taken;
    for (const PointLabel& label : figure.labels) {
        const auto p = std::size_t(label.point);
        LabelPlace place;
        place.point = QPointF(layout.mapX(figure.points.x[p]), layout.mapY(figure.points.y[p]));
        const QSizeF size(metrics.horizontalAdvance(label.text) + u, metrics.height());
        std::optional<QRectF> first;
        bool found = false;
        for (const double distance : kDistances) {
            for (const auto& direction : kDirections) {
                const double d = distance * u;
                // The rectangle's corner nearest the point stands `d` from it.
                const double left = direction[0] > 0   ? place.point.x() + d
                                    : direction[0] < 0 ? place.point.x() - d - size.width()
                                                       : place.point.x() - size.width() / 2;
                const double top = direction[1] > 0   ? place.point.y() + d
                                   : direction[1] < 0 ? place.point.y() - d - size.height()
                                                      : place.point.y() - size.height() / 2;
                QRectF rect(QPointF(left, top), size);
                // Kept inside the plot, halo and all, clear of the frame.
                rect.moveLeft(std::clamp(rect.left(), inside.left(),
                                         std::max(inside.left(), inside.right() - size.width())));
                rect.moveTop(std::clamp(rect.top(), inside.top(),
                                        std::max(inside.top(), inside.bottom() - size.height())));
                if (!first) {
                    first = rect;
                }
                const bool free =
                    std::none_of(taken.begin(), taken.end(),
                                 [&rect](const QRectF& t) { return t.intersects(rect); });
                if (free) {
                    place.rect = rect;
                    place.leader = distance > kDistances[0];
                    found = true;
                    break;
                }
            }
            if (found) {
                break;
            }
        }
        if (!found) {
            place.rect = *first;
        }
        place.baseline = QPointF(place.rect.left() + u / 2, place.rect.top() + metrics.ascent());
        taken.push_back(place.rect);
        places.push_back(place);
    }
    return places;
}

}  // namespace

std::vector<QRectF> labelRects(const FigureContent& figure, const FigureLayout& layout) {
    std::vector<QRectF> rects;
    for (const LabelPlace& place : placeLabels(figure, layout)) {
        rects.push_back(place.rect);
    }
    return rects;
}

FigureLayout::FigureLayout(const FigureContent& figure, const QRectF& area, double unit)
    : area_(area), unit_(unit), x_(figure.xRange), y_(figure.yRange) {
    const qsizetype n = figure.points.size();
    radius_ = n <= 5000 ? 2.2 : n <= 50000 ? 1.6 : 1.1;
    opacity_ = n <= 5000 ? 0.8 : n <= 50000 ? 0.65 : 0.5;
    xTicks = niceTicks(x_, 7);
    yTicks = niceTicks(y_, 6);

    const QFontMetricsF ticks(tickFont());
    const QFontMetricsF titles(titleFont());
    const QFontMetricsF notes(noteFont());
    const double u = unit;
    const double left = area.left() + kPad * u + titles.height() + 2 * kGap * u +
                        widest(ticks, tickTexts(yTicks)) + kTick * u;
    const double bottom = area.bottom() - kPad * u -
                          double(figure.notes.size()) * notes.lineSpacing() - titles.height() -
                          2 * kGap * u - ticks.height() - kTick * u;
    const double top = area.top() + 8 * u;
    double right = area.right() - 10 * u;
    if (!figure.legend.empty()) {
        QStringList names;
        for (const LegendEntry& entry : figure.legend) {
            names << legendText(entry);
        }
        // A long class name is cut short rather than squeeze the plot.
        const double width =
            std::min(widest(ticks, names), area.width() * 0.3) + (8 + 3 * kGap) * u;
        const double height = double(figure.legend.size()) * ticks.lineSpacing() + 2 * kGap * u;
        right = area.right() - kPad * u - width - 4 * u;
        legendRect = QRectF(right + 4 * u, top, width, height);
    }
    plot_ = QRectF(QPointF(left, top),
                   QPointF(std::max(right, left + 10 * u), std::max(bottom, top + 10 * u)));
}

QFont FigureLayout::font(double points) const {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    // Unhinted glyphs keep their measured widths at every scale the figure is drawn at.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setPixelSize(std::max(1, int(std::lround(points * unit_))));
    return f;
}

QRectF FigureLayout::layerRect() const {
    const double m = (radius_ + 2) * unit_;
    return plot_.adjusted(-m, -m, m, m);
}

double FigureLayout::mapX(double x) const {
    if (std::isinf(x)) {
        return x > 0 ? plot_.right() : plot_.left();
    }
    return plot_.left() + (x - x_.low) / (x_.high - x_.low) * plot_.width();
}

double FigureLayout::mapY(double y) const {
    if (std::isinf(y)) {
        return y > 0 ? plot_.top() : plot_.bottom();
    }
    return plot_.bottom() - (y - y_.low) / (y_.high - y_.low) * plot_.height();
}

QImage pointLayer(const FigureContent& figure, const FigureLayout& layout, double pixelsPerUnit) {
    const double r = layout.pointRadius() * layout.unit() * pixelsPerUnit;
    const Stamp disc(0, r);
    QImage image = emptyLayer(layout, pixelsPerUnit);
    // Premultiplied colours are blended by coverage and opacity.
    stampLayer(image, figure, layout, pixelsPerUnit, everyPoint(figure), disc,
               layout.pointOpacity(),
               [&figure](std::size_t p) { return colourOfGroup(figure, p) | 0xff000000u; });
    return image;
}

QImage ringLayer(const FigureContent& figure, const FigureLayout& layout, double pixelsPerUnit,
                 std::span<const int> points) {
    // A selected point stands out over every other: a white halo, a dark ring, and the point
    // itself a little larger in its colour at full strength.
    const double r = layout.pointRadius() * layout.unit() * pixelsPerUnit;
    const double line = 1.4 * pixelsPerUnit;
    QImage image = emptyLayer(layout, pixelsPerUnit);
    stampLayer(image, figure, layout, pixelsPerUnit, points, Stamp(0, r + 2 * line + line), 0.9,
               [](std::size_t) { return 0xffffffffu; });
    stampLayer(image, figure, layout, pixelsPerUnit, points, Stamp(0, r + 2 * line), 1.0,
               [](std::size_t) { return 0xff000000u; });
    stampLayer(image, figure, layout, pixelsPerUnit, points, Stamp(0, r + line), 1.0,
               [&figure](std::size_t p) { return colourOfGroup(figure, p) | 0xff000000u; });
    return image;
}

void renderFigure(QPainter& painter, const FigureLayout& layout, const FigureContent& figure,
                  PointDrawing drawing, double rasterPixelsPerUnit, const QImage* points,
                  const QImage* rings) {
    const double u = layout.unit();
    const QRectF plot = layout.plotRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(plot, Qt::white);

    // Points, then the lines and the frame over them.
    if (drawing == PointDrawing::Vector) {
        painter.setPen(Qt::NoPen);
        const double r = layout.pointRadius() * u;
        for (const int i : everyPoint(figure)) {
            QColor colour = QColor::fromRgba(colourOfGroup(figure, std::size_t(i)) | 0xff000000u);
            colour.setAlphaF(float(layout.pointOpacity()));
            painter.setBrush(colour);
            painter.drawEllipse(QPointF(layout.mapX(figure.points.x[std::size_t(i)]),
                                        layout.mapY(figure.points.y[std::size_t(i)])),
                                r, r);
        }
    } else if (points) {
        painter.drawImage(layout.layerRect(), *points);
    } else {
        painter.drawImage(layout.layerRect(), pointLayer(figure, layout, rasterPixelsPerUnit));
    }
    if (rings) {
        painter.drawImage(layout.layerRect(), *rings);
    }

    painter.save();
    painter.setClipRect(plot);
    QPen dashed(kThreshold, 0.8 * u, Qt::DashLine);
    painter.setPen(dashed);
    for (const ThresholdLine& line : figure.thresholds) {
        if (line.vertical) {
            const double x = layout.mapX(line.value);
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        } else {
            const double y = layout.mapY(line.value);
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    painter.restore();

    // Labels of the most extreme points, with a white halo so they read over the points.
    const QFont tickFont = layout.tickFont();
    const std::vector<LabelPlace> places = placeLabels(figure, layout);
    painter.setPen(QPen(kNoteInk, 0.5 * u));
    for (std::size_t i = 0; i < places.size(); ++i) {
        const LabelPlace& place = places[i];
        if (place.leader) {
            const QRectF& r = place.rect;
            const QPointF end(std::clamp(place.point.x(), r.left(), r.right()),
                              std::clamp(place.point.y(), r.top(), r.bottom()));
            painter.drawLine(place.point, end);
        }
        QPainterPath path;
        path.addText(place.baseline, tickFont, figure.labels[i].text);
        painter.strokePath(path,
                           QPen(Qt::white, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, kInk);
    }

    // Frame and ticks.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kInk, 0.8 * u));
    painter.drawRect(plot);
    painter.setFont(tickFont);
    const QFontMetricsF ticks(tickFont);
    const QStringList xTexts = tickTexts(layout.xTicks);
    for (std::size_t i = 0; i < layout.xTicks.size(); ++i) {
        const double x = layout.mapX(layout.xTicks[i]);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTick * u));
        const double w = ticks.horizontalAdvance(xTexts.at(qsizetype(i)));
        painter.drawText(QPointF(x - w / 2, plot.bottom() + kTick * u + ticks.ascent() + kGap * u),
                         xTexts.at(qsizetype(i)));
    }
    const QStringList yTexts = tickTexts(layout.yTicks);
    for (std::size_t i = 0; i < layout.yTicks.size(); ++i) {
        const double y = layout.mapY(layout.yTicks[i]);
        painter.drawLine(QPointF(plot.left() - kTick * u, y), QPointF(plot.left(), y));
        const double w = ticks.horizontalAdvance(yTexts.at(qsizetype(i)));
        painter.drawText(QPointF(plot.left() - kTick * u - kGap * u - w,
                                 y + (ticks.ascent() - ticks.descent()) / 2),
                         yTexts.at(qsizetype(i)));
    }

    // Axis titles.
    const QFont titleFont = layout.titleFont();
    const QFontMetricsF titles(titleFont);
    painter.setFont(titleFont);
    const double xTitleTop = plot.bottom() + kTick * u + ticks.height() + 2 * kGap * u;
    painter.drawText(QPointF(plot.center().x() - titles.horizontalAdvance(figure.xTitle) / 2,
                             xTitleTop + titles.ascent()),
                     figure.xTitle);
    painter.save();
    const double yTitleX =
        plot.left() - kTick * u - kGap * 2 * u - widest(ticks, yTexts) - titles.descent();
    painter.translate(yTitleX, plot.center().y() + titles.horizontalAdvance(figure.yTitle) / 2);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), figure.yTitle);
    painter.restore();

    // Legend.
    if (!figure.legend.empty()) {
        const QRectF box = layout.legendRect;
        painter.setFont(tickFont);
        double y = box.top() + kGap * u;
        for (const LegendEntry& entry : figure.legend) {
            const double mid = y + ticks.lineSpacing() / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(entry.argb | 0xff000000u));
            painter.drawEllipse(QPointF(box.left() + kGap * u + 3 * u, mid), 2.6 * u, 2.6 * u);
            painter.setPen(kInk);
            painter.setBrush(Qt::NoBrush);
            const double textLeft = box.left() + (8 + 2 * kGap) * u;
            painter.drawText(
                QPointF(textLeft, mid + (ticks.ascent() - ticks.descent()) / 2),
                ticks.elidedText(legendText(entry), Qt::ElideMiddle, box.right() - textLeft));
            y += ticks.lineSpacing();
        }
    }

    // Notes: what could not be drawn as it is.
    const QFont noteFont = layout.noteFont();
    const QFontMetricsF notes(noteFont);
    painter.setFont(noteFont);
    painter.setPen(kNoteInk);
    double noteY = xTitleTop + titles.height() + kGap * u + notes.ascent();
    for (const QString& note : figure.notes) {
        painter.drawText(QPointF(plot.left(), noteY), note);
        noteY += notes.lineSpacing();
    }
    painter.restore();
}

}  // namespace kestrix
