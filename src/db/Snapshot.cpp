#include "db/Snapshot.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <optional>
#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "db/Collations.h"
#include "db/DbError.h"
#include "db/IsolatedJetFile.h"
#include "db/JetFile.h"
#include "db/JetImport.h"
#include "db/ColumnStore.h"
#include "db/SnapshotTypes.h"
#include "db/SqliteHandles.h"
#include "db/StatementAuthorizer.h"
#include "db/TableNames.h"
#include "db/CellText.h"
#include "db/SelectList.h"

namespace kestrix {

namespace {

bool onlySeparatorsLeft(const char* tail) {
    for (const char* p = tail; p != nullptr && *p != '\0'; ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            return false;
        }
    }
    return true;
}

// Lets SQLite ask for a cancel every few thousand steps of a statement while it lives; a cancel
// makes the step fail with SQLITE_INTERRUPT.
class CancelWatch {
public:
    CancelWatch(sqlite3* db, const RunHooks& hooks) : db_(db) {
        if (hooks.cancel != nullptr) {
            sqlite3_progress_handler(db_, 4000, &CancelWatch::ask,
                                     const_cast<std::atomic<bool>*>(hooks.cancel));
        }
    }
    ~CancelWatch() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

private:
    static int ask(void* flag) {
        return static_cast<std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
    }
    sqlite3* db_;
};

}  // namespace

struct Snapshot::Impl {
    QString path;
    FileIdentity identity;
    std::unique_ptr<JetRowSource> file;
    // Each table's rows; the connection reads them through StoreModule, so it closes first.
    StoreModule::Stores stores;
    SqliteDb db;
    // Lower-cased table name as the file spells it, and as the snapshot names the table ->
    // index in the file's table list.
    QHash<QString, std::size_t> tableIndex;
    QHash<QString, std::size_t> snapshotIndex;
    std::vector<bool> loaded;
    std::vector<JetImport::ImportedSize> sizes;
    QString keptStatement;
    std::shared_ptr<ResultSet> kept;
    std::mutex running;

    [[noreturn]] void reject(const QString& statement) const {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db.get()));
        static const QString kNoTable = QStringLiteral("no such table: ");
        static const QString kNoColumn = QStringLiteral("no such column: ");
        if (message.startsWith(kNoTable)) {
            throw DbError(QStringLiteral("The table \"%1\" does not exist in \"%2\".")
                              .arg(message.mid(kNoTable.size()), path));
        }
        if (message.startsWith(kNoColumn)) {
            throw DbError(QStringLiteral("The column \"%1\" does not exist in \"%2\".")
                              .arg(message.mid(kNoColumn.size()), path));
        }
        // The statement goes into the details: it may be longer than any message box.
        throw DbError(
            QStringLiteral("The statement cannot be run on \"%1\": %2.").arg(path, message),
            QStringLiteral("Statement: ") + statement);
    }

    [[noreturn]] void refuse(const char* what) const {
        throw DbError(QStringLiteral("The statement was refused: only one SELECT statement can "
                                     "be run on \"%1\", and this one would %2.")
                          .arg(path, QString::fromLatin1(what)));
    }

    // Prepares `sql` while `authorizer` is in force, refusing what it refused.
    SqliteStatement prepare(const QByteArray& sql, const QString& statement,
                            const StatementAuthorizer& authorizer) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v3(db.get(), sql.constData(), int(sql.size()), 0, &raw, &tail);
        SqliteStatement stmt(raw);
        if (authorizer.refusal() != nullptr) {
            refuse(authorizer.refusal());
        }
        if (rc != SQLITE_OK) {
            reject(statement);
        }
        if (!stmt) {
            throw DbError(
                QStringLiteral("The statement for \"%1\" is empty: there is nothing to run.")
                    .arg(path));
        }
        if (!onlySeparatorsLeft(tail)) {
            refuse("run more than one statement");
        }
        if (!sqlite3_stmt_readonly(stmt.get())) {
            refuse("change the database");
        }
        return stmt;
    }

    // The filtered search joins Results and Class-Indicator on ID, scanning Results in full
    // and looking each row up in the other table: an index on the whole-number ID column of
    // every other table keeps that a lookup (and the rows in the order of Results).
    void indexJoinColumns(std::size_t index) {
        const JetTableInfo& table = file->tables()[index];
        if (QString::fromStdString(table.name)
                .compare(QStringLiteral("Results"), Qt::CaseInsensitive) == 0) {
            return;
        }
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const JetColumn& column = table.columns[c];
            const bool whole = column.type == JetType::LongInteger ||
                               column.type == JetType::Integer || column.type == JetType::Byte;
            if (whole && QString::fromStdString(column.name)
                             .compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0) {
                stores[index]->buildIndex(int(c));
            }
        }
    }

    // The store and its columns a result of row numbers refers to, found by rowidStatement.
    struct Referred {
        std::shared_ptr<const ColumnStore> store;
        std::vector<int> columns;
    } referred;

    // For a statement `s` whose every column comes straight from one stored table, the same
    // statement giving that table's row numbers (and `referred` set); else none.
    SqliteStatement rowidStatement(sqlite3_stmt* s, const QByteArray& sql,
                                   const QString& statement, const StatementAuthorizer& authorizer,
                                   const ResultSet& result) {
        referred = {};
        const int columns = sqlite3_column_count(s);
        const char* table = columns > 0 ? sqlite3_column_table_name(s, 0) : nullptr;
        const auto it = table ? snapshotIndex.constFind(QString::fromUtf8(table).toLower())
                              : snapshotIndex.constEnd();
        if (it == snapshotIndex.constEnd()) {
            return {};
        }
        const std::vector<JetColumn>& stored = file->tables()[*it].columns;
        for (int c = 0; c < columns; ++c) {
            const char* origin = sqlite3_column_origin_name(s, c);
            const char* from = sqlite3_column_table_name(s, c);
            if (origin == nullptr || from == nullptr || std::strcmp(from, table) != 0 ||
                result.types[std::size_t(c)] == JetType::Unknown) {
                return {};
            }
            const auto at = std::find_if(stored.begin(), stored.end(), [&](const JetColumn& j) {
                return sqlite3_stricmp(j.name.c_str(), origin) == 0;
            });
            if (at == stored.end()) {
                return {};
            }
            referred.columns.push_back(int(at - stored.begin()));
        }
        // The table is read once (no self-join, no subquery of it), under the name the file
        // gives it, which the mapped statement keeps as its alias.
        const std::string_view text(sql.constData(), std::size_t(sql.size()));
        const std::string quoted = quoteIdentifier(table);
        const std::size_t first = text.find(quoted);
        if (first == std::string_view::npos ||
            text.find(quoted, first + quoted.size()) != std::string_view::npos) {
            return {};
        }
        const std::optional<std::string> rowids =
            SelectList::rowidStatement(text, file->tables()[*it].name);
        if (!rowids) {
            return {};
        }
        try {
            SqliteStatement out = prepare(QByteArray::fromStdString(*rowids), statement, authorizer);
            if (sqlite3_column_count(out.get()) == 1) {
                referred.store = stores[*it];
                return out;
            }
        } catch (const DbError&) {
            // The rewritten statement does not stand on its own: the values are taken instead.
        }
        referred = {};
        return {};
    }

    void load(std::size_t index, const RunHooks& hooks) {
        if (loaded[index]) {
            return;
        }
        sizes[index] = JetImport::importTable(*file, index, *stores[index], hooks);
        loaded[index] = true;
        indexJoinColumns(index);
    }
};

Snapshot::Snapshot(const QString& path, const FileIdentity& identity)
    : d_(std::make_unique<Impl>()) {
    d_->path = path;
    d_->identity = identity;
    // Read in a child process: a damaged file must not take the program down.
    d_->file = std::make_unique<IsolatedJetFile>(path);
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(":memory:", &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    d_->db.reset(raw);
    if (rc != SQLITE_OK || !Collations::install(raw) || !StoreModule::install(raw, &d_->stores)) {
        throw DbError(
            QStringLiteral("No working copy of \"%1\" can be made in memory: %2.")
                .arg(path, QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "out of memory")));
    }
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Everything stays in memory: no journal, no temporary files for big sorts.
    sqlite3_exec(raw, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY",
                 nullptr, nullptr, nullptr);
    JetImport::createTables(*d_->file, raw, d_->stores);
    const auto& tables = d_->file->tables();
    d_->loaded.assign(tables.size(), false);
    d_->sizes.assign(tables.size(), {});
    for (std::size_t i = 0; i < tables.size(); ++i) {
        d_->tableIndex.insert(QString::fromStdString(tables[i].name).toLower(), i);
        d_->snapshotIndex.insert(QString::fromStdString(TableNames::snapshotName(i)), i);
    }
}

Snapshot::~Snapshot() = default;

const QString& Snapshot::path() const {
    return d_->path;
}

const FileIdentity& Snapshot::identity() const {
    return d_->identity;
}

bool Snapshot::isLoaded(const QString& table) const {
    const auto it = d_->tableIndex.constFind(table.toLower());
    return it != d_->tableIndex.constEnd() && d_->loaded[*it];
}

void Snapshot::release(const std::shared_ptr<ResultSet>& result) {
    if (d_->kept == result) {
        d_->kept.reset();
        d_->keptStatement.clear();
    }
}

std::shared_ptr<ResultSet> Snapshot::run(const QString& statement, const RunHooks& hooks) {
    const std::lock_guard<std::mutex> lock(d_->running);
    hooks.throwIfCancelled();
    if (d_->kept && d_->keptStatement == statement) {
        if (hooks.beforeRows && d_->kept->rows.rowCount() > 0) {
            hooks.beforeRows();
        }
        return d_->kept;
    }
    d_->kept.reset();
    d_->keptStatement.clear();
    const QByteArray sql = TableNames::mapTables(statement, d_->tableIndex).toUtf8();
    std::set<std::string> tablesRead;
    {
        const StatementAuthorizer first(d_->db.get(), d_->snapshotIndex);
        d_->prepare(sql, statement, first).reset();
        tablesRead = first.tables();
    }
    // Room for the result, judged from the tables it reads: enough for a whole table, which
    // costs nothing for pages a smaller result never touches.
    std::int64_t expectedRows = 0;
    std::int64_t expectedBytes = 0;
    for (const std::string& table : tablesRead) {
        const auto it = d_->snapshotIndex.constFind(QString::fromUtf8(table).toLower());
        if (it != d_->snapshotIndex.constEnd()) {
            d_->load(*it, hooks);
            expectedRows = std::max(expectedRows, d_->sizes[*it].rows);
            expectedBytes += d_->sizes[*it].textBytes;
        }
    }

    // Kept in force while the statement runs, as SQLite may prepare it again.
    const StatementAuthorizer second(d_->db.get(), d_->snapshotIndex);
    const CancelWatch watch(d_->db.get(), hooks);
    SqliteStatement stmt = d_->prepare(sql, statement, second);
    sqlite3_stmt* s = stmt.get();
    const int columns = sqlite3_column_count(s);

    auto shared = std::make_shared<ResultSet>();
    ResultSet& result = *shared;
    std::vector<bool> computed(std::size_t(columns), false);
    for (int c = 0; c < columns; ++c) {
        result.names.append(QString::fromUtf8(sqlite3_column_name(s, c)));
        const char* declared = sqlite3_column_decltype(s, c);
        result.types.push_back(SnapshotTypes::fromDeclared(declared));
        computed[std::size_t(c)] = declared == nullptr;
    }

    RunProgress progress;
    progress.step = RunProgress::Step::RunningStatement;
    if (hooks.progress) {
        hooks.progress(progress);
    }
    // Steps `step` to its end, calling `take` on each row, with the hooks' progress and cancel.
    qsizetype taken = 0;
    const auto eachRow = [&](sqlite3_stmt* step, const auto& take) {
        int rc = sqlite3_step(step);
        if (rc == SQLITE_ROW && hooks.beforeRows) {
            hooks.beforeRows();
        }
        for (; rc == SQLITE_ROW; rc = sqlite3_step(step), ++taken) {
            if ((taken & 4095) == 4095) {
                hooks.throwIfCancelled();
                if (hooks.progress) {
                    progress.done = taken;
                    hooks.progress(progress);
                }
            }
            take(step);
        }
        if (rc != SQLITE_DONE) {
            hooks.throwIfCancelled();
            d_->reject(statement);
        }
    };

    // When every column is a column of one stored table, the result is that table's row
    // numbers; its cells are read from the store when they are needed.
    if (SqliteStatement rowids = d_->rowidStatement(s, sql, statement, second, result)) {
        stmt.reset();
        std::vector<std::uint32_t> rows;
        rows.reserve(std::size_t(expectedRows));
        eachRow(rowids.get(), [&](sqlite3_stmt* step) {
            rows.push_back(std::uint32_t(sqlite3_column_int64(step, 0) - 1));
        });
        rows.shrink_to_fit();
        result.rows = TextTable::referring(d_->referred.store, std::move(d_->referred.columns),
                                           std::move(rows));
        d_->referred = {};
        d_->kept = shared;
        d_->keptStatement = statement;
        return shared;
    }

    result.rows = TextTable(columns);
    result.rows.reserve(qsizetype(expectedRows), qsizetype(expectedBytes));
    std::string text;
    eachRow(s, [&](sqlite3_stmt* step) {
        for (int c = 0; c < columns; ++c) {
            // One column call a cell; the value functions that follow take no locks.
            sqlite3_value* value = sqlite3_column_value(step, c);
            const int storage = sqlite3_value_type(value);
            JetType& type = result.types[std::size_t(c)];
            if (storage != SQLITE_NULL && computed[std::size_t(c)]) {
                // An expression takes SQLite's type, settled by its first value.
                type = storage == SQLITE_INTEGER ? JetType::LongInteger
                       : storage == SQLITE_FLOAT ? JetType::Double
                       : storage == SQLITE_TEXT  ? JetType::Text
                                                 : JetType::Binary;
                computed[std::size_t(c)] = false;
            }
            JetCell cell;
            switch (storage) {
                case SQLITE_NULL:
                    result.rows.appendCell({}, true);
                    continue;
                case SQLITE_INTEGER:
                    cell.kind = JetCell::Kind::Integer;
                    cell.integer = sqlite3_value_int64(value);
                    break;
                case SQLITE_FLOAT:
                    cell.kind = JetCell::Kind::Real;
                    cell.real = sqlite3_value_double(value);
                    break;
                default:
                    // Text as a blob: sqlite3_value_text would copy every value to end it
                    // with a 0.
                    cell.kind = storage == SQLITE_TEXT ? JetCell::Kind::Text : JetCell::Kind::Blob;
                    cell.bytes = std::string_view(
                        static_cast<const char*>(sqlite3_value_blob(value)),
                        std::size_t(sqlite3_value_bytes(value)));
                    break;
            }
            result.rows.appendCell(cellText(type, cell, text));
        }
    });
    d_->kept = shared;
    d_->keptStatement = statement;
    return shared;
}

}  // namespace kestrix
