#include "db/StoreModule.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <string>

#include "db/ColumnStore.h"
#include "db/SnapshotTypes.h"
#include "db/SqliteHandles.h"
#include "db/TableNames.h"
#include "db/TableStream.h"

namespace kestrix::StoreModule {

namespace {

constexpr const char* kModule = "kestrix_store";

// Plans: idxNum 0 a full scan, 1 the row of one rowid, 2 | column << 2 the rows with one value
// of an indexed column, 3 the scan of a streamed table.
constexpr int kScan = 0;
constexpr int kRowid = 1;
constexpr int kValue = 2;
constexpr int kStream = 3;

struct Client {
    const Stores* stores = nullptr;
    Streams* streams = nullptr;
};

struct Table {
    sqlite3_vtab base{};
    const ColumnStore* store = nullptr;
    std::size_t index = 0;
    Streams* streams = nullptr;
};

struct Cursor {
    sqlite3_vtab_cursor base{};
    const ColumnStore* store = nullptr;
    std::int64_t row = 0;
    std::int64_t end = 0;  // a full scan's end; -1 while following an index
    int column = -1;       // the indexed column followed
    std::int64_t value = 0;
    // A streamed scan: the window of rows read, `row` within it, and the number of its first.
    Table* table = nullptr;
    std::unique_ptr<TableStream> stream;
    std::shared_ptr<const ColumnStore> window;
    std::int64_t first = 0;
};

void destroyClient(void* client) {
    delete static_cast<Client*>(client);
}

int connect(sqlite3* db, void* client, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error) {
    const auto* stores = static_cast<const Client*>(client)->stores;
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
    table->index = index;
    table->streams = static_cast<const Client*>(client)->streams;
    *out = &table->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vtab) {
    delete reinterpret_cast<Table*>(vtab);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    const Table& table = *reinterpret_cast<Table*>(vtab);
    if (table.streams != nullptr && table.streams->streamed(table.index)) {
        // Read once from the start to the end, so that it is the outer loop of a join.
        const double rows =
            double(std::max<std::int64_t>(table.streams->streamRows(table.index), 1));
        info->idxNum = kStream;
        info->idxStr = const_cast<char*>("stream");
        info->estimatedCost = rows;
        info->estimatedRows = sqlite3_int64(rows);
        return SQLITE_OK;
    }
    const ColumnStore& store = *table.store;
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
    cursor->table = reinterpret_cast<Table*>(vtab);
    cursor->store = cursor->table->store;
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

// Moves a streamed scan to the next window with rows (none at the end); false when reading
// failed, which the streams are told.
bool nextWindow(Cursor* cursor) {
    Streams& streams = *cursor->table->streams;
    try {
        if (cursor->window) {
            cursor->first += cursor->window->rowCount();
        }
        cursor->row = 0;
        do {
            cursor->window = cursor->stream->next();
        } while (cursor->window && cursor->window->rowCount() == 0);
        streams.atWindow(cursor->table->index, cursor->window, cursor->first);
        return true;
    } catch (...) {
        cursor->window.reset();
        streams.failed(std::current_exception());
        return false;
    }
}

int filter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = reinterpret_cast<Cursor*>(base);
    if (idxNum == kStream) {
        cursor->window.reset();
        cursor->stream.reset();
        cursor->first = 0;
        try {
            cursor->stream = cursor->table->streams->open(cursor->table->index);
        } catch (...) {
            cursor->table->streams->failed(std::current_exception());
            return SQLITE_ERROR;
        }
        return nextWindow(cursor) ? SQLITE_OK : SQLITE_ERROR;
    }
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
    if (cursor->stream) {
        if (++cursor->row >= cursor->window->rowCount()) {
            return nextWindow(cursor) ? SQLITE_OK : SQLITE_ERROR;
        }
        return SQLITE_OK;
    }
    if (cursor->column >= 0) {
        cursor->row = cursor->store->nextWith(cursor->column, cursor->row, cursor->value);
    } else {
        ++cursor->row;
    }
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base) {
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    if (cursor->stream) {
        return cursor->window ? 0 : 1;
    }
    return cursor->column >= 0 ? cursor->row < 0 : cursor->row >= cursor->end;
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    const JetCell cell = cursor->stream ? cursor->window->cell(cursor->row, column)
                                        : cursor->store->cell(cursor->row, column);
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
            // The store does not change while a statement reads it, nor does a window go
            // before the cursor leaves it.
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
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    *out = (cursor->stream ? cursor->first : 0) + cursor->row + 1;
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

bool install(sqlite3* db, const Stores* stores, Streams* streams) {
    auto* client = new Client{stores, streams};
    return sqlite3_create_module_v2(db, kModule, &kStoreModule, client, destroyClient) == SQLITE_OK;
}

std::string createStatement(std::size_t index) {
    return "CREATE VIRTUAL TABLE " + quoteIdentifier(TableNames::snapshotName(index)) + " USING " +
           kModule + "(" + std::to_string(index) + ")";
}

}  // namespace kestrix::StoreModule
