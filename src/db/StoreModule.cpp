#include "db/StoreModule.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <string>

#include "db/ColumnStore.h"
#include "db/SnapshotTypes.h"
#include "db/SqliteHandles.h"
#include "db/TableNames.h"

namespace kestrix::StoreModule {

namespace {

constexpr const char* kModule = "kestrix_store";

// Plans: idxNum 0 a full scan, 1 the row of one rowid, 2 | column << 2 the rows with one value
// of an indexed column.
constexpr int kScan = 0;
constexpr int kRowid = 1;
constexpr int kValue = 2;

struct Table {
    sqlite3_vtab base{};
    const ColumnStore* store = nullptr;
};

struct Cursor {
    sqlite3_vtab_cursor base{};
    const ColumnStore* store = nullptr;
    std::int64_t row = 0;
    std::int64_t end = 0;  // a full scan's end; -1 while following an index
    int column = -1;       // the indexed column followed
    std::int64_t value = 0;
};

int connect(sqlite3* db, void* client, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error) {
    const auto* stores = static_cast<const Stores*>(client);
    const std::size_t index = argc > 3 ? std::size_t(std::strtoull(argv[3], nullptr, 10)) : 0;
    if (argc <= 3 || index >= stores->size() || !(*stores)[index]) {
        *error = sqlite3_mprintf("no store for this table");
        return SQLITE_ERROR;
    }
    const ColumnStore& store = *(*stores)[index];
    std::string sql = "CREATE TABLE x(";
    for (int c = 0; c < store.columnCount(); ++c) {
        sql += c > 0 ? ", " : "";
        sql += quoteIdentifier(store.name(c));
        sql += ' ';
        sql += SnapshotTypes::declaration(store.type(c));
    }
    sql += ')';
    const int rc = sqlite3_declare_vtab(db, sql.c_str());
    if (rc != SQLITE_OK) {
        return rc;
    }
    auto* table = new Table;
    table->store = &store;
    *out = &table->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vtab) {
    delete reinterpret_cast<Table*>(vtab);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    const ColumnStore& store = *reinterpret_cast<Table*>(vtab)->store;
    const double rows = double(std::max<std::int64_t>(store.rowCount(), 1));
    info->idxNum = kScan;
    info->estimatedCost = rows;
    info->estimatedRows = sqlite3_int64(rows);
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) {
            continue;
        }
        const int column = constraint.iColumn;
        const bool rowid = column < 0;
        if (!rowid && !store.hasIndex(column)) {
            continue;
        }
        info->idxNum = rowid ? kRowid : kValue | (column << 2);
        // Shown by EXPLAIN QUERY PLAN.
        info->idxStr = sqlite3_mprintf(rowid ? "rowid=?" : "column %d=?", column);
        info->needToFreeIdxStr = 1;
        info->estimatedCost = rowid ? 1 : 2;
        info->estimatedRows = rowid ? 1 : 2;
        if (rowid) {
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        }
        // SQLite checks the value itself as well: a lookup may give more rows, never fewer.
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 0;
        break;
    }
    return SQLITE_OK;
}

int open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    auto* cursor = new Cursor;
    cursor->store = reinterpret_cast<Table*>(vtab)->store;
    *out = &cursor->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

// The whole number a value compares equal to, if any.
bool wholeNumber(sqlite3_value* value, std::int64_t& out) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            out = sqlite3_value_int64(value);
            return true;
        case SQLITE_FLOAT: {
            // The range first: a cast of a double beyond int64's range is undefined.
            const double d = sqlite3_value_double(value);
            if (!(d >= -9.2e18 && d <= 9.2e18)) {
                return false;
            }
            out = std::int64_t(d);
            return double(out) == d;
        }
        default:
            return false;
    }
}

int filter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = reinterpret_cast<Cursor*>(base);
    const std::int64_t rows = cursor->store->rowCount();
    cursor->row = 0;
    cursor->end = rows;
    cursor->column = -1;
    if (argc < 1 || idxNum == kScan) {
        return SQLITE_OK;
    }
    const int type = sqlite3_value_type(argv[0]);
    std::int64_t value = 0;
    if (type == SQLITE_NULL) {
        cursor->end = 0;  // nothing equals Null
        return SQLITE_OK;
    }
    if (!wholeNumber(argv[0], value)) {
        // Text, a fraction: a full scan, which SQLite's own comparison filters.
        return SQLITE_OK;
    }
    if (idxNum == kRowid) {
        const bool found = value >= 1 && value <= rows;
        cursor->row = found ? value - 1 : 0;
        cursor->end = found ? value : 0;
        return SQLITE_OK;
    }
    cursor->column = idxNum >> 2;
    cursor->value = value;
    cursor->end = -1;
    // Only a Large Number holds values beyond 32 bits.
    const bool wide = cursor->store->type(cursor->column) == JetType::LargeNumber;
    cursor->row = wide || (value >= INT32_MIN && value <= INT32_MAX)
                      ? cursor->store->firstWith(cursor->column, value)
                      : -1;
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base) {
    auto* cursor = reinterpret_cast<Cursor*>(base);
    if (cursor->column >= 0) {
        cursor->row = cursor->store->nextWith(cursor->column, cursor->row, cursor->value);
    } else {
        ++cursor->row;
    }
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base) {
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    return cursor->column >= 0 ? cursor->row < 0 : cursor->row >= cursor->end;
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    const JetCell cell = cursor->store->cell(cursor->row, column);
    switch (cell.kind) {
        case JetCell::Kind::Null:
            break;
        case JetCell::Kind::Integer:
            sqlite3_result_int64(context, cell.integer);
            break;
        case JetCell::Kind::Real:
            sqlite3_result_double(context, cell.real);
            break;
        case JetCell::Kind::Text:
            // The store does not change while a statement reads it.
            sqlite3_result_text(context, cell.bytes.data(), int(cell.bytes.size()), SQLITE_STATIC);
            break;
        case JetCell::Kind::Blob:
            if (cell.bytes.empty()) {
                sqlite3_result_zeroblob(context, 0);
            } else {
                sqlite3_result_blob(context, cell.bytes.data(), int(cell.bytes.size()),
                                    SQLITE_STATIC);
            }
            break;
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* out) {
    *out = reinterpret_cast<Cursor*>(base)->row + 1;
    return SQLITE_OK;
}

// Writes reach the authorizer, which refuses them with a message that says why; should one
// get here all the same, the store stays as it is.
int update(sqlite3_vtab*, int, sqlite3_value**, sqlite3_int64*) {
    return SQLITE_READONLY;
}

const sqlite3_module kStoreModule = {
    /* iVersion */ 0,
    /* xCreate */ connect,
    /* xConnect */ connect,
    /* xBestIndex */ bestIndex,
    /* xDisconnect */ disconnect,
    /* xDestroy */ disconnect,
    /* xOpen */ open,
    /* xClose */ close,
    /* xFilter */ filter,
    /* xNext */ next,
    /* xEof */ eof,
    /* xColumn */ column,
    /* xRowid */ rowid,
    /* xUpdate */ update,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

}  // namespace

bool install(sqlite3* db, const Stores* stores) {
    return sqlite3_create_module_v2(db, kModule, &kStoreModule, const_cast<Stores*>(stores),
                                    nullptr) == SQLITE_OK;
}

std::string createStatement(std::size_t index) {
    return "CREATE VIRTUAL TABLE " + quoteIdentifier(TableNames::snapshotName(index)) + " USING " +
           kModule + "(" + std::to_string(index) + ")";
}

}  // namespace kestrix::StoreModule
