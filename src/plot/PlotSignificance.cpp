/*
 * Colours points by direction: up, down or not significant. significanceColumns picks the fold
 * change and p-value columns, criteriaCutOffs takes their cut-offs from the search's criteria, and
 * significanceGroups gives each point its group from them. The colours, the legend and the draw
 * order then follow from those groups, while significanceLines draws the same cut-offs on
 * whichever of the two columns is plotted.
 */
#include "plot/PlotSignificance.h"

#include <algorithm>
#include <cmath>

namespace kestrix {

namespace {

constexpr std::uint32_t kUpColour = 0xffd62728;
constexpr std::uint32_t kDownColour = 0xff1f5fa8;
constexpr std::uint32_t kNotSignificantColour = 0xffbdbdbd;

// An empty name matches nothing, not even another empty one, so a column that is not there gets no
// cut-off and no line.
bool sameColumn(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// NaN stands for a cut-off that is no number; criteriaCutOffs skips it by its isfinite test.
double cutOffOf(const Criterion& criterion) {
    return isNumber(criterion.cutOff) ? cellNumber(QStringView(criterion.cutOff)) : std::nan("");
}

QString number(double value) {
    return QString::number(value, 'g', 6);
}

}  // namespace

QString colouringName(PointColouring colouring) {
    return colouring == PointColouring::Classes ? QStringLiteral("classes")
                                                : QStringLiteral("direction");
}

// Compares with what colouringName writes, so the two stay in step; `colouring` is left untouched
// when no name matches.
bool colouringFromName(const QString& name, PointColouring* colouring) {
    for (const PointColouring c : {PointColouring::Direction, PointColouring::Classes}) {
        if (name.compare(colouringName(c), Qt::CaseInsensitive) == 0) {
            *colouring = c;
            return true;
        }
    }
    return false;
}

// A volcano has both columns on its axes. Otherwise the fold change is on y and the p-value is not
// taken from the axes, so it is the column a volcano of the same table would have on its y axis by
// default.
SignificanceColumns significanceColumns(PlotKind kind, const PlotAxis& x, const PlotAxis& y,
                                        const QStringList& columns,
                                        const QList<StatisticLabel>& statistics) {
    if (kind == PlotKind::Volcano) {
        return {x.column, y.column};
    }
    return {y.column, defaultAxes(PlotKind::Volcano, columns, statistics).second.column};
}

// The first fitting criterion decides each cut-off, and one without a fitting criterion keeps its
// default from SignificanceCutOffs.
SignificanceCutOffs criteriaCutOffs(std::span<const Criterion> criteria,
                                    const SignificanceColumns& columns) {
    SignificanceCutOffs cutOffs;
    bool fold = false;
    bool p = false;
    for (const Criterion& criterion : criteria) {
        const double cut = cutOffOf(criterion);
        if (!std::isfinite(cut)) {
            continue;
        }
        const bool inclusive = criterion.op == CompareOperator::GreaterOrEqual ||
                               criterion.op == CompareOperator::LessOrEqual ||
                               criterion.op == CompareOperator::Equal;
        const bool below =
            criterion.op == CompareOperator::Less || criterion.op == CompareOperator::LessOrEqual;
        if (!fold && sameColumn(columns.foldChange, criterion.statistic)) {
            // The sign is dropped because the cut-off serves both directions: a criterion at -1
            // and one at 1 both give 1.
            cutOffs.foldChange = std::abs(cut);
            cutOffs.foldInclusive = inclusive;
            // A p-value criterion has to bound from above with a cut-off over 0: "<= 0.01" gives
            // 0.01 included, while ">= 0.05" is passed over and leaves the place to a later one.
            fold = true;
        } else if (!p && below && cut > 0 && sameColumn(columns.pValue, criterion.statistic)) {
            cutOffs.pValue = cut;
            cutOffs.pInclusive = inclusive;
            p = true;
        }
    }
    return cutOffs;
}

std::vector<std::uint8_t> significanceGroups(std::span<const double> foldChanges,
                                             std::span<const double> pValues,
                                             std::span<const int> rows,
                                             const SignificanceCutOffs& cutOffs) {
    // Each point starts as not significant, so the skips below need not set anything.
    std::vector<std::uint8_t> groups(rows.size(), kNotSignificant);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A negative row turns into a huge index here and fails the bounds test like any row past
        // the end.
        const auto r = std::size_t(rows[i]);
        if (r >= foldChanges.size() || r >= pValues.size()) {
            continue;
        }
        const double p = pValues[r];
        const double fold = foldChanges[r];
        // The negated form also turns away a NaN p-value, which fails both comparisons.
        if (!(p < cutOffs.pValue || (cutOffs.pInclusive && p == cutOffs.pValue))) {
            continue;
        }
        // A cut-off of 0 included still parts by sign: a fold change of 0 goes neither way.
        const bool atCut =
            cutOffs.foldInclusive && std::abs(fold) == cutOffs.foldChange && fold != 0;
        // With a cut-off of 1 included, a fold change of 1 is up and -1 is down; without it both
        // stay not significant. A NaN fold change fails every test here and stays so as well.
        if (fold > cutOffs.foldChange || (atCut && fold > 0)) {
            groups[i] = kUp;
        } else if (fold < -cutOffs.foldChange || (atCut && fold < 0)) {
            groups[i] = kDown;
        }
    }
    return groups;
}

// The order must match the values of kUp, kDown and kNotSignificant, since the legend looks its
// colours up by them.
std::vector<std::uint32_t> significanceColours() {
    return {kUpColour, kDownColour, kNotSignificantColour};
}

std::vector<LegendEntry> significanceLegend(std::span<const std::uint8_t> groups) {
    qsizetype counts[3] = {0, 0, 0};
    for (const std::uint8_t g : groups) {
        // Keeps an unexpected group from writing past the three counts.
        if (g < 3) {
            ++counts[g];
        }
    }
    const std::vector<std::uint32_t> colours = significanceColours();
    // All three entries are listed even with a count of 0.
    return {{QStringLiteral("Up"), colours[kUp], counts[kUp]},
            {QStringLiteral("Down"), colours[kDown], counts[kDown]},
            {QStringLiteral("Not significant"), colours[kNotSignificant], counts[kNotSignificant]}};
}

std::vector<int> significanceDrawOrder(std::span<const std::uint8_t> groups) {
    std::vector<int> order(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        order[i] = int(i);
    }
    // Not significant points come first, so drawing in this order puts the up and down points over
    // them. Being stable, it keeps the point order within both parts: up, not, down, not gives 1,
    // 3, 0, 2.
    std::stable_partition(order.begin(), order.end(),
                          [&groups](int p) { return groups[std::size_t(p)] == kNotSignificant; });
    return order;
}

std::vector<ThresholdLine> significanceLines(const SignificanceColumns& columns,
                                             const SignificanceCutOffs& cutOffs, const PlotAxis& x,
                                             const PlotAxis& y) {
    std::vector<ThresholdLine> lines;
    const auto add = [&lines](const PlotAxis& axis, bool vertical, double cut,
                              const QString& text) {
        const double value = axisValue(cut, axis.negLog10);
        // Skips a cut the axis cannot show, such as the negative fold change under -log10.
        if (!std::isfinite(value)) {
            return;
        }
        const ThresholdLine line{vertical, value, text};
        // With a fold change cut-off of 0, -0.0 and 0.0 compare equal and carry the same text, so
        // one line remains.
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
            lines.push_back(line);
        }
    };
    for (const PlotAxis* axis : {&x, &y}) {
        if (sameColumn(columns.foldChange, axis->column)) {
            const QString text =
                QStringLiteral("ABS(%1) %2 %3")
                    .arg(columns.foldChange,
                         cutOffs.foldInclusive ? QStringLiteral(">=") : QStringLiteral(">"),
                         number(cutOffs.foldChange));
            add(*axis, axis == &x, -cutOffs.foldChange, text);
            add(*axis, axis == &x, cutOffs.foldChange, text);
        }
        // A p-value cut-off of 0.05 on a -log10 axis lands at about 1.3. When the column is on
        // neither axis, no line is drawn for it.
        if (sameColumn(columns.pValue, axis->column)) {
            add(*axis, axis == &x, cutOffs.pValue,
                QStringLiteral("%1 %2 %3")
                    .arg(columns.pValue,
                         cutOffs.pInclusive ? QStringLiteral("<=") : QStringLiteral("<"),
                         number(cutOffs.pValue)));
        }
    }
    return lines;
}

}  // namespace kestrix
