#include "db/Snapshot.h"

#include <QHash>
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
    std::set<std::string> tables;
    const char* refusal = nullptr;
};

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
            if (arg1 != nullptr) {
                inspection->tables.insert(arg1);
            }
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            if (arg2 != nullptr && sqlite3_stricmp(arg2, "load_extension") == 0) {
                inspection->refusal = "load an extension";
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        default:
            if (inspection->refusal == nullptr) {
                inspection->refusal = RefusalFor(action);
            }
            return SQLITE_DENY;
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

    void Load(std::size_t index) {
        if (loaded[index]) {
            return;
        }
        try {
            JetImport::ImportTable(*file, index, db.get());
        } catch (...) {
            const std::string name = file->tables()[index].name.toStdString();
            sqlite3_exec(db.get(), ("DELETE FROM " + QuoteIdentifier(name)).c_str(), nullptr,
                         nullptr, nullptr);
            throw;
        }
        loaded[index] = true;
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
    // Everything stays in memory: no journal, no temporary files for big sorts.
    sqlite3_exec(raw, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY",
                 nullptr, nullptr, nullptr);
    JetImport::CreateTables(*d_->file, raw);
    const auto& tables = d_->file->tables();
    d_->loaded.assign(tables.size(), false);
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

ResultSet Snapshot::Run(const QString& statement) {
    const QByteArray sql = statement.toUtf8();
    Inspection first;
    d_->Prepare(sql, statement, first).reset();
    for (const std::string& table : first.tables) {
        const auto it = d_->tableIndex.constFind(QString::fromUtf8(table).toLower());
        if (it != d_->tableIndex.constEnd()) {
            d_->Load(*it);
        }
    }

    Inspection second;
    SqliteStatement stmt = d_->Prepare(sql, statement, second);
    AuthorizerScope scope(d_->db.get(), &second);
    sqlite3_stmt* s = stmt.get();
    const int columns = sqlite3_column_count(s);

    ResultSet result;
    result.rows = TextTable(columns);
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
            const int storage = sqlite3_column_type(s, c);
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
                const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                result.rows.appendCell(
                    std::string_view(bytes, std::size_t(sqlite3_column_bytes(s, c))));
                continue;
            }
            text.clear();
            if (storage == SQLITE_BLOB) {
                ValueText::AppendBinary(text, std::size_t(sqlite3_column_bytes(s, c)));
            } else if (type == JetType::Boolean) {
                ValueText::AppendBoolean(text, sqlite3_column_int64(s, c));
            } else if (storage == SQLITE_INTEGER) {
                ValueText::AppendInteger(text, sqlite3_column_int64(s, c));
            } else if (type == JetType::Single) {
                ValueText::AppendSingle(text, float(sqlite3_column_double(s, c)));
            } else if (type == JetType::DateTime) {
                ValueText::AppendDateTime(text, sqlite3_column_double(s, c));
            } else {
                ValueText::AppendDouble(text, sqlite3_column_double(s, c));
            }
            result.rows.appendCell(text);
        }
    }
    if (rc != SQLITE_DONE) {
        d_->Reject(statement);
    }
    return result;
}

}  // namespace kestrix
