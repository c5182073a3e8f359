/*
 * Works out in twips where the check boxes, the grid and the button panel of a results window go,
 * and in pixels where the window itself opens. It is arithmetic on the arguments alone: no widget
 * is touched and no state is kept. A geometry starts in loadGeometry, goes once through
 * belowChooser when the columns are known, and then through resizeGeometry at each change of size.
 * Grid sizes that would fall below zero become zero.
 */
#include "results/ReportLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrix {

namespace {
constexpr int kBoxLeft = 240;
constexpr int kBoxTop = 400;
constexpr int kBoxColumnStep = 2250;
constexpr int kBoxRowStep = 250;
constexpr int kBoxWidth = 2000;
constexpr int kGap = 150;
constexpr int kWidthMargin = 200;
constexpr int kHeightMargin = 1500;

int panelLeft(int outerWidth, int panelWidth) {
    return roundHalfEven(outerWidth / 2.0 - panelWidth / 2.0);
}
}  // namespace

int roundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5) {
        return int(lower) + 1;
    }
    if (fraction < 0.5) {
        return int(lower);
    }
    // An exact half: 2.5 gives 2 and 3.5 gives 4.
    return std::fmod(lower, 2.0) == 0.0 ? int(lower) : int(lower) + 1;
}

FieldChooserLayout layoutFieldChecks(int columnCount, int boxHeight, int refreshHeight) {
    FieldChooserLayout layout;
    const int n = std::max(columnCount, 0);
    // 20 columns give 3.5, so 4 boxes per column; box 5 then lands in column 1, row 1, at left
    // 2490 and top 650. With no columns g is still 1, so the divisions below never divide by zero.
    const int g = roundHalfEven(n / 8.0 + 1.0);
    layout.rowsPerColumn = g;
    layout.boxes.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        layout.boxes.push_back({kBoxLeft + kBoxColumnStep * (i / g),
                                kBoxTop + kBoxRowStep * (i % g), kBoxWidth, boxHeight});
    }
    layout.refreshTop = kBoxRowStep * g + kBoxTop + kGap;
    layout.gridTop = layout.refreshTop + refreshHeight + kGap;
    return layout;
}

ReportGeometry loadGeometry(int outerWidth, int outerHeight, int panelWidth) {
    ReportGeometry geometry;
    geometry.grid = {0, 0, std::max(outerWidth - kWidthMargin, 0),
                     std::max(outerHeight - kHeightMargin, 0)};
    geometry.panelLeft = panelLeft(outerWidth, panelWidth);
    geometry.panelTop = geometry.grid.height + kGap;
    return geometry;
}

ReportGeometry belowChooser(ReportGeometry geometry, int gridTop) {
    // Counts on the grid's top still being 0, as loadGeometry sets it; a second call would take
    // the band off the height twice.
    geometry.grid.height = std::max(geometry.grid.height - gridTop, 0);
    geometry.grid.top = gridTop;
    return geometry;
}

ReportGeometry resizeGeometry(ReportGeometry geometry, int outerWidth, int outerHeight, int gridTop,
                              int panelWidth) {
    geometry.grid.width = std::max(outerWidth - kWidthMargin, 0);
    if (outerHeight > kHeightMargin) {
        geometry.grid.height = std::max(outerHeight - kHeightMargin - gridTop, 0);
    }
    geometry.panelLeft = panelLeft(outerWidth, panelWidth);
    geometry.panelTop = geometry.grid.top + geometry.grid.height + kGap;
    return geometry;
}

QPoint placeBeside(const QRect& beside, const QSize& frame, const QRect& screen) {
    constexpr int kApart = 8;
    constexpr int kCascade = 32;
    const int roomRight = screen.right() - beside.right() - kApart;
    const int roomLeft = beside.left() - screen.left() - kApart;
    int x = 0;
    if (roomRight >= frame.width()) {
        x = beside.right() + 1 + kApart;
    } else if (roomLeft >= frame.width()) {
        x = beside.left() - kApart - frame.width();
    } else if (roomRight >= roomLeft) {
        x = screen.right() + 1 - frame.width();
    } else {
        x = screen.left();
    }
    // Kept no higher than the screen's top, because std::clamp needs ordered bounds; a frame
    // taller than the screen starts at its top.
    const int lowest = std::max(screen.top(), screen.bottom() + 1 - frame.height());
    int y = std::clamp(beside.top(), screen.top(), lowest);
    // Nearly over it: lower, so that the search window's title bar stays in sight.
    if (std::abs(x - beside.left()) < kCascade && std::abs(y - beside.top()) < kCascade) {
        y = std::max(y, std::min(beside.top() + kCascade, lowest));
        // There was no room to go lower, so the window steps sideways instead.
        if (std::abs(y - beside.top()) < kCascade) {
            x = beside.left() + kCascade;
        }
    }
    return {x, y};
}

}  // namespace kestrix
