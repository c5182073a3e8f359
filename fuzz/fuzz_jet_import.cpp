// The Jet import: the input taken as a database file, opened, every user table read into an
// SQLite snapshot and every row of it walked as text.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzTempFile.h"
#include "db/Collations.h"
#include "db/DbError.h"
#include "db/JetFile.h"
#include "db/JetImport.h"
#include "db/RunHooks.h"
#include "db/SqliteHandles.h"
#include "db/TableNames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Files that are no whole number of pages are refused before libmdb sees them; padding
    // every input to whole pages lets mutations that change the size reach the reader.
    constexpr std::size_t kPage = 4096;
    std::vector<std::uint8_t> pages(data, data + size);
    pages.resize((size + kPage - 1) / kPage * kPage);
    const FuzzTempFile input(".mdb", pages.data(), pages.size());
    try {
        kestrix::JetFile file(input.path());
        sqlite3* raw = nullptr;
        if (sqlite3_open(":memory:", &raw) != SQLITE_OK) {
            std::abort();
        }
        kestrix::SqliteDb db(raw);
        kestrix::StoreModule::Stores stores;
        if (!kestrix::Collations::install(raw) || !kestrix::StoreModule::install(raw, &stores)) {
            std::abort();
        }
        kestrix::JetImport::createTables(file, raw, stores);
        for (std::size_t i = 0; i < file.tables().size(); ++i) {
            try {
                kestrix::JetImport::importTable(file, i, *stores[i], {});
            } catch (const kestrix::DbError&) {
                continue;  // a damaged table; the others may still be read
            }
            if (file.tables()[i].columns.empty()) {
                continue;
            }
            const std::string sql =
                "SELECT * FROM " + kestrix::quoteIdentifier(kestrix::TableNames::snapshotName(i));
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
                std::abort();  // every imported table can be read back
            }
            kestrix::SqliteStatement guard(stmt);
            std::size_t bytes = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    bytes += std::size_t(sqlite3_column_bytes(stmt, c));
                }
            }
            (void)bytes;
        }
    } catch (const kestrix::DbError&) {
        // A refused file is a good outcome; only crashes, hangs and leaks are faults.
    }
    return 0;
}
