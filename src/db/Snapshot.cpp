#include "db/Snapshot.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "db/CellText.h"
#include "db/Collations.h"
#include "db/ColumnStore.h"
#include "db/DbError.h"
#include "db/ExactLiterals.h"
#include "db/IsolatedJetFile.h"
#include "db/JetFile.h"
#include "db/JetImport.h"
#include "db/ReadingThreads.h"
#include "db/SelectList.h"
#include "db/SnapshotTypes.h"
#include "db/SqliteHandles.h"
#include "db/StatementAuthorizer.h"
#include "db/TableNames.h"
#include "db/TableStream.h"

namespace kestrix {

namespace {

// Runs `body`, turning running out of memory into the error a person can act on; what the
// body built is gone by then.
template <typename Body>
void withMemory(const QString& path, Body&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        throw DbError(QStringLiteral("The statement cannot be run on \"%1\": there is not enough "
                                     "memory.")
                          .arg(path));
    }
}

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

// The current row of a statement's own values, made text by each column's type; an
// expression's column takes SQLite's type, settled by its first value.
class ValueRow : public StreamedRow {
public:
    ValueRow(sqlite3_stmt* step, std::vector<JetType>& types)
        : step_(step), types_(&types), computed_(types.size()) {
        for (std::size_t c = 0; c < types.size(); ++c) {
            computed_[c] = types[c] == JetType::Unknown;
        }
    }

    std::string_view cell(int column) const override {
        // One column call a cell; the value functions that follow take no locks.
        sqlite3_value* value = sqlite3_column_value(step_, column);
        const int storage = sqlite3_value_type(value);
        JetType& type = (*types_)[std::size_t(column)];
        if (storage != SQLITE_NULL && computed_[std::size_t(column)]) {
            type = storage == SQLITE_INTEGER ? JetType::LongInteger
                   : storage == SQLITE_FLOAT ? JetType::Double
                   : storage == SQLITE_TEXT  ? JetType::Text
                                             : JetType::Binary;
            computed_[std::size_t(column)] = false;
        }
        JetCell cell;
        switch (storage) {
            case SQLITE_NULL:
                return {};
            case SQLITE_INTEGER:
                cell.kind = JetCell::Kind::Integer;
                cell.integer = sqlite3_value_int64(value);
                break;
            case SQLITE_FLOAT:
                cell.kind = JetCell::Kind::Real;
                cell.real = sqlite3_value_double(value);
                break;
            default:
                // Text as a blob: sqlite3_value_text would copy every value to end it with a 0.
                cell.kind = storage == SQLITE_TEXT ? JetCell::Kind::Text : JetCell::Kind::Blob;
                cell.bytes = std::string_view(static_cast<const char*>(sqlite3_value_blob(value)),
                                              std::size_t(sqlite3_value_bytes(value)));
                break;
        }
        const std::string_view text = cellText(type, cell, scratch_);
        return text.data() ? text : std::string_view("", 0);
    }
    bool isNull(int column) const override {
        return sqlite3_column_type(step_, column) == SQLITE_NULL;
    }

private:
    sqlite3_stmt* step_;
    std::vector<JetType>* types_;
    mutable std::vector<bool> computed_;
    mutable std::string scratch_;
};

// A row of a stored table, by its number.
class StoredRow : public StreamedRow {
public:
    StoredRow(std::shared_ptr<const ColumnStore> store, std::vector<int> columns)
        : columns_(std::move(columns)) {
        setStore(std::move(store));
    }
    std::int64_t row = 0;
    // Moves to row `at` of `store` (a window of a streamed table).
    void moveTo(const std::shared_ptr<const ColumnStore>& store, std::int64_t at) {
        if (store_ != store) {
            setStore(store);
        }
        row = at;
    }

    std::string_view cell(int column) const override {
        return storedCellText(*store_, row, columns_[std::size_t(column)], scratch_);
    }
    bool isNull(int column) const override {
        return store_->isNull(row, columns_[std::size_t(column)]);
    }
    StoredRowRef stored() const override { return {handed_, row, &columns_}; }

private:
    // The references handed out count in a block of their own: the store's own count lies
    // beside what every thread reading the store reads, and would be written for each row.
    void setStore(std::shared_ptr<const ColumnStore> store) {
        store_ = std::move(store);
        handed_ =
            store_ ? std::shared_ptr<const ColumnStore>(
                         std::make_shared<std::shared_ptr<const ColumnStore>>(store_), store_.get())
                   : nullptr;
    }

    std::shared_ptr<const ColumnStore> store_;
    std::shared_ptr<const ColumnStore> handed_;
    std::vector<int> columns_;
    mutable std::string scratch_;
};

// Tables of at least this many rows are read as a stream by the statements that read them.
std::atomic<std::int64_t> streamFrom{50000};

// The function that keeps a row of a streamed table as a statement passes it; named afresh in
// each process, so that no statement a person writes calls it.
const std::string& keepFunction() {
    static const std::string name = [] {
        std::random_device random;
        char text[40];
        std::snprintf(text, sizeof text, "kestrix_keep_%08x%08x", random(), random());
        return std::string(text);
    }();
    return name;
}

// What EXPLAIN QUERY PLAN says of a statement that reads a streamed table.
struct StreamPlan {
    bool streams = false;       // the table is scanned once, as the outer loop, nothing nested
    bool materialises = false;  // rows are sorted or set aside before they come
};

StreamPlan planOf(sqlite3* db, const QByteArray& sql) {
    StreamPlan plan;
    sqlite3_stmt* raw = nullptr;
    const QByteArray explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db, explain.constData(), int(explain.size()), &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        return plan;
    }
    const SqliteStatement stmt(raw);
    int scans = 0;
    bool firstLoop = true;
    bool outer = false;
    bool nested = false;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const int parent = sqlite3_column_int(raw, 1);
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 3));
        const std::string_view detail = text ? text : "";
        const bool loop = detail.starts_with("SCAN ") || detail.starts_with("SEARCH ");
        if (detail.find(StoreModule::kStreamPlan) != std::string_view::npos) {
            ++scans;
            outer = firstLoop && parent == 0;
        }
        if (loop) {
            firstLoop = false;
        }
        if (detail.starts_with("USE TEMP B-TREE")) {
            plan.materialises = true;
        } else if (!loop) {
            // Subqueries, co-routines, compounds, materialised views, OR by several indexes.
            nested = true;
        }
    }
    plan.streams = scans == 1 && outer && !nested;
    return plan;
}

}  // namespace

void Snapshot::streamTablesFrom(std::int64_t rows) {
    streamFrom = rows;
}

struct Snapshot::Impl : StoreModule::Streams {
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
    // The statement prepared last and the tables it reads.
    QByteArray lastSql;
    std::set<std::string> lastTables;

    // The table the statements prepared now read as a stream (none: npos), while they run.
    static constexpr std::size_t kNone = std::size_t(-1);
    std::size_t streamIndex = kNone;
    bool streamOpen = false;                    // a scan of it is under way
    bool streamReading = false;                 // and has not reached the end
    std::shared_ptr<const ColumnStore> window;  // the scan's rows at hand
    std::int64_t windowFirst = 0;
    std::exception_ptr streamError;
    const RunHooks* streamHooks = nullptr;
    std::int64_t rowsTaken = 0;  // by the statement stepping
    // The rows the keep function copies out of the windows, while a statement keeps them; and
    // those it took that are still to be copied, with their windows.
    std::shared_ptr<ColumnStore> keptRows;
    std::vector<ColumnStore::RowsOf> pendingKeep;
    std::int64_t pendingRows = 0;

    bool streamed(std::size_t index) const override { return index == streamIndex; }
    std::int64_t streamRows(std::size_t index) const override {
        return file->tables()[index].rowCount;
    }
    std::unique_ptr<TableStream> open(std::size_t index) override {
        if (streamOpen) {
            // Only a plan that reads the table once streams it.
            throw DbError(QStringLiteral("The statement cannot be run on \"%1\": it reads a "
                                         "table twice at once.")
                              .arg(path));
        }
        if (streamHooks && streamHooks->progress) {
            RunProgress progress;
            progress.step = RunProgress::Step::ReadingTable;
            progress.table = QString::fromStdString(file->tables()[index].name);
            progress.total = file->tables()[index].rowCount;
            streamHooks->progress(progress);
        }
        file->prepareReading();
        streamOpen = true;
        streamReading = true;
        return std::make_unique<TableStream>(*file, index, [this] {
            streamOpen = false;
            streamReading = false;
            window.reset();
        });
    }
    void atWindow(std::size_t index, const std::shared_ptr<const ColumnStore>& at,
                  std::int64_t first) override {
        // Each window held is all its rows, kept or not: a few at a time unless most of their
        // rows are kept, when more go to the threads at once.
        std::int64_t held = 0;
        for (const ColumnStore::RowsOf& part : pendingKeep) {
            held += part.store->rowCount();
        }
        if (!at || pendingRows >= 16384 || (pendingKeep.size() >= 4 && pendingRows * 2 < held)) {
            flushKept();
        }
        window = at;
        windowFirst = first;
        streamReading = at != nullptr;
        if (streamHooks == nullptr) {
            return;
        }
        streamHooks->throwIfCancelled();
        if (streamHooks->progress) {
            RunProgress progress;
            if (at) {
                progress.step = RunProgress::Step::ReadingTable;
                progress.table = QString::fromStdString(file->tables()[index].name);
                progress.total = file->tables()[index].rowCount;
                progress.done = first + at->rowCount();
            } else {
                // Read to the end: the statement goes on with the rows it set aside, if any.
                progress.step = RunProgress::Step::RunningStatement;
                progress.done = rowsTaken;
            }
            streamHooks->progress(progress);
        }
    }
    void failed(std::exception_ptr error) override {
        if (!streamError) {
            streamError = std::move(error);
        }
    }

    // Copies the row of the window at hand whose rowid it is given into `kept`, and gives its
    // rowid there: a statement that sorts its rows keeps their cells as they pass.
    static void keepRow(sqlite3_context* context, int, sqlite3_value** argv) {
        auto* self = static_cast<Impl*>(sqlite3_user_data(context));
        const std::int64_t row = sqlite3_value_int64(argv[0]) - 1 - self->windowFirst;
        if (!self->keptRows || !self->window || row < 0 || row >= self->window->rowCount()) {
            sqlite3_result_error(context, "no row to keep", -1);
            return;
        }
        try {
            // Copied with others, column by column on several threads (see flushKept).
            if (self->pendingKeep.empty() || self->pendingKeep.back().store != self->window) {
                self->pendingKeep.push_back({self->window, {}});
            }
            self->pendingKeep.back().rows.push_back(std::uint32_t(row));
            ++self->pendingRows;
            sqlite3_result_int64(context, self->keptRows->rowCount() + self->pendingRows);
        } catch (...) {
            self->failed(std::current_exception());
            sqlite3_result_error(context, "the row cannot be kept", -1);
        }
    }

    // Copies the rows the keep function took into `keptRows`.
    void flushKept() {
        if (pendingRows == 0) {
            return;
        }
        keptRows->appendRows(pendingKeep, pendingRows >= 8192 ? std::min(readingThreads(), 8u) : 1);
        pendingKeep.clear();
        pendingRows = 0;
    }

    // The plans of the statements prepared last with a table streamed: a statement is
    // prepared several times (its columns, then its rows, each with its row numbers), and one
    // naming many thousand values takes long to parse.
    QHash<QByteArray, StreamPlan> plans;
    StreamPlan planFor(const QByteArray& sql) {
        const QByteArray key = QByteArray::number(qulonglong(streamIndex)) + ':' + sql;
        const auto found = plans.constFind(key);
        if (found != plans.constEnd()) {
            return *found;
        }
        if (plans.size() >= 8) {
            plans.clear();
        }
        const StreamPlan plan = planOf(db.get(), sql);
        plans.insert(key, plan);
        return plan;
    }

    // Raises what a streamed scan raised, once.
    void raiseStreamError() {
        if (streamError) {
            std::exception_ptr error = std::move(streamError);
            streamError = nullptr;
            std::rethrow_exception(error);
        }
    }

    [[noreturn]] void reject(const QString& statement) const {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db.get()));
        static const QString kNoTable = QStringLiteral("no such table: ");
        static const QString kNoColumn = QStringLiteral("no such column: ");
        if (message.startsWith(kNoTable)) {
            // A table of the file that has no table here is one whose definition cannot be
            // read: the file's refusal names it.
            const auto unreadable = snapshotIndex.constFind(message.mid(kNoTable.size()).toLower());
            if (unreadable != snapshotIndex.constEnd() &&
                file->tables()[*unreadable].columns.empty()) {
                file->readRows(*unreadable, [](const std::vector<JetCell>&) {});
            }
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

    // Whether `column` of `table` (any table of the file when empty) is held as exact
    // decimal text; a name that is not a table's (an alias) answers false.
    const ExactLiterals::IsExactColumn exactColumn = [this](QStringView table, QStringView column) {
        const auto exact = [&](std::size_t index, bool& named) {
            for (const JetColumn& c : file->tables()[index].columns) {
                if (QString::fromStdString(c.name).compare(column, Qt::CaseInsensitive) == 0) {
                    named = true;
                    return c.type == JetType::Currency || c.type == JetType::Decimal;
                }
            }
            return true;
        };
        bool named = false;
        if (!table.isEmpty()) {
            const auto it = tableIndex.constFind(table.toString().toLower());
            return it != tableIndex.constEnd() && exact(*it, named) && named;
        }
        // Unqualified: exact in every table that has a column of that name.
        for (std::size_t i = 0; i < file->tables().size(); ++i) {
            if (!exact(i, named)) {
                return false;
            }
        }
        return named;
    };

    // A statement prepared to run, with what it needs kept in force while it steps.
    struct Prepared {
        const QString& statement;
        const QByteArray& sql;
        const StatementAuthorizer& authorizer;
        SqliteStatement stmt;
        // Room for the result, judged from the tables it reads: enough for a whole table,
        // which costs nothing for pages a smaller result never touches.
        std::int64_t expectedRows = 0;
        std::int64_t expectedBytes = 0;
    };

    // The table `tablesRead` stream rather than load: the largest one not read yet, when it
    // has rows enough; none otherwise.
    std::size_t streamCandidate(const std::set<std::string>& tablesRead) const {
        std::size_t best = kNone;
        std::int64_t bestCells = 0;
        for (const std::string& table : tablesRead) {
            const auto it = snapshotIndex.constFind(QString::fromUtf8(table).toLower());
            if (it == snapshotIndex.constEnd() || loaded[*it]) {
                continue;
            }
            const JetTableInfo& info = file->tables()[*it];
            const std::int64_t cells = info.rowCount * std::int64_t(info.columns.size());
            if (!info.columns.empty() && info.rowCount >= streamFrom.load() && cells > bestCells) {
                best = *it;
                bestCells = cells;
            }
        }
        return best;
    }

    // Reads the tables `statement` reads (but the one it streams, if any), prepares it and
    // hands it to `body`, while its authorizer (SQLite may prepare it again) and the cancel
    // watch are in force.
    template <typename Body>
    void withStatement(const QString& statement, const RunHooks& hooks, Body&& body) {
        const QByteArray sql =
            TableNames::mapTables(ExactLiterals::quote(statement, exactColumn), tableIndex)
                .toUtf8();
        // A statement run again (a stream read twice) reads the tables it read before: a
        // long statement is costly to prepare.
        if (sql != lastSql) {
            const StatementAuthorizer first(db.get(), snapshotIndex);
            prepare(sql, statement, first).reset();
            lastTables = first.tables();
            lastSql = sql;
        }
        const std::set<std::string> tablesRead = lastTables;
        const std::size_t candidate = streamCandidate(tablesRead);
        std::int64_t expectedRows = 0;
        std::int64_t expectedBytes = 0;
        for (const std::string& table : tablesRead) {
            const auto it = snapshotIndex.constFind(QString::fromUtf8(table).toLower());
            if (it != snapshotIndex.constEnd() && *it != candidate) {
                load(*it, hooks);
                expectedRows = std::max(expectedRows, sizes[*it].rows);
                expectedBytes += sizes[*it].textBytes;
            }
        }
        // Whatever happens, no statement prepared later streams a table unasked.
        struct Reset {
            Impl& d;
            ~Reset() {
                d.streamIndex = kNone;
                d.streamHooks = nullptr;
                d.streamError = nullptr;
                d.keptRows.reset();
                d.pendingKeep.clear();
                d.pendingRows = 0;
                d.window.reset();
            }
        } reset{*this};
        streamIndex = candidate;
        streamHooks = &hooks;
        const StatementAuthorizer second(db.get(), snapshotIndex);
        const CancelWatch watch(db.get(), hooks);
        SqliteStatement stmt = prepare(sql, statement, second);
        if (candidate != kNone && !planFor(sql).streams) {
            // A plan that would read the table more than once, or not as its outer loop: the
            // table is read whole first, as any other.
            stmt.reset();
            streamIndex = kNone;
            load(candidate, hooks);
            stmt = prepare(sql, statement, second);
        }
        if (streamIndex != kNone) {
            const JetTableInfo& info = file->tables()[streamIndex];
            expectedRows = std::max(expectedRows, info.rowCount);
            expectedBytes += info.rowCount * std::int64_t(info.columns.size()) * 8;
        }
        Prepared p{statement, sql, second, std::move(stmt), expectedRows, expectedBytes};
        body(p);
    }

    // The stored column a result column is taken from as it stands; nullopt for an expression.
    std::optional<std::pair<std::size_t, int>> storedColumn(sqlite3_stmt* s, int c) const {
        const char* origin = sqlite3_column_origin_name(s, c);
        const char* from = sqlite3_column_table_name(s, c);
        const auto it = from ? snapshotIndex.constFind(QString::fromUtf8(from).toLower())
                             : snapshotIndex.constEnd();
        if (origin == nullptr || it == snapshotIndex.constEnd()) {
            return std::nullopt;
        }
        const std::vector<JetColumn>& stored = file->tables()[*it].columns;
        for (std::size_t j = 0; j < stored.size(); ++j) {
            if (sqlite3_stricmp(stored[j].name.c_str(), origin) == 0) {
                return std::make_pair(*it, int(j));
            }
        }
        return std::nullopt;
    }

    StatementColumns describe(sqlite3_stmt* s) const {
        StatementColumns out;
        const int columns = sqlite3_column_count(s);
        for (int c = 0; c < columns; ++c) {
            out.names.append(QString::fromUtf8(sqlite3_column_name(s, c)));
            out.types.push_back(SnapshotTypes::fromDeclared(sqlite3_column_decltype(s, c)));
            const auto stored = storedColumn(s, c);
            out.knownAscii.push_back(stored && loaded[stored->first] &&
                                     stores[stored->first]->asciiOnly(stored->second));
        }
        return out;
    }

    // Steps `step` to its end or until `take` gives false, with the hooks' progress and
    // cancel; the rows taken.
    template <typename Take>
    std::int64_t stepRows(sqlite3_stmt* step, const RunHooks& hooks, const QString& statement,
                          const Take& take) {
        RunProgress progress;
        progress.step = RunProgress::Step::RunningStatement;
        // While a streamed table is read, the reading is the progress.
        if (hooks.progress && streamIndex == kNone) {
            hooks.progress(progress);
        }
        std::int64_t& taken = rowsTaken;
        taken = 0;
        int rc = sqlite3_step(step);
        if (rc == SQLITE_ROW && hooks.beforeRows) {
            hooks.beforeRows();
        }
        for (; rc == SQLITE_ROW; rc = sqlite3_step(step)) {
            if ((taken & 4095) == 4095) {
                hooks.throwIfCancelled();
                if (hooks.progress && !streamReading) {
                    progress.done = taken;
                    hooks.progress(progress);
                }
            }
            ++taken;
            if (!take(step)) {
                return taken;
            }
        }
        if (rc != SQLITE_DONE) {
            hooks.throwIfCancelled();
            raiseStreamError();
            reject(statement);
        }
        return taken;
    }

    // The store and its columns a result of row numbers refers to, found by rowidStatement.
    struct Referred {
        std::shared_ptr<const ColumnStore> store;
        std::vector<int> columns;
    } referred;

    // How the rows of a streamed table come out of a statement of row numbers: straight from
    // the window at hand, or kept (copied out of the windows as they pass) when the statement
    // sets its rows aside before they come, or when the caller keeps them.
    enum class Rows { Stored, Window, Kept };

    // For a statement `s` whose every column comes straight from one stored table, the same
    // statement giving that table's row numbers (and `referred` set); else none. `keep`: the
    // caller holds the rows after the statement ends. `how` tells where the numbers point.
    SqliteStatement rowidStatement(const Prepared& p, const std::vector<JetType>& types, bool keep,
                                   Rows& how) {
        sqlite3_stmt* s = p.stmt.get();
        const QByteArray& sql = p.sql;
        const QString& statement = p.statement;
        const StatementAuthorizer& authorizer = p.authorizer;
        referred = {};
        const int columns = sqlite3_column_count(s);
        const char* table = columns > 0 ? sqlite3_column_table_name(s, 0) : nullptr;
        const auto it = table ? snapshotIndex.constFind(QString::fromUtf8(table).toLower())
                              : snapshotIndex.constEnd();
        if (it == snapshotIndex.constEnd()) {
            return {};
        }
        for (int c = 0; c < columns; ++c) {
            const auto stored = storedColumn(s, c);
            if (!stored || stored->first != *it || types[std::size_t(c)] == JetType::Unknown) {
                return {};
            }
            referred.columns.push_back(stored->second);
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
        const bool streamedTable = *it == streamIndex;
        how = streamedTable ? Rows::Window : Rows::Stored;
        std::optional<std::string> rowids =
            SelectList::rowidStatement(text, file->tables()[*it].name);
        if (rowids && streamedTable) {
            // A statement that sorts its rows hands them on after the scan, its windows gone;
            // the keeping function leaves the plan as it is.
            const StreamPlan plan = planFor(QByteArray::fromStdString(*rowids));
            if (!plan.streams) {
                rowids.reset();
            } else if (keep || plan.materialises) {
                how = Rows::Kept;
                rowids = SelectList::rowidStatement(text, file->tables()[*it].name, keepFunction());
            }
        }
        if (!rowids) {
            return {};
        }
        try {
            SqliteStatement out =
                prepare(QByteArray::fromStdString(*rowids), statement, authorizer);
            if (sqlite3_column_count(out.get()) == 1) {
                if (how == Rows::Kept) {
                    keptRows = std::make_shared<ColumnStore>(file->tables()[*it].columns);
                    keptRows->reserve(p.expectedRows);
                    referred.store = keptRows;
                } else if (how == Rows::Stored) {
                    referred.store = stores[*it];
                }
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
    if (rc != SQLITE_OK || !Collations::install(raw) ||
        !StoreModule::install(raw, &d_->stores, d_.get()) ||
        sqlite3_create_function_v2(raw, keepFunction().c_str(), 1, SQLITE_UTF8, d_.get(),
                                   &Impl::keepRow, nullptr, nullptr, nullptr) != SQLITE_OK) {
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
    auto shared = std::make_shared<ResultSet>();
    ResultSet& result = *shared;
    withMemory(d_->path, [&] {
        d_->withStatement(statement, hooks, [&](Impl::Prepared& p) {
            sqlite3_stmt* s = p.stmt.get();
            StatementColumns described = d_->describe(s);
            result.names = std::move(described.names);
            result.types = std::move(described.types);
            // When every column is a column of one stored table, the result is that table's row
            // numbers; its cells are read from the store when they are needed.
            Impl::Rows how = Impl::Rows::Stored;
            if (SqliteStatement rowids = d_->rowidStatement(p, result.types, true, how)) {
                p.stmt.reset();
                std::vector<std::uint32_t> rows;
                rows.reserve(std::size_t(p.expectedRows));
                d_->stepRows(rowids.get(), hooks, statement, [&](sqlite3_stmt* step) {
                    rows.push_back(std::uint32_t(sqlite3_column_int64(step, 0) - 1));
                    return true;
                });
                rows.shrink_to_fit();
                if (d_->keptRows) {
                    // Room reserved for rows that did not come was never touched: copying the
                    // rows into less would only add a copy to the peak.
                    d_->flushKept();
                }
                result.rows = TextTable::referring(
                    d_->referred.store, std::move(d_->referred.columns), std::move(rows));
                d_->referred = {};
                return;
            }
            const int columns = int(result.names.size());
            result.rows = TextTable(columns);
            result.rows.reserve(qsizetype(p.expectedRows), qsizetype(p.expectedBytes));
            const ValueRow row(s, result.types);
            d_->stepRows(s, hooks, statement, [&](sqlite3_stmt*) {
                for (int c = 0; c < columns; ++c) {
                    const std::string_view text = row.cell(c);
                    result.rows.appendCell(text, text.data() == nullptr);
                }
                return true;
            });
        });
    });
    d_->kept = shared;
    d_->keptStatement = statement;
    return shared;
}

StatementColumns Snapshot::columns(const QString& statement, const RunHooks& hooks) {
    const std::lock_guard<std::mutex> lock(d_->running);
    hooks.throwIfCancelled();
    StatementColumns out;
    withMemory(d_->path, [&] {
        d_->withStatement(statement, hooks,
                          [&](Impl::Prepared& p) { out = d_->describe(p.stmt.get()); });
    });
    return out;
}

std::int64_t Snapshot::each(const QString& statement, const RunHooks& hooks,
                            const RowVisitor& visit) {
    const std::lock_guard<std::mutex> lock(d_->running);
    hooks.throwIfCancelled();
    std::int64_t handed = 0;
    withMemory(d_->path, [&] {
        d_->withStatement(statement, hooks, [&](Impl::Prepared& p) {
            sqlite3_stmt* s = p.stmt.get();
            std::vector<JetType> types = d_->describe(s).types;
            // The same two ways as run(): row numbers into one stored table, or the values.
            Impl::Rows how = Impl::Rows::Stored;
            if (SqliteStatement rowids = d_->rowidStatement(p, types, false, how)) {
                p.stmt.reset();
                StoredRow row(std::move(d_->referred.store), std::move(d_->referred.columns));
                d_->referred = {};
                handed = d_->stepRows(rowids.get(), hooks, statement, [&](sqlite3_stmt* step) {
                    const std::int64_t at = sqlite3_column_int64(step, 0) - 1;
                    if (how == Impl::Rows::Window) {
                        // The row the scan is on: in the window at hand.
                        const std::int64_t inWindow = at - d_->windowFirst;
                        if (!d_->window || inWindow < 0 || inWindow >= d_->window->rowCount()) {
                            throw DbError(QStringLiteral("The statement cannot be run on "
                                                         "\"%1\": its rows came out of order.")
                                              .arg(d_->path));
                        }
                        row.moveTo(d_->window, inWindow);
                    } else {
                        if (how == Impl::Rows::Kept && at >= d_->keptRows->rowCount()) {
                            d_->flushKept();
                        }
                        row.row = at;
                    }
                    return visit(row);
                });
                return;
            }
            const ValueRow row(s, types);
            handed = d_->stepRows(s, hooks, statement, [&](sqlite3_stmt*) { return visit(row); });
        });
    });
    return handed;
}

}  // namespace kestrix
