/*
 * Checks the arithmetic behind the layout of the results window, with plain numbers and no window.
 * The number of fields decides how many check boxes stand in a column, and that decides the top of
 * the grid, which belowChooser and resizeGeometry then take as input. Halves round to even and the
 * grid's size is held at zero or more, so the tables put cases on those edges. The last test
 * places one window beside another on a screen.
 */
#include <QTest>

#include "results/ReportLayout.h"

using kestrix::FieldChooserLayout;
using kestrix::ReportGeometry;
using kestrix::TwipsRect;

namespace kestrix {
// QCOMPARE finds this overload through the type's namespace and prints left, top, width and height
// when two rectangles differ. QtTest frees the array with delete[], so it has to come from
// QTest::toString or another new[].
char* toString(const TwipsRect& r) {
    return QTest::toString(
        QStringLiteral("(%1, %2, %3, %4)").arg(r.left).arg(r.top).arg(r.width).arg(r.height));
}
}  // namespace kestrix

class tst_ReportLayout : public QObject {
    Q_OBJECT

private slots:
    void chooser_data();
    void chooser();
    void chooserFillsColumnsOfBoxesInOrder();
    void resize_data();
    void resize();
    void loadPlacesGridBelowChooser();
    void placeBeside_data();
    void placeBeside();
};

void tst_ReportLayout::chooser_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rowsPerColumn");
    QTest::addColumn<int>("boxColumns");
    QTest::addColumn<int>("lastLeft");
    QTest::addColumn<int>("lastTop");
    QTest::addColumn<int>("refreshTop");
    QTest::addColumn<int>("gridTop");

    // The rows fit these sums: columns / 8 + 1, rounded half to even, gives the boxes per column;
    // the next column is 2250 further right and the next box 250 lower. For 20 that is 3.5, so 4;
    // the last box is at 240 + 4 * 2250 = 9240 and 400 + 3 * 250 = 1150, the refresh button at 400
    // + 4 * 250 + 150 = 1550 and the grid 525 below that.
    QTest::newRow("1") << 1 << 1 << 1 << 240 << 400 << 800 << 1325;
    QTest::newRow("4: 1.5 rounds to 2") << 4 << 2 << 2 << 2490 << 650 << 1050 << 1575;
    QTest::newRow("5: last column of boxes holds one")
        << 5 << 2 << 3 << 4740 << 400 << 1050 << 1575;
    QTest::newRow("12: 2.5 rounds to 2") << 12 << 2 << 6 << 11490 << 650 << 1050 << 1575;
    QTest::newRow("13") << 13 << 3 << 5 << 9240 << 400 << 1300 << 1825;
    QTest::newRow("19") << 19 << 3 << 7 << 13740 << 400 << 1300 << 1825;
    QTest::newRow("20: 3.5 rounds to 4") << 20 << 4 << 5 << 9240 << 1150 << 1550 << 2075;
    QTest::newRow("28: 4.5 rounds to 4") << 28 << 4 << 7 << 13740 << 1150 << 1550 << 2075;
    QTest::newRow("36: 5.5 rounds to 6") << 36 << 6 << 6 << 11490 << 1650 << 2050 << 2575;
}

void tst_ReportLayout::chooser() {
    QFETCH(int, columns);
    const FieldChooserLayout layout = kestrix::layoutFieldChecks(columns);

    QTEST(layout.rowsPerColumn, "rowsPerColumn");
    QCOMPARE(int(layout.boxes.size()), columns);
    // Boxes of one column share their left edge, so the number of different lefts is the number of
    // columns.
    QSet<int> lefts;
    for (const TwipsRect& box : layout.boxes) {
        lefts.insert(box.left);
        QCOMPARE(box.width, 2000);
        QCOMPARE(box.height, 255);
    }
    QTEST(int(lefts.size()), "boxColumns");
    QTEST(layout.boxes.back().left, "lastLeft");
    QTEST(layout.boxes.back().top, "lastTop");
    QTEST(layout.refreshTop, "refreshTop");
    QTEST(layout.gridTop, "gridTop");
}

void tst_ReportLayout::chooserFillsColumnsOfBoxesInOrder() {
    const FieldChooserLayout five = kestrix::layoutFieldChecks(5);
    const std::vector<TwipsRect> expected = {{240, 400, 2000, 255},
                                             {240, 650, 2000, 255},
                                             {2490, 400, 2000, 255},
                                             {2490, 650, 2000, 255},
                                             {4740, 400, 2000, 255}};
    QVERIFY(five.boxes == expected);

    const FieldChooserLayout twelve = kestrix::layoutFieldChecks(12);
    QList<int> columnStarts;
    // Twelve fields stand two to a column, so the even places are the tops of the columns.
    for (std::size_t i = 0; i < twelve.boxes.size(); i += 2) {
        QCOMPARE(twelve.boxes[i].top, 400);
        columnStarts << twelve.boxes[i].left;
    }
    QCOMPARE(columnStarts, QList<int>({240, 2490, 4740, 6990, 9240, 11490}));
}

void tst_ReportLayout::resize_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("gridTop");
    QTest::addColumn<TwipsRect>("grid");
    QTest::addColumn<int>("panelLeft");
    QTest::addColumn<int>("panelTop");

    // Every case starts from a grid at Top 1325 that is 5000 high.
    QTest::newRow("design size") << 11700 << 8190 << 1325 << TwipsRect{0, 1325, 11500, 5365} << 3855
                                 << 6840;
    QTest::newRow("height 1500 keeps the grid height")
        << 9000 << 1500 << 1325 << TwipsRect{0, 1325, 8800, 5000} << 2505 << 6475;
    // 1600 - 1500 - 1325 is -1225, so the height stops at 0 and the panel moves up to 1325 + 150.
    QTest::newRow("height just over 1500 never goes negative")
        << 9000 << 1600 << 1325 << TwipsRect{0, 1325, 8800, 0} << 2505 << 1475;
    // The grid's width stops at 0, but the panel may start left of the window, at 75 - 1995 =
    // -1920.
    QTest::newRow("narrower than 200 never goes negative")
        << 150 << 8190 << 1325 << TwipsRect{0, 1325, 0, 5365} << -1920 << 6840;
    QTest::newRow("half rounds up to even: 3855.5 to 3856")
        << 11701 << 8190 << 1325 << TwipsRect{0, 1325, 11501, 5365} << 3856 << 6840;
    QTest::newRow("half rounds down to even: 3856.5 to 3856")
        << 11703 << 8190 << 1325 << TwipsRect{0, 1325, 11503, 5365} << 3856 << 6840;
}

void tst_ReportLayout::resize() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, gridTop);
    ReportGeometry before;
    // The old width of 4000 appears in no expected result; the height of 5000 carries over in one
    // case.
    before.grid = {0, 1325, 4000, 5000};

    const ReportGeometry after = kestrix::resizeGeometry(before, width, height, gridTop, 3990);

    QTEST(after.grid, "grid");
    QTEST(after.panelLeft, "panelLeft");
    QTEST(after.panelTop, "panelTop");
}

void tst_ReportLayout::loadPlacesGridBelowChooser() {
    const ReportGeometry loaded = kestrix::loadGeometry(11700, 8190, 3990);
    // Loading puts the grid at the very top, 8190 - 1500 = 6690 high, until the height of the
    // chooser is known.
    QCOMPARE(loaded.grid, (TwipsRect{0, 0, 11500, 6690}));
    QCOMPARE(loaded.panelLeft, 3855);
    QCOMPARE(loaded.panelTop, 6840);

    // The bottom edge stays at H - 1500 when the grid moves down.
    const ReportGeometry below = kestrix::belowChooser(loaded, 1325);
    QCOMPARE(below.grid, (TwipsRect{0, 1325, 11500, 5365}));

    // A chooser band taller than the window leaves an empty grid, not a negative one.
    const ReportGeometry crowded =
        kestrix::belowChooser(kestrix::loadGeometry(3000, 3000, 3990), 2575);
    QCOMPARE(crowded.grid, (TwipsRect{0, 2575, 2800, 0}));
}

void tst_ReportLayout::placeBeside_data() {
    QTest::addColumn<QRect>("search");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("place");  // of a 780 x 550 window

    const QRect wide(0, 0, 1920, 1080);
    // A gap of 8 stays between the windows: 100 + 800 + 8 = 908 here, and 1000 - 8 - 780 = 212 on
    // the left in the next case.
    QTest::newRow("room on the right") << QRect(100, 200, 800, 600) << wide << QPoint(908, 200);
    QTest::newRow("room on the left only")
        << QRect(1000, 200, 800, 600) << wide << QPoint(212, 200);
    // 300 is free on the left and 180 on the right, so the window goes to the left edge of the
    // screen and overlaps the search window.
    QTest::newRow("no room: against the roomier side")
        << QRect(300, 150, 800, 600) << QRect(0, 0, 1280, 900) << QPoint(0, 150);
    // 700 + 550 runs past 1080, so the top moves up to 1080 - 550 = 530.
    QTest::newRow("kept within the screen's height")
        << QRect(1000, 700, 800, 300) << wide << QPoint(212, 530);
    // Moving down by 32 still fits, as 32 + 550 is within 600. In the next case the screen is only
    // 550 high, so the shift goes sideways instead.
    QTest::newRow("a screen no wider than the window: lower, the title in sight")
        << QRect(0, 0, 780, 550) << QRect(0, 0, 780, 600) << QPoint(0, 32);
    QTest::newRow("nor higher: to the right")
        << QRect(0, 0, 780, 550) << QRect(0, 0, 780, 550) << QPoint(32, 0);
}

void tst_ReportLayout::placeBeside() {
    QFETCH(QRect, search);
    QFETCH(QRect, screen);
    // The qualifier is needed: inside this method the plain name means the test method.
    QTEST(kestrix::placeBeside(search, QSize(780, 550), screen), "place");
}

// No application object is made, since the functions under test only calculate.
QTEST_APPLESS_MAIN(tst_ReportLayout)
#include "tst_ReportLayout.moc"
