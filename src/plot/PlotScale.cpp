/*
 * Works out the range an axis shows, the round tick positions within it and the text of a tick.
 * Finite values set the range and infinite ones just widen their side; ticks are whole multiples
 * of a step derived from the range, and tickText takes its decimals from the step it is given.
 */
#include "plot/PlotScale.h"

#include <algorithm>
#include <cmath>

namespace kestrix {

namespace {

// A span of 10 for 6 ticks gives a raw step of 1.67, power 1 and fraction 1.67, hence a step of 2.
double niceStep(double span, int target) {
    const double raw = span / std::max(target, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10;
    return nice * power;
}

}  // namespace

AxisRange axisRange(std::span<const double> values, std::span<const double> extra, double padding) {
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    bool infiniteHigh = false;
    bool infiniteLow = false;
    for (const std::span<const double>& list : {values, extra}) {
        for (const double v : list) {
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            } else if (v > 0) {
                infiniteHigh = true;
            } else if (v < 0) {
                infiniteLow = true;
            }
        }
    }
    // Still the starting values, so no finite value was met.
    if (low > high) {
        return {0, 1};
    }
    if (low == high) {
        return {low - 0.5, high + 0.5};
    }
    const double span = high - low;
    AxisRange range{low - span * padding, high + span * padding};
    // The far edge stands a little beyond the largest value, so values at it stand apart.
    if (infiniteHigh) {
        // For values 0 to 10 and padding 0.04 the top moves from 10.4 to 11.2.
        range.high = high + span * std::max(padding, 0.06) * 2;
    }
    if (infiniteLow) {
        range.low = low - span * std::max(padding, 0.06) * 2;
    }
    return range;
}

std::vector<double> niceTicks(const AxisRange& range, int target) {
    const double span = range.high - range.low;
    // Written as a negation so that a NaN span is turned away too.
    if (!(span > 0) || !std::isfinite(span)) {
        return {};
    }
    const double step = niceStep(span, target);
    std::vector<double> ticks;
    // Multiplying k by the step keeps rounding errors from adding up, and the 1e-9 slack keeps a
    // tick that falls on a bound.
    for (double k = std::ceil(range.low / step - 1e-9); k * step <= range.high + step * 1e-9;
         k += 1) {
        const double v = k * step;
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

// A step of 0.05 needs ceil(1.3) = 2 decimals, a step of 2 none.
QString tickText(double value, double step) {
    if (std::abs(value) < std::abs(step) * 1e-9) {
        value = 0;
    }
    // A finite step above 0 has a logarithm of at most a few hundred.
    const int decimals =
        step > 0 && std::isfinite(step) ? std::max(0, int(std::ceil(-std::log10(step) - 1e-9))) : 0;
    if (std::abs(value) >= 1e6 || (value != 0 && std::abs(value) < 1e-4)) {
        return QString::number(value, 'g', 3);
    }
    return QString::number(value, 'f', std::min(decimals, 10));
}

}  // namespace kestrix
