// The statement adapter and the criterion checks against SQLite's own parser: a Jet text
// literal comes back as the same text, a cut-off taken as a number parses as one, and the
// match-value statement of any column name without ']' prepares. The whole input as a
// statement: what prepares with tables named as the file names them prepares too once the
// snapshot's names are put in.
#include <sqlite3.h>

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "db/StatementAdapter.h"
#include "db/TableNames.h"
#include "query/Criterion.h"

namespace {

// Each instance opens its own private in-memory database, so tables created through one are not
// visible through another. A failed open aborts at once, so the rest of the harness can take the
// handle as usable.
struct Db {
    sqlite3* db = nullptr;
    Db() {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
            std::abort();
        }
    }
    ~Db() { sqlite3_close(db); }
};

// Owns one prepared statement. sqlite3_finalize accepts null, so a Stmt whose prepare failed can
// be destroyed like one that succeeded.
struct Stmt {
    sqlite3_stmt* stmt = nullptr;
    ~Stmt() { sqlite3_finalize(stmt); }
};

// Aborting is how the harness reports a finding: the fuzzer saves the input that ended the
// process. The message may point into a connection's error buffer, so it is printed before
// anything else uses that connection.
[[noreturn]] void fail(const char* what, const QString& a, const QString& b) {
    std::fprintf(stderr, "%s\n  input:  %s\n  output: %s\n", what, a.toUtf8().constData(),
                 b.toUtf8().constData());
    std::abort();
}

// Three tables, named as a file names them or as the snapshot does.
void createTables(sqlite3* db, bool snapshotNames) {
    // The order is shared: position i here must be the table that snapshotName(i) stands for and
    // the number given to that name in the `tables` map below.
    const char* names[] = {"Results", "Class-Indicator", "Statistic"};
    const char* columns[] = {"(ID, Name, PValue)", "(ID, Up)", "(Statistic, StatisticDisplay)"};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name =
            snapshotNames ? kestrix::TableNames::snapshotName(i) : std::string(names[i]);
        // The name is quoted because "Class-Indicator" holds a hyphen, which SQLite would
        // otherwise read as a minus.
        const std::string sql = "CREATE TABLE \"" + name + "\" " + columns[i];
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::abort();
        }
    }
}

bool prepare(sqlite3* db, const QString& sql, Stmt& stmt) {
    const QByteArray utf8 = sql.toUtf8();
    // The length is the UTF-8 byte count, not the QString's length in UTF-16 units. Empty text or
    // a lone comment gives SQLITE_OK with a null statement, which counts here as not prepared.
    // `stmt` must be fresh, since a handle already in it would be overwritten and leak.
    return sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt.stmt, nullptr) ==
               SQLITE_OK &&
           stmt.stmt != nullptr;
}

// The input split at the first two 0x01 bytes into up to three texts.
void split(const QString& all, QString& a, QString& b, QString& c) {
    // For example, "x", 0x01, "y", 0x01, "z", 0x01, "w" gives "x", "y" and "z" with the third 0x01
    // and "w" still attached. Without a separator everything goes to `a`, and `b` and `c` are
    // empty.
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
    // One connection serves every input, so the temp table made near the end is still there on the
    // next call.
    static Db db;

    // Any text goes through the adapter.
    const QString whole = kestrix::adaptStatement(all);
    {
        static const Db named;
        static const Db renamed;
        // The comma expression runs both creations once, on the first input. A second run would
        // find the tables there and abort.
        static const bool created =
            (createTables(named.db, false), createTables(renamed.db, true), true);
        (void)created;
        static const QHash<QString, std::size_t> tables = {{QStringLiteral("results"), 0},
                                                           {QStringLiteral("class-indicator"), 1},
                                                           {QStringLiteral("statistic"), 2}};
        const QString mapped = kestrix::TableNames::mapTables(whole, tables);
        Stmt asNamed;
        Stmt asRenamed;
        // The order of the tests matters: the mapped statement is tried only when the original
        // prepares and is read-only, so the error message printed belongs to that last failed
        // prepare. Neither statement is stepped, so both schemas stay as created.
        if (prepare(named.db, whole, asNamed) && sqlite3_stmt_readonly(asNamed.stmt) &&
            !prepare(renamed.db, mapped, asRenamed)) {
            fail(sqlite3_errmsg(renamed.db), whole, mapped);
        }
    }

    QString text, cutOff, column;
    split(all, text, cutOff, column);

    {
        QString quoted = text;
        // A quote inside the literal is doubled: the text a"b becomes SELECT "a""b", which must
        // come back as a"b.
        quoted.replace(u'"', QStringLiteral("\"\""));
        const QString jet = QStringLiteral("SELECT \"") + quoted + u'"';
        const QString adapted = kestrix::adaptStatement(jet);
        Stmt stmt;
        if (!prepare(db.db, adapted, stmt) || sqlite3_step(stmt.stmt) != SQLITE_ROW) {
            fail("an adapted text literal does not run", jet, adapted);
        }
        // The text is fetched before its size, so the byte count is that of the UTF-8 form.
        const auto* got = reinterpret_cast<const char*>(sqlite3_column_text(stmt.stmt, 0));
        const QString back = QString::fromUtf8(got, sqlite3_column_bytes(stmt.stmt, 0));
        // The type is checked besides the text because a number would pass the comparison alone:
        // 12 returned as an integer also reads back as "12".
        if (sqlite3_column_type(stmt.stmt, 0) != SQLITE_TEXT || back != text) {
            fail("an adapted text literal changed its text", jet, adapted);
        }
    }

    if (kestrix::isNumber(cutOff)) {
        // Both the plain and the absolute form are built, as the cut-off stands in a different
        // expression in each. The subquery supplies a column S, so a failure comes from the
        // criterion and not from an unknown name.
        for (const bool absolute : {false, true}) {
            const QString line = kestrix::criterionText(
                kestrix::checkCriterion(QStringLiteral("S"),
                                        QString::fromLatin1(kestrix::kOperatorItems[3]), cutOff,
                                        absolute)
                    .criterion);
            const QString sql = QStringLiteral("SELECT S FROM (SELECT 1 AS S) WHERE ") + line;
            Stmt stmt;
            if (!prepare(db.db, kestrix::adaptStatement(sql), stmt)) {
                fail("a cut-off taken as a number does not parse", cutOff, sql);
            }
        }
        Stmt value;
        // The cut-off goes to SQLite unadapted and is evaluated. The type test catches text that
        // parses as an expression but gives something other than an integer or a float.
        if (!prepare(db.db, QStringLiteral("SELECT ") + cutOff, value) ||
            sqlite3_step(value.stmt) != SQLITE_ROW ||
            (sqlite3_column_type(value.stmt, 0) != SQLITE_INTEGER &&
             sqlite3_column_type(value.stmt, 0) != SQLITE_FLOAT)) {
            fail("a cut-off taken as a number is no number to SQLite", cutOff, QString());
        }
    }

    // answerProject puts class ids into its statement without brackets on the strength of this
    // check, so a name that passes may hold only letters, digits and underscores.
    if (kestrix::isPlainIdentifier(column)) {
        for (const QChar c : column) {
            if (!(c.isLetterOrNumber() || c == u'_')) {
                fail("a plain identifier holds a sign", column, QString());
            }
        }
    }

    // A closing bracket ends a bracketed name and cannot be escaped inside it, so such names are
    // left out here, as answerProject refuses them.
    if (!column.isEmpty() && !column.contains(u']')) {
        // The drop comes first because the connection outlives each input and the previous one may
        // have left a Results table with another column.
        const QString create = QStringLiteral(
                                   "DROP TABLE IF EXISTS temp.Results; "
                                   "CREATE TEMP TABLE Results([") +
                               column + QStringLiteral("] TEXT)");
        if (sqlite3_exec(db.db, create.toUtf8().constData(), nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            fail("a bracketed column name cannot be created", column, create);
        }
        const QString sql = kestrix::adaptStatement(kestrix::matchValuesStatement(column));
        Stmt stmt;
        if (!prepare(db.db, sql, stmt)) {
            fail("the match-value statement does not prepare", column, sql);
        }
    }
    return 0;
}
