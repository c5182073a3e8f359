/*
 * Turns cell texts and column numbers into what a figure draws: points, notes, threshold lines,
 * and picks of points to single out. NaN means "no value" throughout and +infinity "at the far
 * edge"; axisValue makes that distinction for points and threshold lines alike, so both land on
 * the same scale. buildPoints drops every NaN, and the two pickers rely on that, since their sorts
 * need values that compare consistently. The pickers return places in PlotPoints, which its `row`
 * list turns into table rows.
 */
#include "plot/PlotPoints.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "db/CellNumber.h"

namespace kestrix {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Finite drawn values only: the largest magnitude, for scaling.
double largestMagnitude(const std::vector<double>& values) {
    double largest = 0;
    for (const double v : values) {
        if (std::isfinite(v)) {
            largest = std::max(largest, std::abs(v));
        }
    }
    // Never 0, so mostExtreme can divide by it even when all values are 0 or infinite.
    return largest > 0 ? largest : 1;
}

// The number of a cut-off the search takes in (isNumber decides, as for the statement); a
// cut-off beyond the doubles has none to draw.
std::optional<double> cutOffNumber(const QString& cutOff) {
    if (!isNumber(cutOff)) {
        return std::nullopt;
    }
    const double number = cellNumber(QStringView(cutOff));
    return std::isnan(number) ? std::nullopt : std::optional<double>(number);
}

}  // namespace

// Blanks come off before the plus, so " +0.05 " reads as 0.05.
double cellNumber(std::string_view text) {
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    return CellNumber::fromText(text).value_or(kNaN);
}

// Short texts are narrowed in a buffer on the stack, which spares an allocation per cell; those of
// 64 characters or more take the slower way through UTF-8.
double cellNumber(QStringView text) {
    char buffer[64];
    if (text.size() >= qsizetype(sizeof buffer)) {
        return cellNumber(std::string_view(text.toUtf8().toStdString()));
    }
    // The value texts are ASCII; anything else is no number.
    qsizetype n = 0;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return kNaN;
        }
        buffer[n++] = char(c.unicode());
    }
    return cellNumber(std::string_view(buffer, std::size_t(n)));
}

// With negLog10, 0.01 gives 2, 0 gives +infinity and -3 gives NaN; without it the number passes
// unchanged. A NaN that comes in stays NaN.
double axisValue(double number, bool negLog10) {
    if (!negLog10 || std::isnan(number)) {
        return number;
    }
    if (number == 0) {
        return kInf;
    }
    return number < 0 ? kNaN : -std::log10(number);
}

PlotPoints buildPoints(std::span<const double> x, std::span<const double> y, const PlotAxis& xAxis,
                       const PlotAxis& yAxis) {
    PlotPoints points;
    const std::size_t n = std::min(x.size(), y.size());
    points.rows = qsizetype(n);
    points.x.reserve(n);
    points.y.reserve(n);
    points.row.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Missing values are tested first, on the raw numbers, so a NaN after axisValue can come
        // just from a negative number under -log10. A row with a Null x and a negative y counts
        // once, as a Null.
        if (std::isnan(x[i]) || std::isnan(y[i])) {
            ++points.nullValues;
            continue;
        }
        const double px = axisValue(x[i], xAxis.negLog10);
        const double py = axisValue(y[i], yAxis.negLog10);
        if (std::isnan(px) || std::isnan(py)) {
            ++points.negativeLogs;
            continue;
        }
        // Counted once per point even when both coordinates are infinite, and the point is still
        // kept.
        if (std::isinf(px) || std::isinf(py)) {
            ++points.zeroLogs;
        }
        points.x.push_back(px);
        points.y.push_back(py);
        points.row.push_back(int(i));
    }
    return points;
}

QStringList pointNotes(const PlotPoints& points, const PlotAxis& xAxis, const PlotAxis& yAxis) {
    QStringList notes;
    const auto rows = [](qsizetype n) {
        return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n);
    };
    if (points.nullValues > 0) {
        // Both texts go into one arg call, which fills the places in a single pass, so a column
        // name that holds "%1" is left as it is.
        notes << QStringLiteral("%1 without a value for %2 left out")
                     .arg(rows(points.nullValues),
                          xAxis.column == yAxis.column
                              ? xAxis.column
                              : xAxis.column + QStringLiteral(" or ") + yAxis.column);
    }
    if (points.negativeLogs > 0) {
        notes << QStringLiteral("%1 with a negative value under \u2212log10 left out")
                     .arg(rows(points.negativeLogs));
    }
    if (points.zeroLogs > 0) {
        // zeroLogs does not record which axis had the 0, so with both axes under -log10 the note
        // names both edges.
        const QString edge = yAxis.negLog10 && xAxis.negLog10 ? QStringLiteral("top or right")
                             : yAxis.negLog10                 ? QStringLiteral("top")
                                                              : QStringLiteral("right");
        notes << QStringLiteral("%1 of 0 under \u2212log10 drawn at the %2 edge")
                     .arg(points.zeroLogs == 1 ? QStringLiteral("1 value")
                                               : QStringLiteral("%1 values").arg(points.zeroLogs),
                          edge);
    }
    return notes;
}

// Each criterion is tried against both axes, so a column plotted on both gets a vertical and a
// horizontal line. For example, ABS with a cut-off of 2 on a plain x axis gives vertical lines at
// -2 and 2, while a cut-off of 0.01 on a -log10 y axis gives a horizontal line at 2.
std::vector<ThresholdLine> thresholdLines(std::span<const Criterion> criteria,
                                          const PlotAxis& xAxis, const PlotAxis& yAxis) {
    std::vector<ThresholdLine> lines;
    for (const Criterion& criterion : criteria) {
        const std::optional<double> cutOff = cutOffNumber(criterion.cutOff);
        if (!cutOff) {
            continue;
        }
        for (const PlotAxis* axis : {&xAxis, &yAxis}) {
            if (axis->column.isEmpty() ||
                axis->column.compare(criterion.statistic, Qt::CaseInsensitive) != 0) {
                continue;
            }
            std::vector<double> cuts{*cutOff};
            // A cut-off of 0 stays single, as its two signs would be the same place.
            if (criterion.absolute && *cutOff != 0) {
                cuts = {-std::abs(*cutOff), std::abs(*cutOff)};
            }
            for (const double cut : cuts) {
                const double value = axisValue(cut, axis->negLog10);
                // Drops cuts with no place on the axis: under -log10 the negative half of an ABS
                // pair is NaN and 0 is infinite.
                if (!std::isfinite(value)) {
                    continue;
                }
                const ThresholdLine line{axis == &xAxis, value, criterionText(criterion)};
                // Equality takes in the criterion's text, so a repeated criterion gives one line,
                // while two with different texts at the same value both stay.
                if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
                    lines.push_back(line);
                }
            }
        }
    }
    return lines;
}

// On a volcano the score is the squared distance after scaling: with largest magnitudes 6 and 20,
// the point (3, 10) scores 0.25 + 0.25 = 0.5. No root is taken, since it would not change the
// order.
std::vector<int> mostExtreme(const PlotPoints& points, PlotKind kind, int count) {
    const qsizetype n = points.size();
    if (count <= 0 || n == 0) {
        return {};
    }
    const double sx = largestMagnitude(points.x);
    const double sy = largestMagnitude(points.y);
    std::vector<double> score(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        // A value at the far edge counts as the largest one.
        const double x = std::isinf(points.x[i]) ? sx : points.x[i];
        const double y = std::isinf(points.y[i]) ? sy : points.y[i];
        score[std::size_t(i)] =
            kind == PlotKind::MA ? std::abs(y) : (x / sx) * (x / sx) + (y / sy) * (y / sy);
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        order[std::size_t(i)] = int(i);
    }
    // A count above the number of points yields them all; partial_sort then orders just the part
    // that is returned.
    const std::size_t take = std::min<std::size_t>(std::size_t(count), order.size());
    // Ties go to the earlier row, so the choice never depends on the sort's whims.
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(take), order.end(),
                      [&score](int a, int b) {
                          return score[std::size_t(a)] != score[std::size_t(b)]
                                     ? score[std::size_t(a)] > score[std::size_t(b)]
                                     : a < b;
                      });
    order.resize(take);
    return order;
}

std::vector<int> highestY(const PlotPoints& points, int count) {
    const qsizetype n = points.size();
    if (count <= 0 || n == 0) {
        return {};
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        order[std::size_t(i)] = int(i);
    }
    const std::size_t take = std::min<std::size_t>(std::size_t(count), order.size());
    const std::vector<double>& y = points.y;
    std::partial_sort(
        order.begin(), order.begin() + std::ptrdiff_t(take), order.end(), [&y](int a, int b) {
            // Infinities are compared as they are: +infinity comes before every finite y, and two
            // of them tie and go by place.
            return y[std::size_t(a)] != y[std::size_t(b)] ? y[std::size_t(a)] > y[std::size_t(b)]
                                                          : a < b;
        });
    order.resize(take);
    return order;
}

// Takes rows in any order, with duplicates, and by value because the sorting branch changes them.
// Rows {5, 3, 4, 9, 4} give the runs (3, 5) and (9, 9).
std::vector<std::pair<int, int>> rowRuns(std::vector<int> rows) {
    std::vector<std::pair<int, int>> runs;
    if (rows.empty()) {
        return runs;
    }
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    const std::int64_t first = *low;
    // Widened to 64 bits before subtracting, as the distance between two ints can exceed an int.
    const auto span = std::uint64_t(std::int64_t(*high) - first) + 1;
    // This bounds the bitmap below to rows.size() + 1 words. Three rows spread over 1001 numbers
    // give 1001 / 64 = 15, more than 3, and are sorted instead.
    if (span / 64 > rows.size()) {
        // Few rows far apart: sorted.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (const int r : rows) {
            if (!runs.empty() && runs.back().second + 1 == r) {
                runs.back().second = r;
            } else {
                runs.emplace_back(r, r);
            }
        }
        return runs;
    }
    // Many: a bit a row over their span, read back as runs of set bits, with no sort.
    std::vector<std::uint64_t> marks(std::size_t(span / 64 + 1), 0);
    for (const int r : rows) {
        const auto bit = std::uint64_t(std::int64_t(r) - first);
        // Bit 0 stands for the lowest row, which lets negative row numbers work too; a duplicate
        // sets the same bit again.
        marks[std::size_t(bit / 64)] |= std::uint64_t(1) << (bit % 64);
    }
    const auto rowAt = [first](std::uint64_t bit) { return int(first + std::int64_t(bit)); };
    std::uint64_t bit = 0;
    const std::uint64_t end = std::uint64_t(marks.size()) * 64;
    while (bit < end) {
        // The next set bit, then the next clear one after it.
        std::size_t w = std::size_t(bit / 64);
        // The shifted mask clears the bits before `bit` in its word, so runs already reported are
        // not found again; the words after it are taken whole.
        std::uint64_t word = marks[w] & (~std::uint64_t(0) << (bit % 64));
        while (word == 0 && ++w < marks.size()) {
            word = marks[w];
        }
        if (word == 0) {
            break;
        }
        const std::uint64_t start = w * 64 + unsigned(std::countr_zero(word));
        // Inverting the word turns the search for the end of a run into another search for a set
        // bit. The loop carries on over full words, so a run may cross many of them.
        word = ~marks[w] & (~std::uint64_t(0) << (start % 64));
        while (word == 0 && ++w < marks.size()) {
            word = ~marks[w];
        }
        const std::uint64_t stop = word == 0 ? end : w * 64 + unsigned(std::countr_zero(word));
        // `stop` is the first clear bit, one past the run, hence the - 1. With first = 3 and bits
        // 0, 1, 2 and 6 set, start 0 and stop 3 give rows 3 to 5, then start 6 and stop 7 give row
        // 9 alone.
        runs.emplace_back(rowAt(start), rowAt(stop - 1));
        bit = stop;
    }
    return runs;
}

}  // namespace kestrix
