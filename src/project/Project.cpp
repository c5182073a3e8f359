/*
 * Reads the lookup lists, project fields and column names of a project database through a
 * Recordset opened anew for each read. The lookups go from readLookup through walkRows, which
 * calls back once per row, and textOf turns each value into text or throws on Null. matchValues
 * uses the same walk but skips Nulls, while info reads one row and resultsColumns only the field
 * names.
 */
#include "project/Project.h"

#include "db/DbError.h"
#include "db/Recordset.h"
#include "project/ValueOrder.h"
#include "query/Criterion.h"

namespace kestrix {

namespace {

// A value shown as a label or list item: Null cannot be shown, so it stops the read.
QString textOf(const Recordset& rs, const char* column, const char* table, qsizetype row,
               const QString& connect) {
    // table, row and connect serve the message alone; the value comes from the row rs stands on.
    // An empty text is not Null and passes.
    const Value value = rs.fieldValue(QLatin1String(column));
    if (value.isNull()) {
        throw DbError(QStringLiteral("%1: the column %2 of the table [%3] has no value in row "
                                     "%4. The search window needs a value in every row there.")
                          .arg(dataSourceOf(connect), QLatin1String(column), QLatin1String(table))
                          .arg(row));
    }
    return value.text();
}

// Opens `source` (with `hooks`) and calls `read(rs, row)` once per row (row counted from 1),
// walking from the first row after a move to the last, as every list read does.
template <typename ReadRow>
void walkRows(const QString& source, const QString& connect, const RunHooks& hooks, ReadRow read) {
    Recordset rs;
    rs.Open(source, connect, hooks);
    // The count is taken once and bounds the loop, so `read` must leave the position of rs alone.
    // With no rows `read` is not called and the caller's lists stay as they were.
    const qsizetype n = rs.RecordCount();
    if (n > 0) {
        rs.MoveLast();
        rs.MoveFirst();
    }
    for (qsizetype i = 0; i < n; ++i) {
        read(rs, i + 1);
        rs.MoveNext();
    }
    rs.Close();
}

}  // namespace

std::optional<ProjectInfo> Project::info() const {
    Recordset rs;
    rs.Open(QStringLiteral("Select * from [Kestrix Display] "), connect_);
    if (rs.RecordCount() < 1) {
        return std::nullopt;
    }
    // A Null in any of the five columns makes the whole read throw, naming row 1.
    const auto field = [&](const char* column) {
        return trimBlanks(textOf(rs, column, "Kestrix Display", 1, connect_));
    };
    ProjectInfo info;
    info.project = field("Project");
    info.investigators = field("Investigators");
    info.bioInformatician = field("BioInformatician");
    info.technology = field("Technology");
    info.report = field("Report");
    rs.Close();
    return info;
}

void Project::loadClasses(ProjectLookups& lookups) const {
    // Names and IDs are appended in step, so one index means the same class in both lists.
    // ClassNames is listed first, so it is the one reported when both are Null in a row.
    readLookup("Select ClassID,ClassNames From [Class Names] ", "Class Names",
               {{"ClassNames", &lookups.classNames}, {"ClassID", &lookups.classIds}});
}

void Project::loadStatistics(ProjectLookups& lookups) const {
    readLookup(
        "Select Statistic, StatisticDisplay From Statistic ", "Statistic",
        {{"StatisticDisplay", &lookups.statisticDisplays}, {"Statistic", &lookups.statistics}});
}

void Project::loadSequenceColumns(ProjectLookups& lookups) const {
    readLookup("Select Field2 From [Sequence Identity] ", "Sequence Identity",
               {{"Field2", &lookups.sequenceColumns}});
}

void Project::readLookup(const char* statement, const char* table,
                         std::initializer_list<LookupColumn> columns) const {
    // Values are appended to what the lists hold: loading twice into the same lookups would double
    // them, and a Null midway leaves the earlier rows in place.
    walkRows(QString::fromLatin1(statement), connect_, {}, [&](const Recordset& rs, qsizetype row) {
        for (const LookupColumn& column : columns) {
            *column.list << textOf(rs, column.name, table, row, connect_);
        }
    });
}

ProjectLookups Project::lookups() const {
    // The order decides which table's error is seen when several are at fault. A throw loses the
    // local lists, so the caller gets no half-filled result.
    ProjectLookups lookups;
    loadClasses(lookups);
    loadSequenceColumns(lookups);
    loadStatistics(lookups);
    return lookups;
}

QStringList Project::matchValues(const QString& column, const RunHooks& hooks) const {
    QStringList values;
    JetType type = JetType::Text;
    walkRows(matchValuesStatement(column), connect_, hooks,
             [&](const Recordset& rs, qsizetype row) {
                 // The values are kept as text, so the column's type is noted for the sort. With
                 // no rows it stays Text, and there is nothing to sort.
                 if (row == 1) {
                     type = rs.fieldType(0);
                 }
                 const Value value = rs.fieldValue(0);
                 if (!value.isNull()) {
                     values << value.text();
                 }
             });
    // SQLite gives the distinct values in the order it met them; Jet gives them sorted.
    sortAsJetDistinct(values, type);
    return values;
}

QStringList Project::resultsColumns(const RunHooks& hooks) const {
    Recordset rs;
    rs.Open(resultsColumnsStatement(), connect_, hooks);
    QStringList columns;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        columns << rs.fieldName(i);
    }
    rs.Close();
    return columns;
}

}  // namespace kestrix
