/*
 * Gathers what a figure needs from the project database besides its rows. The lookups and the
 * numeric column names are loaded for every search; a filtered search adds its criteria, its
 * checked classes and their flags. The class list is settled before the flags are read, because
 * bit k of a row's mask stands for place k in that list.
 */
#include "plot/PlotContext.h"

#include <cmath>

#include "db/CellNumber.h"
#include "plot/PlotPoints.h"
#include "project/Project.h"
#include "project/SearchRun.h"
#include "query/Criterion.h"
#include "query/SearchState.h"

namespace kestrix {

namespace {

// The ids are pasted into the statement as column names, so the caller must already have dropped
// those that fail isPlainIdentifier.
ClassMembership readMembership(const QString& connect, const PlotClasses& classes) {
    ClassMembership membership;
    if (classes.isEmpty()) {
        return membership;
    }
    QString statement = QStringLiteral("select [Class-Indicator].ID");
    for (const QString& id : classes.ids) {
        statement += QStringLiteral(", [Class-Indicator].") + id;
    }
    statement += QStringLiteral(" from [Class-Indicator]");
    const SearchResult flags = runStatement(statement, connect);
    const TextTable& rows = flags.rows;
    membership.reserve(std::size_t(rows.rowCount()));
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        std::int64_t key = 0;
        if (!membershipKey(cellNumber(rows.cell(r, 0)), key)) {
            continue;
        }
        std::uint64_t mask = 0;
        for (int k = 0; k < classes.ids.size(); ++k) {
            // Column 0 holds the ID, so class k sits in column k + 1.
            if (!rows.isNull(r, k + 1) && cellNumber(rows.cell(r, k + 1)) == 1) {
                // The one is widened before the shift, as k can go past the bits of an int.
                mask |= std::uint64_t(1) << k;
            }
        }
        // Rows sharing a key are merged: masks 1 and 4 give 5.
        membership[key] |= mask;
    }
    return membership;
}

}  // namespace

QStringList numericColumns(const QStringList& names, const std::vector<JetType>& types) {
    QStringList numeric;
    for (qsizetype i = 0; i < names.size() && std::size_t(i) < types.size(); ++i) {
        if (CellNumber::holdsNumbers(types[std::size_t(i)])) {
            numeric << names.at(i);
        }
    }
    return numeric;
}

PlotContext loadPlotContext(const QString& connect, const SearchState& state) {
    const Project project(connect);
    ProjectLookups lookups;
    project.loadStatistics(lookups);
    project.loadSequenceColumns(lookups);
    PlotContext context;
    for (qsizetype i = 0; i < lookups.statistics.size(); ++i) {
        context.statistics.push_back(
            {lookups.statistics.at(i), lookups.statisticDisplays.value(i)});
    }
    context.sequenceColumns = lookups.sequenceColumns;

    const SearchResult columns = runStatement(resultsColumnsStatement(), connect);
    context.numericColumns = numericColumns(columns.columnNames, columns.columnTypes);

    if (state.filterMode) {
        context.criteria = state.filtered.criteria;
        project.loadClasses(lookups);
        PlotClasses classes =
            checkedClasses(true, state.filtered.classIds, state.filtered.classChecked,
                           lookups.classIds, lookups.classNames);
        // A class id goes into the statement bare; the search refuses any other, and so does this.
        PlotClasses usable;
        // Dropping a class moves the later ones down a bit, but each keeps its slot: slots 0, 1, 4
        // without the second class become bits 0 and 1 with slots 0 and 4.
        for (qsizetype i = 0; i < classes.ids.size(); ++i) {
            if (isPlainIdentifier(classes.ids.at(i))) {
                usable.ids << classes.ids.at(i);
                usable.names << classes.names.at(i);
                usable.colourSlots.push_back(classes.colourSlots[std::size_t(i)]);
            }
        }
        context.classes = usable;
        context.membership = readMembership(connect, context.classes);
    }
    return context;
}

}  // namespace kestrix
