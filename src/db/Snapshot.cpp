#include "db/Snapshot.h"

#include <QHash>
#include <algorithm>
#include <set>
#include <string>

#include "db/Collations.h"
#include "db/DbError.h"
#include "db/IsolatedJetFile.h"
#include "db/JetFile.h"
#include "db/JetImport.h"
#include "db/SnapshotTypes.h"
#include "db/SqliteHandles.h"
#include "db/ValueText.h"

namespace kestrix {

namespace {

// What the authorizer saw while a statement was prepared.
struct Inspection {
    // The snapshot's tables by lower-cased name; a statement reads nothing else.
    const QHash<QString, std::size_t>* known = nullptr;
    std::set<std::string> tables;
    const char* refusal = nullptr;
    int refusalRank = -1;

    // Several actions may be refused for one statement (DROP TABLE also deletes from the
    // schema table); the message names the one that says most.
    void Refuse(const char* what, int rank) {
        if (rank > refusalRank) {
            refusal = what;
            refusalRank = rank;
        }
    }
};

int RankOf(int action, const char* table) {
    switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            return table != nullptr && sqlite3_strnicmp(table, "sqlite_", 7) == 0 ? 0 : 1;
        default:
            return 2;
    }
}

const char* RefusalFor(int action) {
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

int Authorize(void* context, int action, const char* arg1, const char* arg2, const char*,
              const char*) {
    auto* inspection = static_cast<Inspection*>(context);
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            if (arg1 == nullptr) {
                return SQLITE_OK;
            }
            if (!inspection->known->contains(QString::fromUtf8(arg1).toLower()) &&
                sqlite3_strnicmp(arg1, "sqlite_", 7) != 0) {
                // Table-valued functions such as pragma_table_info or json_each.
                inspection->Refuse(sqlite3_strnicmp(arg1, "pragma_", 7) == 0
                                       ? "read SQLite's own settings (PRAGMA)"
                                       : "read something that is no table of the database",
                                   2);
                return SQLITE_DENY;
            }
            inspection->tables.insert(arg1);
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            if (arg2 != nullptr && sqlite3_stricmp(arg2, "load_extension") == 0) {
                inspection->Refuse("load an extension", 2);
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        default: {
            // A write to SQLite's own schema table comes before the action that causes it;
            // preparing goes on so that the message can name that action, which is denied.
            // The statement is refused either way.
            const int rank = RankOf(action, arg1);
            inspection->Refuse(RefusalFor(action), rank);
            return rank == 0 ? SQLITE_OK : SQLITE_DENY;
        }
    }
}

// Keeps the authorizer installed while a caller's statement is prepared and run.
class AuthorizerScope {
public:
    AuthorizerScope(sqlite3* db, Inspection* inspection) : db_(db) {
        sqlite3_set_authorizer(db_, Authorize, inspection);
    }
    ~AuthorizerScope() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
    AuthorizerScope(const AuthorizerScope&) = delete;
    AuthorizerScope& operator=(const AuthorizerScope&) = delete;

private:
    sqlite3* db_;
};

bool OnlySeparatorsLeft(const char* tail) {
    for (const char* p = tail; p != nullptr && *p != '\0'; ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            return false;
        }
    }
    return true;
}

}  // namespace

struct Snapshot::Impl {
    QString path;
    FileIdentity identity;
    std::unique_ptr<JetRowSource> file;
    SqliteDb db;
    // Table name as SQLite reports it (lower-cased ASCII) -> index in the file's table list.
    QHash<QString, std::size_t> tableIndex;
    std::vector<bool> loaded;
    std::vector<JetImport::ImportedSize> sizes;
    QString keptStatement;
    std::shared_ptr<ResultSet> kept;

    [[noreturn]] void Reject(const QString& statement) const {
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
        throw DbError(QStringLiteral("The statement cannot be run on \"%1\": %2.\nStatement: %3")
                          .arg(path, message, statement));
    }

    [[noreturn]] void Refuse(const char* what) const {
        throw DbError(QStringLiteral("The statement was refused: only one SELECT statement can "
                                     "be run on \"%1\", and this one would %2.")
                          .arg(path, QString::fromLatin1(what)));
    }

    SqliteStatement Prepare(const QByteArray& sql, const QString& statement,
                            Inspection& inspection) {
        inspection.known = &tableIndex;
        AuthorizerScope scope(db.get(), &inspection);
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v3(db.get(), sql.constData(), int(sql.size()), 0, &raw, &tail);
        SqliteStatement stmt(raw);
        if (inspection.refusal != nullptr) {
            Refuse(inspection.refusal);
        }
        if (rc != SQLITE_OK) {
            Reject(statement);
        }
        if (!stmt) {
            throw DbError(
                QStringLiteral("The statement for \"%1\" is empty: there is nothing to run.")
                    .arg(path));
        }
        if (!OnlySeparatorsLeft(tail)) {
            Refuse("run more than one statement");
        }
        if (!sqlite3_stmt_readonly(stmt.get())) {
            Refuse("change the database");
        }
        return stmt;
    }

    // The filtered search joins Results and Class-Indicator on ID, scanning Results in full
    // and looking each row up in the other table: an index on the whole-number ID column of
    // every other table saves SQLite building one for each statement (and keeps the rows in
    // the order of Results).
    void IndexJoinColumns(std::size_t index) {
        const JetTableInfo& table = file->tables()[index];
        if (table.name.compare(QStringLiteral("Results"), Qt::CaseInsensitive) == 0) {
            return;
        }
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const JetColumn& column = table.columns[c];
            const bool whole = column.type == JetType::LongInteger ||
                               column.type == JetType::Integer || column.type == JetType::Byte;
            if (!whole || column.name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0) {
                continue;
            }
            const std::string name =
                "kestrix_join_" + std::to_string(index) + "_" + std::to_string(c);
            const std::string sql = "CREATE INDEX " + QuoteIdentifier(name) + " ON " +
                                    QuoteIdentifier(table.name.toStdString()) + " (" +
                                    QuoteIdentifier(column.name.toStdString()) + ")";
            // Only speed is at stake: a failure leaves the statement to SQLite's own plan.
            sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
        }
    }

    void Load(std::size_t index) {
        if (loaded[index]) {
            return;
        }
        try {
            sizes[index] = JetImport::ImportTable(*file, index, db.get());
        } catch (...) {
            const std::string name = file->tables()[index].name.toStdString();
            sqlite3_exec(db.get(), ("DELETE FROM " + QuoteIdentifier(name)).c_str(), nullptr,
                         nullptr, nullptr);
            throw;
        }
        loaded[index] = true;
        IndexJoinColumns(index);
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
    if (rc != SQLITE_OK || !Collations::Register(raw)) {
        throw DbError(
            QStringLiteral("No working copy of \"%1\" can be made in memory: %2.")
                .arg(path, QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "out of memory")));
    }
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Everything stays in memory: no journal, no temporary files for big sorts; big pages
    // hold the copy in less memory.
    sqlite3_exec(raw,
                 "PRAGMA page_size=65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                 "PRAGMA temp_store=MEMORY",
                 nullptr, nullptr, nullptr);
    JetImport::CreateTables(*d_->file, raw);
    const auto& tables = d_->file->tables();
    d_->loaded.assign(tables.size(), false);
    d_->sizes.assign(tables.size(), {});
    for (std::size_t i = 0; i < tables.size(); ++i) {
        d_->tableIndex.insert(tables[i].name.toLower(), i);
    }
}

Snapshot::~Snapshot() = default;

const QString& Snapshot::path() const {
    return d_->path;
}

const FileIdentity& Snapshot::identity() const {
    return d_->identity;
}

bool Snapshot::IsLoaded(const QString& table) const {
    const auto it = d_->tableIndex.constFind(table.toLower());
    return it != d_->tableIndex.constEnd() && d_->loaded[*it];
}

void Snapshot::Release(const std::shared_ptr<ResultSet>& result) {
    if (d_->kept == result) {
        d_->kept.reset();
        d_->keptStatement.clear();
    }
}

std::shared_ptr<ResultSet> Snapshot::Run(const QString& statement) {
    if (d_->kept && d_->keptStatement == statement) {
        return d_->kept;
    }
    d_->kept.reset();
    d_->keptStatement.clear();
    const QByteArray sql = statement.toUtf8();
    Inspection first;
    d_->Prepare(sql, statement, first).reset();
    // Room for the result, judged from the tables it reads: enough for a whole table, which
    // costs nothing for pages a smaller result never touches.
    std::int64_t expectedRows = 0;
    std::int64_t expectedBytes = 0;
    for (const std::string& table : first.tables) {
        const auto it = d_->tableIndex.constFind(QString::fromUtf8(table).toLower());
        if (it != d_->tableIndex.constEnd()) {
            d_->Load(*it);
            expectedRows = std::max(expectedRows, d_->sizes[*it].rows);
            expectedBytes += d_->sizes[*it].textBytes;
        }
    }

    Inspection second;
    SqliteStatement stmt = d_->Prepare(sql, statement, second);
    AuthorizerScope scope(d_->db.get(), &second);
    sqlite3_stmt* s = stmt.get();
    const int columns = sqlite3_column_count(s);

    auto shared = std::make_shared<ResultSet>();
    ResultSet& result = *shared;
    result.rows = TextTable(columns);
    result.rows.reserve(qsizetype(expectedRows), qsizetype(expectedBytes));
    std::vector<bool> computed(std::size_t(columns), false);
    for (int c = 0; c < columns; ++c) {
        result.names.append(QString::fromUtf8(sqlite3_column_name(s, c)));
        const char* declared = sqlite3_column_decltype(s, c);
        result.types.push_back(SnapshotTypes::FromDeclared(declared));
        computed[std::size_t(c)] = declared == nullptr;
    }

    std::string text;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // One column call a cell; the value functions that follow take no locks.
            sqlite3_value* value = sqlite3_column_value(s, c);
            const int storage = sqlite3_value_type(value);
            if (storage == SQLITE_NULL) {
                result.rows.appendCell({}, true);
                continue;
            }
            JetType type = result.types[std::size_t(c)];
            if (computed[std::size_t(c)]) {
                // An expression takes SQLite's type, settled by its first value.
                type = storage == SQLITE_INTEGER ? JetType::LongInteger
                       : storage == SQLITE_FLOAT ? JetType::Double
                       : storage == SQLITE_TEXT  ? JetType::Text
                                                 : JetType::Binary;
                result.types[std::size_t(c)] = type;
                computed[std::size_t(c)] = false;
            }
            if (storage == SQLITE_TEXT) {
                // As a blob: sqlite3_value_text would copy every value to end it with a 0.
                const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
                const int size = sqlite3_value_bytes(value);
                result.rows.appendCell(size > 0 ? std::string_view(bytes, std::size_t(size))
                                                : std::string_view());
                continue;
            }
            if (type == JetType::Double && storage == SQLITE_FLOAT) {
                char buf[ValueText::kDoubleBufferSize];
                const std::size_t n = ValueText::FormatDouble(sqlite3_value_double(value), buf);
                result.rows.appendCell(std::string_view(buf, n));
                continue;
            }
            text.clear();
            if (storage == SQLITE_BLOB) {
                ValueText::AppendBinary(text, std::size_t(sqlite3_value_bytes(value)));
            } else if (type == JetType::Boolean) {
                ValueText::AppendBoolean(text, sqlite3_value_int64(value));
            } else if (storage == SQLITE_INTEGER) {
                ValueText::AppendInteger(text, sqlite3_value_int64(value));
            } else if (type == JetType::Single) {
                ValueText::AppendSingle(text, float(sqlite3_value_double(value)));
            } else if (type == JetType::DateTime) {
                ValueText::AppendDateTime(text, sqlite3_value_double(value));
            } else {
                ValueText::AppendDouble(text, sqlite3_value_double(value));
            }
            result.rows.appendCell(text);
        }
    }
    if (rc != SQLITE_DONE) {
        d_->Reject(statement);
    }
    d_->kept = shared;
    d_->keptStatement = statement;
    return shared;
}

}  // namespace kestrix
