// The point layer is put down on several threads, tile by tile: it must be the very image that
// stamping every point in row order on one thread gives, at every scale and for points that
// pile up on one row, lie off the layer or at the far edge.

#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "plot/FigureRenderer.h"

using kestrix::FigureContent;
using kestrix::FigureLayout;

namespace {

// The disc a point is stamped with, and the blend, as plainly as they can be written.
std::vector<std::uint8_t> discCoverage(double outer, int& half) {
    half = int(std::ceil(outer)) + 1;
    const int side = 2 * half + 1;
    std::vector<std::uint8_t> coverage(std::size_t(side * side), 0);
    for (int py = 0; py < side; ++py) {
        for (int px = 0; px < side; ++px) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = px - half + (sx + 0.5) / 4 - 0.5;
                    const double dy = py - half + (sy + 0.5) / 4 - 0.5;
                    inside += std::sqrt(dx * dx + dy * dy) <= outer;
                }
            }
            coverage[std::size_t(py * side + px)] = std::uint8_t(inside * 255 / 16);
        }
    }
    return coverage;
}

std::uint32_t blendOne(std::uint32_t dst, std::uint32_t argb, unsigned alpha) {
    const unsigned keep = 255 - alpha;
    const unsigned r = ((argb >> 16) & 0xff) * alpha + ((dst >> 16) & 0xff) * keep;
    const unsigned g = ((argb >> 8) & 0xff) * alpha + ((dst >> 8) & 0xff) * keep;
    const unsigned b = (argb & 0xff) * alpha + (dst & 0xff) * keep;
    const unsigned a = 255 * alpha + (dst >> 24) * keep;
    return ((a / 255) << 24) | ((r / 255) << 16) | ((g / 255) << 8) | (b / 255);
}

// Every point in row order, on this thread.
QImage serialLayer(const FigureContent& figure, const FigureLayout& layout, double ppu) {
    const QRectF layer = layout.layerRect();
    QImage image(QSize(std::max(1, int(std::ceil(layer.width() * ppu))),
                       std::max(1, int(std::ceil(layer.height() * ppu)))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    int half = 0;
    const std::vector<std::uint8_t> coverage =
        discCoverage(layout.pointRadius() * layout.unit() * ppu, half);
    const int side = 2 * half + 1;
    const auto opacity = unsigned(std::lround(layout.pointOpacity() * 255));
    for (qsizetype i = 0; i < figure.points.size(); ++i) {
        const double px = (layout.mapX(figure.points.x[std::size_t(i)]) - layer.left()) * ppu;
        const double py = (layout.mapY(figure.points.y[std::size_t(i)]) - layer.top()) * ppu;
        if (!(std::abs(px) < 1e9 && std::abs(py) < 1e9)) {
            continue;
        }
        const int cx = int(px);
        const int cy = int(py);
        const std::uint32_t colour =
            kestrix::groupColour(figure.groups[std::size_t(i)], figure.classCount) | 0xff000000u;
        for (int y = std::max(0, cy - half); y <= std::min(image.height() - 1, cy + half); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = std::max(0, cx - half); x <= std::min(image.width() - 1, cx + half); ++x) {
                if (const unsigned c =
                        coverage[std::size_t((y - cy + half) * side + x - cx + half)]) {
                    row[x] = blendOne(row[x], colour, c * opacity / 255);
                }
            }
        }
    }
    return image;
}

}  // namespace

class tst_PointLayer : public QObject {
    Q_OBJECT

private slots:
    void sameAsInRowOrder_data();
    void sameAsInRowOrder();
};

void tst_PointLayer::sameAsInRowOrder_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("pixelsPerUnit");
    QTest::addColumn<int>("colours");
    QTest::addColumn<double>("spread");  // of x
    QTest::newRow("a few points, one thread") << 500 << 1.0 << 5 << 1.0;
    QTest::newRow("many points, screen") << 120000 << 1.0 << 5 << 1.0;
    QTest::newRow("many points, print") << 120000 << 4.0 << 5 << 1.0;
    QTest::newRow("enough for large discs") << 40000 << 12.5 << 5 << 1.0;
    // Points piled on one another, where most stamps change nothing.
    QTest::newRow("a pile of one colour") << 150000 << 1.0 << 1 << 0.03;
    QTest::newRow("a pile of two colours") << 150000 << 2.0 << 2 << 0.03;
}

void tst_PointLayer::sameAsInRowOrder() {
    QFETCH(int, points);
    QFETCH(double, pixelsPerUnit);
    QFETCH(int, colours);
    QFETCH(double, spread);
    FigureContent figure;
    std::mt19937 rng(7);
    std::normal_distribution<double> normal(0, 1);
    std::uniform_int_distribution<int> kind(0, 19);
    for (int i = 0; i < points; ++i) {
        double x = normal(rng) * spread;
        double y = std::abs(normal(rng)) * 3;
        switch (kind(rng)) {
            case 0:  // piled up on one row, as p-values of 1 are
            case 1:
            case 2:
                y = 0;
                break;
            case 3:  // at the far edge
                y = std::numeric_limits<double>::infinity();
                break;
            case 4:  // far off the layer
                x = 1e12;
                break;
            default:
                break;
        }
        figure.points.x.push_back(x);
        figure.points.y.push_back(y);
        figure.points.row.push_back(i);
        figure.groups.push_back(std::uint8_t(i % colours));
    }
    figure.classCount = 3;
    figure.xRange = {-4, 4};
    figure.yRange = kestrix::axisRange(figure.points.y);
    const FigureLayout layout(figure, QRectF(0, 0, 700, 450), 96 / 72.0);
    const QImage layer = kestrix::pointLayer(figure, layout, pixelsPerUnit);
    const QImage expected = serialLayer(figure, layout, pixelsPerUnit);
    QCOMPARE(layer.size(), expected.size());
    QVERIFY(layer == expected);
    // Something was drawn: the comparison is not of two empty images.
    qsizetype marked = 0;
    for (int y = 0; y < layer.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(y));
        marked += std::count_if(row, row + layer.width(), [](std::uint32_t p) { return p != 0; });
    }
    QVERIFY(marked > 1000);
}

QTEST_MAIN(tst_PointLayer)
#include "tst_PointLayer.moc"
