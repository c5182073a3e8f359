/*
 * Works out what numeric columns measure by running regular expressions over their names and
 * labels, and picks the starting axes of a volcano or MA figure from that. defaultAxes puts the
 * statistics ahead of the other columns and takes the first column that roleOf gives each wanted
 * role; a role nobody fills travels on as an empty column name. The remaining functions turn axes
 * and kinds into text, or text back into a kind. No state is kept between calls.
 */
#include "plot/PlotAxes.h"

#include <QRegularExpression>

namespace kestrix {

namespace {

// Patterns over a name or label, tried in this order: an adjusted p-value's name often holds a
// plain p-value's pattern too.
struct RolePattern {
    StatisticRole role;
    const char* pattern;
};

// The first entry that matches wins, so "mean_fold_change" is a fold change although "mean" also
// stands in the last entry. One-letter names such as M, A and P are anchored at both ends; without
// that they would match almost any column.
const RolePattern kPatterns[] = {
    {StatisticRole::AdjustedPValue,
     R"(adj[._ ]?p|p[._ ]?adj|padj|fdr|q[._ -]?val|false discovery|bonferroni|\bbh\b)"},
    {StatisticRole::PValue, R"(p[._ -]?val|^p$|^prob|probability)"},
    {StatisticRole::FoldChange, R"(log[._ ]?2?[._ ]?fc|fold|\bfc\b|^fc|ratio|^m$)"},
    {StatisticRole::AverageExpression,
     R"(ave?g?[._ ]?expr|average|mean|basemean|intensity|^a$|^amean)"},
};

bool matches(const char* pattern, const QString& text) {
    // roleOf's label is empty by default, so this skips building an expression for it.
    if (text.isEmpty()) {
        return false;
    }
    const QRegularExpression re(QString::fromLatin1(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

bool isStatistic(const QString& column, const QList<StatisticLabel>& statistics) {
    for (const StatisticLabel& s : statistics) {
        if (s.name.compare(column, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// The numeric columns, statistics first, each group in column order.
QStringList candidates(const QStringList& numericColumns, const QList<StatisticLabel>& statistics) {
    QStringList first;
    QStringList rest;
    for (const QString& column : numericColumns) {
        (isStatistic(column, statistics) ? first : rest) << column;
    }
    return first + rest;
}

// Returns the first match, so the order of `ordered` decides between several columns with the same
// role.
QString columnWithRole(StatisticRole role, const QStringList& ordered,
                       const QList<StatisticLabel>& statistics) {
    for (const QString& column : ordered) {
        if (roleOf(column, statisticLabelOf(column, statistics)) == role) {
            return column;
        }
    }
    return {};
}

}  // namespace

StatisticRole roleOf(const QString& name, const QString& label) {
    for (const RolePattern& p : kPatterns) {
        // Name and label are both tried before the next pattern: a column "P.Value" labelled "FDR"
        // is an adjusted p-value, because the label matches the first entry.
        if (matches(p.pattern, name) || matches(p.pattern, label)) {
            return p.role;
        }
    }
    return StatisticRole::None;
}

std::pair<PlotAxis, PlotAxis> defaultAxes(PlotKind kind, const QStringList& numericColumns,
                                          const QList<StatisticLabel>& statistics) {
    const QStringList ordered = candidates(numericColumns, statistics);
    const QString fold = columnWithRole(StatisticRole::FoldChange, ordered, statistics);
    QString p = columnWithRole(StatisticRole::AdjustedPValue, ordered, statistics);
    // The plain p-value is looked for only when no column at all has the adjusted role.
    if (p.isEmpty()) {
        p = columnWithRole(StatisticRole::PValue, ordered, statistics);
    }
    const QString average = columnWithRole(StatisticRole::AverageExpression, ordered, statistics);

    // No other column stands in for a role: a volcano of a t statistic against itself means
    // nothing. An axis left empty is for the person to choose.
    const QString x = kind == PlotKind::Volcano ? fold : average;
    // With the columns logFC and PValue, a volcano gets both axes, while an MA figure gets logFC
    // as y and an empty x.
    const QString y = kind == PlotKind::Volcano ? p : fold;
    return {PlotAxis{x, false}, PlotAxis{y, kind == PlotKind::Volcano}};
}

// The first statistic of that name wins, and one with an empty label gives the same result as no
// statistic.
QString statisticLabelOf(const QString& column, const QList<StatisticLabel>& statistics) {
    for (const StatisticLabel& s : statistics) {
        if (s.name.compare(column, Qt::CaseInsensitive) == 0) {
            return s.display;
        }
    }
    return {};
}

QString missingAxisNote(PlotKind kind, bool x) {
    const QString what =
        kind == PlotKind::Volcano
            ? (x ? QStringLiteral("fold-change") : QStringLiteral("p-value"))
            : (x ? QStringLiteral("average-expression") : QStringLiteral("fold-change"));
    return QStringLiteral("No %1 column among the rows' numbers: choose the %2 axis (%3).")
        .arg(what, x ? QStringLiteral("x") : QStringLiteral("y"),
             x ? QStringLiteral("X above, or --plot-x") : QStringLiteral("Y above, or --plot-y"));
}

QString axisTitle(const PlotAxis& axis, const QList<StatisticLabel>& statistics) {
    QString title = statisticLabelOf(axis.column, statistics).trimmed();
    // A label of nothing but spaces counts as missing after trimming.
    if (title.isEmpty()) {
        title = axis.column;
    }
    return axis.negLog10 ? QStringLiteral("\u2212log10(%1)").arg(title) : title;
}

QString kindName(PlotKind kind) {
    return kind == PlotKind::Volcano ? QStringLiteral("volcano") : QStringLiteral("ma");
}

// Case and surrounding spaces don't matter, so " MA " is accepted. On false, `*kind` keeps its old
// value.
bool kindFromName(const QString& name, PlotKind* kind) {
    const QString lower = name.trimmed().toLower();
    if (lower == u"volcano") {
        *kind = PlotKind::Volcano;
        return true;
    }
    if (lower == u"ma") {
        *kind = PlotKind::MA;
        return true;
    }
    return false;
}

}  // namespace kestrix
