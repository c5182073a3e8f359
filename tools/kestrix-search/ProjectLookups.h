#pragma once

#include <QString>
#include <QStringList>

namespace kestrix {

// The lookup lists the search window fills at start-up, read with the same statements.
struct ProjectLookups {
    QStringList classIds;  // ClassID of Class Names, table order
    QStringList classNames;
    QStringList statistics;  // Statistic of Statistic, table order
    QStringList statisticDisplays;
    QStringList sequenceColumns;  // Field2 of Sequence Identity, table order
};

// The five project fields of the first Kestrix Display row, trimmed of blanks.
struct ProjectInfo {
    bool found = false;  // false when the table has no row
    QString project, investigators, bioInformatician, technology, report;
};

// Each reads one lookup table; DbError when the file or the table cannot be read.
void LoadClasses(const QString& connect, ProjectLookups& lookups);
void LoadStatistics(const QString& connect, ProjectLookups& lookups);
void LoadSequenceColumns(const QString& connect, ProjectLookups& lookups);
ProjectInfo LoadProjectInfo(const QString& connect);

// The columns of Results in table order, as the field chooser learns them.
QStringList LoadResultsColumns(const QString& connect);

}  // namespace kestrix
