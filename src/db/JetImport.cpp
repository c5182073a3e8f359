#include "db/JetImport.h"

#include <algorithm>
#include <new>

#include "db/ColumnStore.h"
#include "db/DamagedData.h"
#include "db/DbError.h"
#include "db/JetFile.h"
#include "db/ReadingThreads.h"
#include "db/RowBatch.h"
#include "db/RunHooks.h"
#include "db/SqliteHandles.h"
#include "db/StoreAppender.h"

namespace kestrix::JetImport {

namespace {

// Threads that fill the columns: a few, as each is woken for every batch; none under a limit
// on the address space.
unsigned appendThreads() {
    const unsigned all = readingThreads();
    return all > 1 ? std::min(all, 8u) : 0;
}

}  // namespace

void createTables(const JetRowSource& file, sqlite3* db, StoreModule::Stores& stores) {
    stores.clear();
    for (std::size_t index = 0; index < file.tables().size(); ++index) {
        const JetTableInfo& table = file.tables()[index];
        // Added even for a table without columns, which gets no SQLite table, so that a store's
        // position still equals the index passed to createStatement.
        stores.push_back(std::make_shared<ColumnStore>(table.columns));
        if (table.columns.empty()) {
            continue;
        }
        const std::string sql = StoreModule::createStatement(index);
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw DbError("The table \"" + table.name + "\" of \"" + file.path() +
                          "\" cannot be loaded: " + sqlite3_errmsg(db) + ".");
        }
    }
}

ImportedSize importTable(JetRowSource& file, std::size_t index, ColumnStore& store,
                         const RunHooks& hooks) {
    const JetTableInfo& table = file.tables().at(index);
    store.clear();
    // A table without columns is one whose definition cannot be read: the file says why.
    if (table.columns.empty()) {
        file.readRows(index, [](const std::vector<JetCell>&) {});
        return {};
    }
    // The definition's count sizes the columns, so they never copy themselves as they grow.
    store.reserve(table.rowCount);
    RunProgress progress;
    progress.step = RunProgress::Step::ReadingTable;
    progress.table = QString::fromStdString(table.name);
    progress.total = table.rowCount;
    if (hooks.progress) {
        hooks.progress(progress);
    }
    try {
        std::int64_t told = 0;
        // The columns are filled on threads of their own while the next batch is read.
        StoreAppender appender(store, appendThreads());
        file.readBatches(index, [&](const RowBatch& batch) {
            // Thrown from here, the cancel also stops the reader of the rows.
            hooks.throwIfCancelled();
            appender.append(batch);
            if (hooks.progress && store.rowCount() - told >= 4096) {
                told = store.rowCount();
                progress.done = told;
                hooks.progress(progress);
            }
        });
        appender.finish();
        hooks.throwIfCancelled();
        store.finish();
    } catch (const DamagedData& e) {
        store.clear();
        throw DbError("The table \"" + table.name + "\" of \"" + file.path() +
                      "\" cannot be loaded: " + e.what() + ".");
    } catch (const std::bad_alloc&) {
        store.clear();
        throw DbError("The table \"" + table.name + "\" of \"" + file.path() +
                      "\" cannot be loaded: there is not enough memory.");
    } catch (...) {
        store.clear();
        throw;
    }
    if (hooks.progress) {
        progress.done = store.rowCount();
        hooks.progress(progress);
    }
    return {store.rowCount(), store.textBytes()};
}

}  // namespace kestrix::JetImport
