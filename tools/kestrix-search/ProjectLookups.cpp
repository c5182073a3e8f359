/*
 * Reads a project's lookup tables and descriptions through Recordset. The list loaders share one
 * row walker and differ only in their query and in what they append for a row. The other two open
 * their own recordset, as one needs a single row and the other just the column names.
 */
#include "ProjectLookups.h"

#include "db/Recordset.h"
#include "query/Criterion.h"

namespace kestrix {

namespace {

// Opens `source` and calls `read` once per row, in the order the result delivers them.
template <typename ReadRow>
void WalkRows(const QString& source, const QString& connect, ReadRow read) {
    Recordset rs;
    rs.Open(source, connect);
    // The count is taken once and bounds the loop. With no rows, neither the moves nor read are
    // called, and the caller's lists stay as they were.
    const qsizetype n = rs.RecordCount();
    if (n > 0) {
        rs.MoveLast();
        rs.MoveFirst();
    }
    for (qsizetype i = 0; i < n; ++i) {
        read(rs);
        rs.MoveNext();
    }
    rs.Close();
}

}  // namespace

// Both lists grow by one in the same call, so equal indexes belong to the same class. Rows are
// appended: loading twice into the same lookups would double them.
void LoadClasses(const QString& connect, ProjectLookups& lookups) {
    WalkRows(QStringLiteral("Select ClassID,ClassNames From [Class Names] "), connect,
             [&](const Recordset& rs) {
                 lookups.classNames << rs.FieldValue(QStringLiteral("ClassNames")).text();
                 lookups.classIds << rs.FieldValue(QStringLiteral("ClassID")).text();
             });
}

// As with the classes, a display text and its statistic share an index.
void LoadStatistics(const QString& connect, ProjectLookups& lookups) {
    WalkRows(QStringLiteral("Select Statistic, StatisticDisplay From Statistic "), connect,
             [&](const Recordset& rs) {
                 lookups.statisticDisplays
                     << rs.FieldValue(QStringLiteral("StatisticDisplay")).text();
                 lookups.statistics << rs.FieldValue(QStringLiteral("Statistic")).text();
             });
}

void LoadSequenceColumns(const QString& connect, ProjectLookups& lookups) {
    WalkRows(QStringLiteral("Select Field2 From [Sequence Identity] "), connect,
             [&](const Recordset& rs) {
                 lookups.sequenceColumns << rs.FieldValue(QStringLiteral("Field2")).text();
             });
}

// An empty table gives a default ProjectInfo; found is set only when there is a row, which tells
// blank fields from no row at all. Further rows are not read.
ProjectInfo LoadProjectInfo(const QString& connect) {
    ProjectInfo info;
    Recordset rs;
    rs.Open(QStringLiteral("Select * from [Kestrix Display] "), connect);
    if (rs.RecordCount() < 1) {
        return info;
    }
    const auto field = [&](const char* name) {
        return TrimBlanks(rs.FieldValue(QString::fromLatin1(name)).text());
    };
    info.found = true;
    info.project = field("Project");
    info.investigators = field("Investigators");
    info.bioInformatician = field("BioInformatician");
    info.technology = field("Technology");
    info.report = field("Report");
    rs.Close();
    return info;
}

QStringList LoadResultsColumns(const QString& connect) {
    Recordset rs;
    // The condition is never true, so no rows come back, but the result still describes the
    // columns of Results. Their names are returned in the result's order.
    rs.Open(QStringLiteral("SELECT * FROM Results WHERE 1 = 2"), connect);
    QStringList columns;
    for (int i = 0; i < rs.FieldCount(); ++i) {
        columns << rs.FieldName(i);
    }
    return columns;
}

}  // namespace kestrix
