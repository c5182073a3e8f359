#pragma once

#include <sqlite3.h>

#include <QHash>
#include <QString>
#include <set>
#include <string>

namespace kestrix {

// While in scope, lets statements on `db` read only the snapshot's own tables and refuses
// everything else (writes, ATTACH, PRAGMA, extension loading); notes what a statement being
// prepared reads and why it is refused.
class StatementAuthorizer {
public:
    // `known` holds the snapshot's tables by lower-cased name; it must outlive this.
    StatementAuthorizer(sqlite3* db, const QHash<QString, std::size_t>& known);
    ~StatementAuthorizer();
    StatementAuthorizer(const StatementAuthorizer&) = delete;
    StatementAuthorizer& operator=(const StatementAuthorizer&) = delete;

    // The tables the statements prepared so far read, as SQLite names them.
    const std::set<std::string>& tables() const { return tables_; }
    // What a refused statement would do (to end "... and this one would "); null if none.
    const char* refusal() const { return refusal_; }

private:
    static int authorize(void* context, int action, const char* arg1, const char* arg2,
                         const char* database, const char* trigger);
    void refuse(const char* what, int rank);

    sqlite3* db_;
    const QHash<QString, std::size_t>& known_;
    std::set<std::string> tables_;
    const char* refusal_ = nullptr;
    int refusalRank_ = -1;
};

}  // namespace kestrix
