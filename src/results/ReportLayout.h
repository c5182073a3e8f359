#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

namespace kestrix {

// A control's place in twips (1/1440 inch; 15 twips make one pixel at 96 dpi).
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

// Where the field chooser puts its check boxes and what follows from that.
struct FieldChooserLayout {
    int rowsPerColumn = 1;         // boxes in one column of boxes
    std::vector<TwipsRect> boxes;  // box i stands for column i of the table
    int refreshTop = 0;            // Top of "Refresh Data"
    int gridTop = 0;               // the grid's top edge below the chooser band
};

// The chooser for `columnCount` columns: round-half-even(n / 8 + 1) boxes per column of boxes,
// box i at Left 240 + 2250 * (i div g), Top 400 + 250 * (i mod g), width 2000.
FieldChooserLayout layoutFieldChecks(int columnCount, int boxHeight = 255, int refreshHeight = 375);

// The grid and the button panel of the results window.
struct ReportGeometry {
    TwipsRect grid;
    int panelLeft = 0;
    int panelTop = 0;
};

// The placement at load, for the outer window size W x H, before the chooser is known.
ReportGeometry loadGeometry(int outerWidth, int outerHeight, int panelWidth);
// The grid moved below the chooser band; its bottom edge stays where it was.
ReportGeometry belowChooser(ReportGeometry geometry, int gridTop);
// The placement after a change of the outer size; the grid's height stays when H <= 1500.
ReportGeometry resizeGeometry(ReportGeometry geometry, int outerWidth, int outerHeight, int gridTop,
                              int panelWidth);

// Where the results window of outer size `frame` opens beside the search window's frame `beside`
// on the screen area `screen` (all in pixels): next to it, right or left, where there is room;
// otherwise against the side of the screen with more room, level with it, so that as much of
// the search window stays in sight as can; never exactly over it.
QPoint placeBeside(const QRect& beside, const QSize& frame, const QRect& screen);

// Nearest whole number, an exact half going to the even neighbour.
int roundHalfEven(double value);

}  // namespace kestrix
