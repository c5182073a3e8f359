#include "project/SearchRun.h"

#include <QRegularExpression>

#include "db/Recordset.h"

namespace kestrix {

namespace {

void StopIfCancelled(const SearchHooks& hooks) {
    if (hooks.cancelRequested && hooks.cancelRequested()) {
        throw SearchCancelled();
    }
}

}  // namespace

void CheckCriteriaTypes(const QStringList& criteria, const QString& connect) {
    if (criteria.isEmpty()) {
        return;
    }
    // A criterion line: "S >= 2" or "ABS(S) >= 2", S a plain name.
    static const QRegularExpression line(
        QStringLiteral("^\\s*(?:ABS\\(\\s*(\\w+)\\s*\\)|(\\w+))\\s*[<>=]"),
        QRegularExpression::CaseInsensitiveOption);
    Recordset columns;
    columns.Open(QStringLiteral("SELECT * FROM Results WHERE 1 = 2"), connect);
    for (const QString& criterion : criteria) {
        const QRegularExpressionMatch m = line.match(criterion);
        if (!m.hasMatch()) {
            continue;
        }
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        for (int i = 0; i < columns.FieldCount(); ++i) {
            const JetType type = columns.FieldType(i);
            if ((type == JetType::Text || type == JetType::Memo) &&
                columns.FieldName(i).compare(name, Qt::CaseInsensitive) == 0) {
                throw DbError(
                    QStringLiteral("The statement cannot be run on \"%1\": Data type mismatch "
                                   "in criteria expression.")
                        .arg(DataSourceOf(connect)),
                    QStringLiteral("The column %1 of Results holds text, so \"%2\" cannot "
                                   "compare it with a number.")
                        .arg(columns.FieldName(i), criterion));
            }
        }
    }
}

SearchResult RunStatement(const QString& statement, const QString& connect,
                          const SearchHooks& hooks) {
    StopIfCancelled(hooks);
    Recordset rs;
    rs.Open(statement, connect, [&hooks] {
        StopIfCancelled(hooks);
        if (hooks.beforeRows) {
            hooks.beforeRows();
        }
    });
    StopIfCancelled(hooks);
    SearchResult result;
    for (int i = 0; i < rs.FieldCount(); ++i) {
        result.columnNames << rs.FieldName(i);
        result.columnTypes.push_back(rs.FieldType(i));
    }
    if (rs.RecordCount() > 0) {
        result.rows = rs.TakeRows();
    }
    return result;
}

}  // namespace kestrix
