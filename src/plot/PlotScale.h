#pragma once

#include <QString>
#include <span>
#include <vector>

namespace kestrix {

// The span of values an axis shows.
struct AxisRange {
    double low = 0;
    double high = 1;

    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// The range over the finite values and the extra values (threshold lines), widened by
// `padding` of its length on each side; a single value gets a span of 1 around it, and no
// value at all the range 0 to 1. An infinite value (drawn at the edge) widens its side by
// more, so the points at the edge stand apart from the others.
AxisRange axisRange(std::span<const double> values, std::span<const double> extra = {},
                    double padding = 0.04);

// Ticks at round steps (1, 2 or 5 times a power of ten) inside `range`, about `target` of them.
std::vector<double> niceTicks(const AxisRange& range, int target = 6);

// A tick's text: as few digits as the step needs, "-0" never shown.
QString tickText(double value, double step);

}  // namespace kestrix
