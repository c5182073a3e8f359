#include "db/StatementAdapter.h"

#include <vector>

namespace kestrix {

namespace {

QString jetLiteralsToSqlite(const QString& jet) {
    QString out;
    out.reserve(jet.size() + 8);
    const qsizetype n = jet.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = jet[i];
        if (c == u'\'') {
            // A single-quoted literal, '' standing for one apostrophe.
            qsizetype j = i + 1;
            while (j < n) {
                if (jet[j] == u'\'') {
                    if (j + 1 < n && jet[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype end = j < n ? j + 1 : n;
            out.append(QStringView(jet).mid(i, end - i));
            i = end;
        } else if (c == u'[') {
            const qsizetype close = jet.indexOf(u']', i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            out.append(QStringView(jet).mid(i, end - i));
            i = end;
        } else if (c == u'"') {
            // A double-quoted literal, "" standing for one quote.
            QString text;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (jet[j] == u'"') {
                    if (j + 1 < n && jet[j + 1] == u'"') {
                        text.append(u'"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                text.append(jet[j]);
                ++j;
            }
            if (!closed) {
                // Left as it stands so that the engine reports the unclosed literal.
                out.append(QStringView(jet).mid(i));
                break;
            }
            out.append(u'\'');
            out.append(text.replace(u'\'', QStringLiteral("''")));
            out.append(u'\'');
            i = j + 1;
        } else {
            out.append(c);
            ++i;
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

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The end of the quoted piece that opens at `i` and closes with `close`; a doubled closing
// character inside stands for itself. -1 when it is not closed.
qsizetype quotedEnd(const QString& sql, qsizetype i, QChar close, bool doubling) {
    const qsizetype n = sql.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (sql[j] == close) {
            if (doubling && j + 1 < n && sql[j + 1] == close) {
                ++j;
                continue;
            }
            return j + 1;
        }
    }
    return -1;
}

std::vector<Token> tokenize(const QString& sql) {
    static const char* const kPairs[] = {"<>", "<=", ">=", "==", "!=", "||", "<<", ">>", "->"};
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype eol = sql.indexOf(u'\n', i);
            i = eol < 0 ? n : eol + 1;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? n : close + 2;
            continue;
        }
        Token t{Token::Other, i, i + 1};
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const qsizetype end = quotedEnd(sql, i, c == u'[' ? QChar(u']') : c, c != u'[');
            if (end < 0) {
                // Left for the engine to report; nothing after it is rewritten.
                tokens.push_back({Token::Other, i, n});
                break;
            }
            t = {c == u'\'' ? Token::Text : Token::Name, i, end};
        } else if (isWordChar(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(sql[j])) {
                ++j;
            }
            t = {Token::Word, i, j};
        } else {
            t.kind = Token::Symbol;
            for (const char* pair : kPairs) {
                if (i + 1 < n && c == QLatin1Char(pair[0]) && sql[i + 1] == QLatin1Char(pair[1])) {
                    t.end = i + 2;
                }
            }
        }
        tokens.push_back(t);
        i = t.end;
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

}  // namespace

QString collapseEqualityChains(const QString& sql) {
    return ChainRewriter(sql).run();
}

QString adaptStatement(const QString& jet) {
    return collapseEqualityChains(jetLiteralsToSqlite(jet));
}

}  // namespace kestrix
