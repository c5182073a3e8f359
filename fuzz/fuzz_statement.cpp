// The statement adapter and the criterion checks against SQLite's own parser: a Jet text
// literal comes back as the same text, a cut-off taken as a number parses as one, and the
// match-value statement of any column name without ']' prepares.
#include <sqlite3.h>

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "db/StatementAdapter.h"
#include "query/Criterion.h"

namespace {

struct Db {
    sqlite3* db = nullptr;
    Db() {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
            std::abort();
        }
    }
    ~Db() { sqlite3_close(db); }
};

struct Stmt {
    sqlite3_stmt* stmt = nullptr;
    ~Stmt() { sqlite3_finalize(stmt); }
};

[[noreturn]] void Fail(const char* what, const QString& a, const QString& b) {
    std::fprintf(stderr, "%s\n  input:  %s\n  output: %s\n", what, a.toUtf8().constData(),
                 b.toUtf8().constData());
    std::abort();
}

bool Prepare(sqlite3* db, const QString& sql, Stmt& stmt) {
    const QByteArray utf8 = sql.toUtf8();
    return sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt.stmt, nullptr) ==
               SQLITE_OK &&
           stmt.stmt != nullptr;
}

// The input split at the first two 0x01 bytes into up to three texts.
void Split(const QString& all, QString& a, QString& b, QString& c) {
    const qsizetype first = all.indexOf(QChar(1));
    a = first < 0 ? all : all.left(first);
    const QString rest = first < 0 ? QString() : all.mid(first + 1);
    const qsizetype second = rest.indexOf(QChar(1));
    b = second < 0 ? rest : rest.left(second);
    c = second < 0 ? QString() : rest.mid(second + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // SQLite ends a statement at a NUL character.
    all.remove(QChar(0));
    static Db db;

    // Any text goes through the adapter.
    (void)kestrix::AdaptStatement(all);

    QString text, cutOff, column;
    Split(all, text, cutOff, column);

    {
        QString quoted = text;
        quoted.replace(u'"', QStringLiteral("\"\""));
        const QString jet = QStringLiteral("SELECT \"") + quoted + u'"';
        const QString adapted = kestrix::AdaptStatement(jet);
        Stmt stmt;
        if (!Prepare(db.db, adapted, stmt) || sqlite3_step(stmt.stmt) != SQLITE_ROW) {
            Fail("an adapted text literal does not run", jet, adapted);
        }
        const auto* got = reinterpret_cast<const char*>(sqlite3_column_text(stmt.stmt, 0));
        const QString back = QString::fromUtf8(got, sqlite3_column_bytes(stmt.stmt, 0));
        if (sqlite3_column_type(stmt.stmt, 0) != SQLITE_TEXT || back != text) {
            Fail("an adapted text literal changed its text", jet, adapted);
        }
    }

    if (kestrix::IsNumber(cutOff)) {
        for (const bool absolute : {false, true}) {
            const QString line = kestrix::CriterionLine(
                QStringLiteral("S"), QString::fromLatin1(kestrix::kOperatorItems[3]), cutOff,
                absolute);
            const QString sql = QStringLiteral("SELECT S FROM (SELECT 1 AS S) WHERE ") + line;
            Stmt stmt;
            if (!Prepare(db.db, kestrix::AdaptStatement(sql), stmt)) {
                Fail("a cut-off taken as a number does not parse", cutOff, sql);
            }
        }
        Stmt value;
        if (!Prepare(db.db, QStringLiteral("SELECT ") + cutOff, value) ||
            sqlite3_step(value.stmt) != SQLITE_ROW ||
            (sqlite3_column_type(value.stmt, 0) != SQLITE_INTEGER &&
             sqlite3_column_type(value.stmt, 0) != SQLITE_FLOAT)) {
            Fail("a cut-off taken as a number is no number to SQLite", cutOff, QString());
        }
    }

    if (kestrix::IsPlainIdentifier(column)) {
        for (const QChar c : column) {
            if (!(c.isLetterOrNumber() || c == u'_')) {
                Fail("a plain identifier holds a sign", column, QString());
            }
        }
    }

    if (!column.isEmpty() && !column.contains(u']')) {
        const QString create = QStringLiteral(
                                   "DROP TABLE IF EXISTS temp.Results; "
                                   "CREATE TEMP TABLE Results([") +
                               column + QStringLiteral("] TEXT)");
        if (sqlite3_exec(db.db, create.toUtf8().constData(), nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            Fail("a bracketed column name cannot be created", column, create);
        }
        const QString sql = kestrix::AdaptStatement(kestrix::MatchValuesStatement(column));
        Stmt stmt;
        if (!Prepare(db.db, sql, stmt)) {
            Fail("the match-value statement does not prepare", column, sql);
        }
    }
    return 0;
}
