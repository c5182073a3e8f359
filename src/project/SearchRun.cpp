#include "project/SearchRun.h"

#include <QRegularExpression>

#include "db/Recordset.h"
#include "query/Criterion.h"

namespace kestrix {

void checkCriteriaTypes(const QStringList& criteria, const QString& connect,
                        const SearchHooks& hooks) {
    if (criteria.isEmpty()) {
        return;
    }
    // A criterion line: "S >= 2" or "ABS(S) >= 2", S a plain name.
    static const QRegularExpression line(
        QStringLiteral("^\\s*(?:ABS\\(\\s*(\\w+)\\s*\\)|(\\w+))\\s*[<>=]"),
        QRegularExpression::CaseInsensitiveOption);
    Recordset columns;
    columns.Open(resultsColumnsStatement(), connect, hooks);
    for (const QString& criterion : criteria) {
        const QRegularExpressionMatch m = line.match(criterion);
        if (!m.hasMatch()) {
            continue;
        }
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        for (int i = 0; i < columns.fieldCount(); ++i) {
            const JetType type = columns.fieldType(i);
            if ((type == JetType::Text || type == JetType::Memo) &&
                columns.fieldName(i).compare(name, Qt::CaseInsensitive) == 0) {
                throw DbError(
                    QStringLiteral("The statement cannot be run on \"%1\": Data type mismatch "
                                   "in criteria expression.")
                        .arg(dataSourceOf(connect)),
                    QStringLiteral("The column %1 of Results holds text, so \"%2\" cannot "
                                   "compare it with a number.")
                        .arg(columns.fieldName(i), criterion));
            }
        }
    }
}

SearchResult runStatement(const QString& statement, const QString& connect,
                          const SearchHooks& hooks) {
    hooks.throwIfCancelled();
    Recordset rs;
    rs.Open(statement, connect, hooks);
    hooks.throwIfCancelled();
    SearchResult result;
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
