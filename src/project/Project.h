#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

#include "db/RunHooks.h"

namespace kestrix {

// The lookup lists of a project, in table order, as the search window's lists hold them.
struct ProjectLookups {
    QStringList classIds;  // ClassID of Class Names
    QStringList classNames;
    QStringList statistics;  // Statistic of Statistic
    QStringList statisticDisplays;
    QStringList sequenceColumns;  // Field2 of Sequence Identity
};

// The five project fields of the first Kestrix Display row, trimmed of blanks.
struct ProjectInfo {
    QString project, investigators, bioInformatician, technology, report;
};

// One project database, named by its connection string. Nothing is held open: every read
// opens its own recordset and closes it. Every failure raises DbError; a Null where a label or
// a list item needs a value is one of them, with the same message wherever it is read.
class Project {
public:
    explicit Project(QString connect) : connect_(std::move(connect)) {}

    const QString& connectionString() const { return connect_; }

    // The project fields; nullopt when Kestrix Display has no row.
    std::optional<ProjectInfo> info() const;
    // Each fills its lists of `lookups` from its lookup table.
    void loadClasses(ProjectLookups& lookups) const;
    void loadStatistics(ProjectLookups& lookups) const;
    void loadSequenceColumns(ProjectLookups& lookups) const;
    // The four start-up lookups, in the order the search window reads them.
    ProjectLookups lookups() const;

    // The distinct values of an identifier column that are neither Null nor empty, sorted as
    // Jet sorts the rows of a SELECT DISTINCT (see sortAsJetDistinct). Results is read into the
    // snapshot on first use: `hooks` follow and stop that and the statement.
    QStringList matchValues(const QString& column, const RunHooks& hooks = {}) const;
    // The columns of Results in table order, read with a statement that returns no rows (the
    // table's rows are read into the snapshot on the way: `hooks` follow and stop that).
    QStringList resultsColumns(const RunHooks& hooks = {}) const;

private:
    // A column of a lookup table and the list its values go to.
    struct LookupColumn {
        const char* name;
        QStringList* list;
    };
    // Appends the values of `columns`, row by row, checking them in the order given.
    void readLookup(const char* statement, const char* table,
                    std::initializer_list<LookupColumn> columns) const;

    QString connect_;
};

}  // namespace kestrix
