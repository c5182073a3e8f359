#include "db/StatementAdapter.h"

#include <initializer_list>
#include <vector>

#include "query/Criterion.h"
#include "query/StatementLexer.h"

namespace kestrix {

namespace {

bool isSpace(char32_t c) {
    return QChar(char16_t(c)).isSpace();
}

bool isWordChar(char32_t c) {
    return QChar(char16_t(c)).isLetterOrNumber() || c == u'_' || c == u'$';
}

// SQLite's dialect as the chain rewrite reads it: Unicode blanks, letters, digits, '_' and '$'
// in words.
constexpr StatementSyntax kSqlite{isSpace, isWordChar, isWordChar};
// Jet's: no comments nor back-quoted names, so that a quote after -- or ` opens a literal.
constexpr StatementSyntax kJet{isSpace, isWordChar, isWordChar, false, false};

QString jetLiteralsToSqlite(const QString& jet) {
    QString out;
    out.reserve(jet.size() + 8);
    StatementLexer<char16_t> lexer = lexerOf(jet, kJet);
    StatementToken t;
    while (lexer.next(t)) {
        if (t.kind != StatementToken::DoubleQuoted || !t.closed) {
            // An open literal runs to the end, left as it stands for the engine to report.
            out.append(QStringView(jet).mid(t.begin, t.end - t.begin));
        } else {
            // A double-quoted literal, "" standing for one quote.
            out.append(u'\'');
            out.append(quotedText(jet, t).replace(u'\'', QStringLiteral("''")));
            out.append(u'\'');
        }
    }
    return out;
}

// One piece of a statement in SQLite's dialect, as far as the chain rewrite needs to tell them
// apart. Blanks and comments are no tokens.
struct Token {
    enum Kind { Word, Name, Text, Symbol, Other };
    Kind kind;
    qsizetype begin;
    qsizetype end;
};

std::vector<Token> tokenize(const QString& sql) {
    std::vector<Token> tokens;
    for (const StatementToken& t : significantTokens(sql, kSqlite)) {
        Token::Kind kind = Token::Symbol;
        if (t.isQuoted()) {
            // An open one runs to the end, left for the engine to report.
            kind = !t.closed                                ? Token::Other
                   : t.kind == StatementToken::SingleQuoted ? Token::Text
                                                            : Token::Name;
        } else if (t.kind == StatementToken::Word || t.kind == StatementToken::Number) {
            kind = Token::Word;
        }
        tokens.push_back({kind, t.begin, t.end});
    }
    return tokens;
}

class ChainRewriter {
public:
    explicit ChainRewriter(const QString& sql) : sql_(sql), tokens_(tokenize(sql)) {}

    QString run() {
        QString out;
        bool rewritten = false;
        qsizetype copied = 0;  // the text of sql_ before this is in out
        const qsizetype count = qsizetype(tokens_.size());
        for (qsizetype i = 0; i < count;) {
            const qsizetype refEnd = columnEnd(i);
            if (refEnd < 0 || !opensChain(i - 1)) {
                ++i;
                continue;
            }
            // Terms `ref = 'text'` joined by "or", the same ref each time.
            const QStringView ref = textOf(i, refEnd);
            std::vector<qsizetype> literals;
            const qsizetype termLength = refEnd - i + 2;
            for (qsizetype term = i; isTerm(term, ref); term += termLength + 1) {
                literals.push_back(term + termLength - 1);
                if (!isWord(term + termLength, "or")) {
                    break;
                }
            }
            // The last term binds to what follows unless that ends the chain.
            if (!literals.empty() && !closesChain(literals.back() + 1)) {
                literals.pop_back();
            }
            if (literals.size() < 2) {
                ++i;
                continue;
            }
            if (!rewritten) {
                out.reserve(sql_.size());
                rewritten = true;
            }
            out.append(QStringView(sql_).mid(copied, tokens_[size_t(i)].begin - copied));
            out.append(ref);
            out.append(QStringLiteral(" IN ("));
            for (size_t k = 0; k < literals.size(); ++k) {
                if (k > 0) {
                    out.append(u',');
                }
                out.append(textOf(literals[k], literals[k] + 1));
            }
            out.append(u')');
            const qsizetype last = literals.back();
            copied = tokens_[size_t(last)].end;
            i = last + 1;
        }
        if (!rewritten) {
            return sql_;
        }
        out.append(QStringView(sql_).mid(copied));
        return out;
    }

private:
    const Token* at(qsizetype i) const {
        return i >= 0 && i < qsizetype(tokens_.size()) ? &tokens_[size_t(i)] : nullptr;
    }
    QStringView textOf(qsizetype first, qsizetype end) const {
        const qsizetype from = tokens_[size_t(first)].begin;
        return QStringView(sql_).mid(from, tokens_[size_t(end - 1)].end - from);
    }
    bool isWord(qsizetype i, const char* word) const {
        const Token* t = at(i);
        return t && t->kind == Token::Word &&
               QStringView(sql_)
                       .mid(t->begin, t->end - t->begin)
                       .compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(qsizetype i, QLatin1String symbol) const {
        const Token* t = at(i);
        return t && t->kind == Token::Symbol &&
               QStringView(sql_).mid(t->begin, t->end - t->begin) == symbol;
    }
    bool isNameLike(qsizetype i) const {
        const Token* t = at(i);
        return t && (t->kind == Token::Name || t->kind == Token::Word);
    }
    // The end (one past the last token) of a column reference `name` or `table.name` at i.
    qsizetype columnEnd(qsizetype i) const {
        if (!isNameLike(i)) {
            return -1;
        }
        return isSymbol(i + 1, QLatin1String(".")) && isNameLike(i + 2) ? i + 3 : i + 1;
    }
    // `ref = 'text'` at i, with the reference spelled exactly as `ref`.
    bool isTerm(qsizetype i, QStringView ref) const {
        const qsizetype end = columnEnd(i);
        if (end < 0 || textOf(i, end) != ref || !isSymbol(end, QLatin1String("="))) {
            return false;
        }
        const Token* literal = at(end + 1);
        return literal && literal->kind == Token::Text;
    }
    // What may stand before a chain without binding more tightly than "or" to its first term.
    bool opensChain(qsizetype before) const {
        return before < 0 || isSymbol(before, QLatin1String("(")) || isWord(before, "where") ||
               isWord(before, "or") || isWord(before, "on") || isWord(before, "having");
    }
    // What may follow a chain without binding more tightly than "or" to its last term.
    bool closesChain(qsizetype after) const {
        return !at(after) || isSymbol(after, QLatin1String(")")) ||
               isSymbol(after, QLatin1String(";")) || isWord(after, "or") ||
               isWord(after, "order") || isWord(after, "group") || isWord(after, "limit");
    }

    const QString& sql_;
    std::vector<Token> tokens_;
};

bool isWordAt(const QString& sql, const std::vector<Token>& tokens, size_t i,
              std::initializer_list<const char*> words) {
    const Token& t = tokens[i];
    if (t.kind != Token::Word) {
        return false;
    }
    const QStringView text = QStringView(sql).mid(t.begin, t.end - t.begin);
    for (const char* word : words) {
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isSymbolAt(const QString& sql, const std::vector<Token>& tokens, size_t i, char16_t symbol) {
    const Token& t = tokens[i];
    return t.kind == Token::Symbol && t.end - t.begin == 1 && sql.at(t.begin) == symbol;
}

}  // namespace

QString groupAndChains(const QString& sql) {
    // Fewer "and" than one group holds cannot make a chain to split.
    constexpr qsizetype kGroup = 32;
    if (sql.count(QLatin1String("and"), Qt::CaseInsensitive) < kGroup) {
        return sql;
    }
    const std::vector<Token> tokens = tokenize(sql);
    const size_t count = tokens.size();
    // The where clause of the outer statement.
    size_t where = count;
    int depth = 0;
    for (size_t i = 0; i < count && where == count; ++i) {
        if (isSymbolAt(sql, tokens, i, u'(')) {
            ++depth;
        } else if (isSymbolAt(sql, tokens, i, u')')) {
            --depth;
        } else if (depth == 0 && isWordAt(sql, tokens, i, {"where"})) {
            where = i;
        }
    }
    if (where == count) {
        return sql;
    }
    // Its "and" at its own level, up to what ends it. An "or" there would bind more loosely
    // than the groups, and the "and" of a BETWEEN or a CASE joins no terms: those stay.
    std::vector<size_t> ands;
    size_t end = count;
    depth = 0;
    for (size_t i = where + 1; i < count && end == count; ++i) {
        if (isSymbolAt(sql, tokens, i, u'(')) {
            ++depth;
        } else if (isSymbolAt(sql, tokens, i, u')')) {
            if (depth == 0) {
                end = i;
            }
            --depth;
        } else if (depth == 0) {
            if (isSymbolAt(sql, tokens, i, u';') ||
                isWordAt(sql, tokens, i,
                         {"order", "group", "limit", "union", "intersect", "except", "window"})) {
                end = i;
            } else if (isWordAt(sql, tokens, i, {"or", "between", "case"})) {
                return sql;
            } else if (isWordAt(sql, tokens, i, {"and"})) {
                ands.push_back(i);
            }
        }
    }
    if (qsizetype(ands.size()) < kGroup) {
        return sql;
    }
    ands.push_back(end);
    QStringList terms;
    size_t from = where + 1;
    for (const size_t boundary : ands) {
        if (boundary <= from) {
            // A missing term, left for the engine to report.
            return sql;
        }
        const qsizetype begin = tokens[from].begin;
        terms << sql.mid(begin, tokens[boundary - 1].end - begin);
        from = boundary + 1;
    }
    QString out = sql.left(tokens[where].end);
    out += u' ' + joinBalanced(terms, QStringLiteral(" And "));
    if (end < count) {
        out += u' ';
        out += QStringView(sql).mid(tokens[end].begin);
    }
    return out;
}

QString collapseEqualityChains(const QString& sql) {
    return ChainRewriter(sql).run();
}

QString adaptStatement(const QString& jet) {
    return groupAndChains(collapseEqualityChains(jetLiteralsToSqlite(jet)));
}

}  // namespace kestrix
