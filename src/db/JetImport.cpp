#include "db/JetImport.h"

#include "db/DbError.h"
#include "db/JetFile.h"
#include "db/RunHooks.h"
#include "db/SnapshotTypes.h"
#include "db/SqliteHandles.h"
#include "db/TableNames.h"

namespace kestrix::JetImport {

namespace {

[[noreturn]] void fail(const JetRowSource& file, const std::string& table, sqlite3* db) {
    throw DbError("The table \"" + table + "\" of \"" + file.path() +
                  "\" cannot be loaded: " + sqlite3_errmsg(db) + ".");
}

void exec(const JetRowSource& file, const std::string& table, sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(file, table, db);
    }
}

}  // namespace

void createTables(const JetRowSource& file, sqlite3* db) {
    for (std::size_t index = 0; index < file.tables().size(); ++index) {
        const JetTableInfo& table = file.tables()[index];
        std::string sql = "CREATE TABLE " + quoteIdentifier(TableNames::snapshotName(index)) + " (";
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (c > 0) {
                sql += ", ";
            }
            sql += quoteIdentifier(table.columns[c].name);
            sql += ' ';
            sql += SnapshotTypes::declaration(table.columns[c].type);
        }
        sql += ')';
        if (table.columns.empty()) {
            continue;
        }
        exec(file, table.name, db, sql);
    }
}

ImportedSize importTable(JetRowSource& file, std::size_t index, sqlite3* db,
                         const RunHooks& hooks) {
    const JetTableInfo& table = file.tables().at(index);
    ImportedSize size;
    if (table.columns.empty()) {
        return size;
    }
    std::string sql =
        "INSERT INTO " + quoteIdentifier(TableNames::snapshotName(index)) + " VALUES (";
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        sql += c > 0 ? ",?" : "?";
    }
    sql += ')';
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        fail(file, table.name, db);
    }
    SqliteStatement insert(raw);
    RunProgress progress;
    progress.step = RunProgress::Step::ReadingTable;
    progress.table = QString::fromStdString(table.name);
    progress.total = table.rowCount;
    if (hooks.progress) {
        hooks.progress(progress);
    }
    exec(file, table.name, db, "BEGIN");
    try {
        file.readRows(index, [&](const std::vector<JetCell>& cells) {
            // Thrown from here, the cancel also stops the reader of the rows.
            if ((++size.rows & 1023) == 0) {
                hooks.throwIfCancelled();
                if (hooks.progress && (size.rows & 4095) == 0) {
                    progress.done = size.rows;
                    hooks.progress(progress);
                }
            }
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const JetCell& cell = cells[c];
                const int slot = int(c) + 1;
                switch (cell.kind) {
                    case JetCell::Kind::Null:
                        sqlite3_bind_null(insert.get(), slot);
                        break;
                    case JetCell::Kind::Integer:
                        sqlite3_bind_int64(insert.get(), slot, cell.integer);
                        break;
                    case JetCell::Kind::Real:
                        sqlite3_bind_double(insert.get(), slot, cell.real);
                        break;
                    case JetCell::Kind::Text:
                        size.textBytes += std::int64_t(cell.bytes.size());
                        sqlite3_bind_text(insert.get(), slot,
                                          cell.bytes.data() ? cell.bytes.data() : "",
                                          int(cell.bytes.size()), SQLITE_STATIC);
                        break;
                    case JetCell::Kind::Blob:
                        size.textBytes += 24;
                        if (cell.bytes.empty()) {
                            sqlite3_bind_zeroblob(insert.get(), slot, 0);
                        } else {
                            sqlite3_bind_blob(insert.get(), slot, cell.bytes.data(),
                                              int(cell.bytes.size()), SQLITE_STATIC);
                        }
                        break;
                }
            }
            if (sqlite3_step(insert.get()) != SQLITE_DONE) {
                fail(file, table.name, db);
            }
            sqlite3_reset(insert.get());
        });
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    hooks.throwIfCancelled();
    exec(file, table.name, db, "COMMIT");
    if (hooks.progress) {
        progress.done = size.rows;
        hooks.progress(progress);
    }
    return size;
}

}  // namespace kestrix::JetImport
