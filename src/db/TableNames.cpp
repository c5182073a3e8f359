#include "db/TableNames.h"

#include <QSet>
#include <vector>

#include "db/SqliteHandles.h"
#include "query/StatementLexer.h"

namespace kestrix::TableNames {

namespace {

struct Token {
    enum Kind { Word, Quoted, String, Other } kind;
    qsizetype begin;
    qsizetype end;
    StatementToken lexed;
};

bool isBlank(char32_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}
// Characters of a bare name, as SQLite reads them: letters, digits, '_', '$' and everything
// beyond ASCII.
bool startsWord(char32_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
bool continuesWord(char32_t c) {
    return startsWord(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

constexpr StatementSyntax kSyntax{isBlank, startsWord, continuesWord};

// The statement's tokens, as SQLite splits them; blanks and comments are left out.
std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> out;
    for (const StatementToken& t : significantTokens(s, kSyntax)) {
        Token::Kind kind = Token::Other;
        if (t.kind == StatementToken::Word) {
            kind = Token::Word;
        } else if (t.isQuoted()) {
            kind = t.kind == StatementToken::SingleQuoted ? Token::String : Token::Quoted;
        }
        out.push_back({kind, t.begin, t.end, t});
    }
    return out;
}

class Statement {
public:
    explicit Statement(const QString& text) : text_(text), tokens_(tokenize(text)) {}

    qsizetype size() const { return qsizetype(tokens_.size()); }
    const Token& operator[](qsizetype i) const { return tokens_[std::size_t(i)]; }

    bool isWord(qsizetype i, const char* keyword) const {
        return i < size() && (*this)[i].kind == Token::Word &&
               view(i).compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    }
    template <std::size_t N>
    bool isAnyWord(qsizetype i, const char* const (&keywords)[N]) const {
        for (const char* k : keywords) {
            if (isWord(i, k)) {
                return true;
            }
        }
        return false;
    }
    bool is(qsizetype i, char16_t c) const {
        return i < size() && (*this)[i].kind == Token::Other && view(i) == QChar(c);
    }
    bool isName(qsizetype i) const {
        return i < size() && ((*this)[i].kind == Token::Word || (*this)[i].kind == Token::Quoted);
    }
    // The name a word or a quoted name stands for.
    QString name(qsizetype i) const {
        const Token& t = (*this)[i];
        if (t.kind == Token::Word) {
            return view(i).toString();
        }
        return quotedText(text_, t.lexed);
    }
    // The token after the parenthesis that opens at `i` is closed.
    qsizetype afterParentheses(qsizetype i) const {
        int depth = 0;
        for (; i < size(); ++i) {
            depth += is(i, u'(') ? 1 : is(i, u')') ? -1 : 0;
            if (depth == 0) {
                return i + 1;
            }
        }
        return size();
    }

private:
    QStringView view(qsizetype i) const {
        const Token& t = (*this)[i];
        return QStringView(text_).mid(t.begin, t.end - t.begin);
    }

    const QString& text_;
    std::vector<Token> tokens_;
};

// Words that may follow a table in FROM and are no alias of it.
constexpr const char* kAfterTable[] = {
    "JOIN",  "INNER",  "LEFT",      "RIGHT",   "FULL",   "OUTER",     "CROSS",  "NATURAL",
    "ON",    "USING",  "WHERE",     "GROUP",   "HAVING", "ORDER",     "LIMIT",  "WINDOW",
    "UNION", "EXCEPT", "INTERSECT", "INDEXED", "NOT",    "RETURNING", "SELECT", "VALUES"};
// Words that end a FROM clause.
constexpr const char* kAfterFrom[] = {"WHERE", "GROUP",  "HAVING",    "ORDER",  "LIMIT", "WINDOW",
                                      "UNION", "EXCEPT", "INTERSECT", "SELECT", "VALUES"};
// Words before a table a statement would write or drop.
constexpr const char* kWritten[] = {"INTO", "UPDATE", "TABLE"};
// Words that open a subquery.
constexpr const char* kSubquery[] = {"SELECT", "WITH", "VALUES"};

// The names a WITH clause gives its own tables, lower-cased.
QSet<QString> commonTableNames(const Statement& s) {
    QSet<QString> names;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!s.isWord(i, "WITH")) {
            continue;
        }
        qsizetype j = s.isWord(i + 1, "RECURSIVE") ? i + 2 : i + 1;
        while (s.isName(j)) {
            names.insert(s.name(j).toLower());
            j = s.is(j + 1, u'(') ? s.afterParentheses(j + 1) : j + 1;
            j += s.isWord(j, "AS") ? 1 : 0;
            j += s.isWord(j, "NOT") ? 1 : 0;
            j += s.isWord(j, "MATERIALIZED") ? 1 : 0;
            if (!s.is(j, u'(')) {
                break;
            }
            j = s.afterParentheses(j);
            if (!s.is(j, u',')) {
                break;
            }
            ++j;
        }
    }
    return names;
}

}  // namespace

std::string snapshotName(std::size_t index) {
    return "jet." + std::to_string(index);
}

QString mapTables(const QString& statement, const QHash<QString, std::size_t>& tables) {
    const Statement s(statement);
    const QSet<QString> own = commonTableNames(s);
    struct Edit {
        qsizetype begin;
        qsizetype end;
        QString text;
    };
    std::vector<Edit> edits;
    // One level a parenthesis: whether it is in a FROM clause, where a comma parts tables.
    std::vector<bool> inFrom{false};
    // What the next name may be: a table read in FROM, one a statement would write or drop
    // (named too, so that the refusal can say what the statement would do), or the table
    // after IN. Only a table read in FROM takes an alias.
    enum class Next { Nothing, Read, Written, Listed } next = Next::Nothing;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const Next expected = next;
        next = Next::Nothing;
        if (s.is(i, u'(')) {
            // A parenthesis where a table may stand holds a subquery or tables joined.
            const bool joined = expected == Next::Read && !s.isAnyWord(i + 1, kSubquery);
            inFrom.push_back(joined);
            next = joined ? Next::Read : Next::Nothing;
            continue;
        }
        if (s.is(i, u')')) {
            if (inFrom.size() > 1) {
                inFrom.pop_back();
            }
            continue;
        }
        if (s.is(i, u',')) {
            next = inFrom.back() ? Next::Read : Next::Nothing;
            continue;
        }
        if (s.isWord(i, "FROM")) {
            inFrom.back() = true;
            next = Next::Read;
            continue;
        }
        if (s.isWord(i, "JOIN")) {
            next = Next::Read;
            continue;
        }
        if (s.isAnyWord(i, kWritten)) {
            next = Next::Written;
            continue;
        }
        if (s.isWord(i, "IN")) {
            next = Next::Listed;
            continue;
        }
        if (s.isAnyWord(i, kAfterFrom)) {
            inFrom.back() = false;
            continue;
        }
        if (expected == Next::Nothing || !s.isName(i)) {
            continue;
        }
        // schema.table, or a table-valued function such as json_each(...).
        const qsizetype at = s.is(i + 1, u'.') && s.isName(i + 2) ? i + 2 : i;
        i = at;
        const QString name = s.name(at);
        const auto found = tables.constFind(name.toLower());
        if ((s.is(at + 1, u'(') && expected != Next::Written) || found == tables.constEnd() ||
            own.contains(name.toLower())) {
            continue;
        }
        const bool aliased = expected != Next::Read ||
                             (at + 1 < s.size() &&
                              (s[at + 1].kind != Token::Word ? s[at + 1].kind != Token::Other
                                                             : !s.isAnyWord(at + 1, kAfterTable)));
        QString text = QString::fromStdString(quoteIdentifier(snapshotName(*found)));
        if (!aliased) {
            text += QStringLiteral(" AS ") +
                    QString::fromStdString(quoteIdentifier(name.toStdString()));
        }
        edits.push_back({s[at].begin, s[at].end, text});
    }
    QString out;
    out.reserve(statement.size() + qsizetype(edits.size()) * 24);
    qsizetype from = 0;
    for (const Edit& e : edits) {
        out += QStringView(statement).mid(from, e.begin - from);
        out += e.text;
        from = e.end;
    }
    out += QStringView(statement).mid(from);
    return out;
}

}  // namespace kestrix::TableNames
