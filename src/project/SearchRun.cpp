#include "project/SearchRun.h"

#include "db/Recordset.h"

namespace kestrix {

namespace {

void StopIfCancelled(const SearchHooks& hooks) {
    if (hooks.cancelRequested && hooks.cancelRequested()) {
        throw SearchCancelled();
    }
}

}  // namespace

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
