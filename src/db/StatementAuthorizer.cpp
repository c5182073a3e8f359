#include "db/StatementAuthorizer.h"

namespace kestrix {

namespace {

int rankOf(int action, const char* table) {
    switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            return table != nullptr && sqlite3_strnicmp(table, "sqlite_", 7) == 0 ? 0 : 1;
        default:
            return 2;
    }
}

const char* refusalFor(int action) {
    switch (action) {
        case SQLITE_INSERT:
            return "add rows";
        case SQLITE_UPDATE:
            return "change rows";
        case SQLITE_DELETE:
            return "delete rows";
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            return "attach or detach a database";
        case SQLITE_PRAGMA:
            return "change a setting (PRAGMA)";
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
            return "start or end a transaction";
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TEMP_INDEX:
        case SQLITE_DROP_TEMP_TABLE:
        case SQLITE_DROP_TEMP_TRIGGER:
        case SQLITE_DROP_TEMP_VIEW:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_VIEW:
        case SQLITE_DROP_VTABLE:
            return "drop a table, view, index or trigger";
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_VTABLE:
            return "create a table, view, index or trigger";
        case SQLITE_ALTER_TABLE:
            return "change a table";
        case SQLITE_REINDEX:
        case SQLITE_ANALYZE:
            return "rebuild indexes or statistics";
        default:
            return "do something other than read";
    }
}

}  // namespace

StatementAuthorizer::StatementAuthorizer(sqlite3* db, const QHash<QString, std::size_t>& known)
    : db_(db), known_(known) {
    sqlite3_set_authorizer(db_, authorize, this);
}

StatementAuthorizer::~StatementAuthorizer() {
    sqlite3_set_authorizer(db_, nullptr, nullptr);
}

// Several actions may be refused for one statement (DROP TABLE also deletes from the schema
// table); the message names the one that says most.
void StatementAuthorizer::refuse(const char* what, int rank) {
    if (rank > refusalRank_) {
        refusal_ = what;
        refusalRank_ = rank;
    }
}

int StatementAuthorizer::authorize(void* context, int action, const char* arg1, const char* arg2,
                                   const char*, const char*) {
    auto* self = static_cast<StatementAuthorizer*>(context);
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            if (arg1 == nullptr) {
                return SQLITE_OK;
            }
            if (!self->known_.contains(QString::fromUtf8(arg1).toLower()) &&
                sqlite3_strnicmp(arg1, "sqlite_", 7) != 0) {
                // Table-valued functions such as pragma_table_info or json_each.
                self->refuse(sqlite3_strnicmp(arg1, "pragma_", 7) == 0
                                 ? "read SQLite's own settings (PRAGMA)"
                                 : "read something that is no table of the database",
                             2);
                return SQLITE_DENY;
            }
            self->tables_.insert(arg1);
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            if (arg2 != nullptr && sqlite3_stricmp(arg2, "load_extension") == 0) {
                self->refuse("load an extension", 2);
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        default: {
            // A write to SQLite's own schema table comes before the action that causes it;
            // preparing goes on so that the message can name that action, which is denied.
            // The statement is refused either way.
            const int rank = rankOf(action, arg1);
            self->refuse(refusalFor(action), rank);
            return rank == 0 ? SQLITE_OK : SQLITE_DENY;
        }
    }
}

}  // namespace kestrix
