/*
 * Checks criteria against the column types of Results and runs a statement into a SearchResult,
 * each on a recordset of its own.
 */
#include "project/SearchRun.h"

#include "db/Recordset.h"
#include "query/Criterion.h"

namespace kestrix {

void checkCriteriaTypes(const QList<Criterion>& criteria, const QString& connect,
                        const SearchHooks& hooks) {
    if (criteria.isEmpty()) {
        return;
    }
    Recordset columns;
    columns.Open(resultsColumnsStatement(), connect, hooks);
    // Throws at the first criterion, in list order, whose column holds text, before a statement
    // with it is run. A criterion that names no column of Results passes here without an error.
    for (const Criterion& criterion : criteria) {
        for (int i = 0; i < columns.fieldCount(); ++i) {
            const JetType type = columns.fieldType(i);
            if ((type == JetType::Text || type == JetType::Memo) &&
                columns.fieldName(i).compare(criterion.statistic, Qt::CaseInsensitive) == 0) {
                throw DbError(
                    QStringLiteral("The statement cannot be run on \"%1\": Data type mismatch "
                                   "in criteria expression.")
                        .arg(dataSourceOf(connect)),
                    QStringLiteral("The column %1 of Results holds text, so \"%2\" cannot "
                                   "compare it with a number.")
                        .arg(columns.fieldName(i), criterionText(criterion)));
            }
        }
    }
}

SearchResult runStatement(const QString& statement, const QString& connect,
                          const SearchHooks& hooks) {
    // Checked before opening, to spare the work, and again after it, so that a cancel during the
    // opening stops the run before rows are taken.
    hooks.throwIfCancelled();
    Recordset rs;
    rs.Open(statement, connect, hooks);
    hooks.throwIfCancelled();
    SearchResult result;
    // Names and types share an index and are filled even when no row is found, so an empty result
    // still has its columns.
    for (int i = 0; i < rs.fieldCount(); ++i) {
        result.columnNames << rs.fieldName(i);
        result.columnTypes.push_back(rs.fieldType(i));
    }
    if (rs.RecordCount() > 0) {
        result.rows = rs.takeRows();
    }
    return result;
}

}  // namespace kestrix
