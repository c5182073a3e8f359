// The points in a rubber band and the one under the pointer come from cells of the screen: they
// must be the very points a look at every point finds, for points off the area, at no number,
// on the borders of cells and on the band's edges.

#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "plot/PointBins.h"

using kestrix::PointBins;

namespace {

constexpr int kCell = 8;
constexpr int kReach = 6;
const QSize kArea(203, 150);

// Points over the area and a little beyond it, some on the borders of cells, one at no number.
PointBins somePoints(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-20, float(kArea.width()) + 20);
    std::uniform_real_distribution<float> y(-20, float(kArea.height()) + 20);
    std::vector<float> px;
    std::vector<float> py;
    for (std::size_t i = 0; i < count; ++i) {
        px.push_back(i % 7 == 0 ? float(int(x(random)) / kCell * kCell) : x(random));
        py.push_back(i % 5 == 0 ? float(int(y(random)) / kCell * kCell) : y(random));
    }
    px[count / 2] = std::numeric_limits<float>::quiet_NaN();
    py[count / 3] = std::numeric_limits<float>::quiet_NaN();
    return PointBins(std::move(px), std::move(py), kArea, kCell);
}

std::vector<int> everyPointIn(const PointBins& bins, const QRectF& r) {
    std::vector<int> inside;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        if (bins.x(i) >= r.left() && bins.x(i) <= r.right() && bins.y(i) >= r.top() &&
            bins.y(i) <= r.bottom()) {
            inside.push_back(int(i));
        }
    }
    return inside;
}

}  // namespace

class tst_PointBins : public QObject {
    Q_OBJECT

private slots:
    void pointsIn_data();
    void pointsIn();
    void bandsAtRandom();
    void pointAt();
    void noPoints();
};

void tst_PointBins::pointsIn_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("the whole area") << QRectF(0, 0, kArea.width(), kArea.height());
    QTest::newRow("beyond the area") << QRectF(-30, -30, 300, 300);
    QTest::newRow("on borders of cells") << QRectF(16, 8, 64, 40);
    QTest::newRow("inside one cell") << QRectF(17.5, 9.5, 3, 3);
    QTest::newRow("a line") << QRectF(40, 0, 0, kArea.height());
    QTest::newRow("off to the left") << QRectF(-25, 10, 20, 100);
    QTest::newRow("off to the right and below") << QRectF(190, 140, 40, 40);
    QTest::newRow("the left half, full height") << QRectF(0, 0, 101, 149);
}

void tst_PointBins::pointsIn() {
    QFETCH(QRectF, rect);
    for (const std::size_t count : {std::size_t(40), std::size_t(5000), std::size_t(200000)}) {
        const PointBins bins = somePoints(count, unsigned(count));
        const std::vector<int> expected = everyPointIn(bins, rect);
        QCOMPARE(bins.pointsIn(rect), expected);
        // Enough points that every one of these rectangles holds some.
        QVERIFY(count < 200000 || !expected.empty());
    }
}

void tst_PointBins::bandsAtRandom() {
    const PointBins bins = somePoints(100000, 7);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(-25, 230);
    std::size_t found = 0;
    for (int band = 0; band < 300; ++band) {
        // Whole pixels as a dragged band has, and fractions.
        double left = at(random);
        double top = at(random);
        double right = at(random);
        double bottom = at(random);
        if (band % 2 == 0) {
            left = std::round(left);
            top = std::round(top);
            right = std::round(right);
            bottom = std::round(bottom);
        }
        const QRectF rect = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
        const std::vector<int> expected = everyPointIn(bins, rect);
        found += expected.size();
        QCOMPARE(bins.pointsIn(rect), expected);
    }
    QVERIFY(found > 100000);
}

void tst_PointBins::pointAt() {
    const PointBins bins = somePoints(3000, 3);
    int hits = 0;
    for (int y = -10; y < kArea.height() + 10; y += 3) {
        for (int x = -10; x < kArea.width() + 10; x += 3) {
            // The nearest within the reach, by a look at every point.
            double nearest = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < bins.size(); ++i) {
                const double dx = bins.x(i) - float(x);
                const double dy = bins.y(i) - float(y);
                nearest = std::min(nearest, dx * dx + dy * dy);
            }
            const int found = bins.pointAt(QPoint(x, y), kReach);
            if (nearest > kReach * kReach + 0.5) {
                QCOMPARE(found, -1);
                continue;
            }
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
            const double dx = bins.x(std::size_t(found)) - float(x);
            const double dy = bins.y(std::size_t(found)) - float(y);
            QCOMPARE(dx * dx + dy * dy, nearest);
            ++hits;
        }
    }
    QVERIFY(hits > 100);
}

void tst_PointBins::noPoints() {
    const PointBins none;
    QVERIFY(none.pointsIn(QRectF(0, 0, 100, 100)).empty());
    QCOMPARE(none.pointAt(QPoint(1, 1), kReach), -1);
    const PointBins empty({}, {}, kArea, kCell);
    QVERIFY(empty.pointsIn(QRectF(0, 0, 100, 100)).empty());
    QCOMPARE(empty.pointAt(QPoint(1, 1), kReach), -1);
}

QTEST_APPLESS_MAIN(tst_PointBins)
#include "tst_PointBins.moc"
