#include "db/JetImport.h"

#include <algorithm>
#include <new>

#include "db/ColumnStore.h"
#include "db/DamagedData.h"
#include "db/DbError.h"
#include "db/JetFile.h"
#include "db/ParallelFor.h"
#include "db/RowBatch.h"
#include "db/RunHooks.h"
#include "db/SqliteHandles.h"

namespace kestrix::JetImport {

void createTables(const JetRowSource& file, sqlite3* db, StoreModule::Stores& stores) {
    stores.clear();
    for (std::size_t index = 0; index < file.tables().size(); ++index) {
        const JetTableInfo& table = file.tables()[index];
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
        // A few threads: beyond them, waking every one for each batch costs more than it gains.
        ParallelFor threads(std::min(ParallelFor::defaultThreads(), 4u));
        file.readBatches(index, [&](const RowBatch& batch) {
            // Thrown from here, the cancel also stops the reader of the rows.
            hooks.throwIfCancelled();
            store.append(batch, &threads);
            if (hooks.progress && store.rowCount() - told >= 4096) {
                told = store.rowCount();
                progress.done = told;
                hooks.progress(progress);
            }
        });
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
