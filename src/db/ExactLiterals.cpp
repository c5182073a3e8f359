#include "db/ExactLiterals.h"

#include <vector>

#include "query/StatementLexer.h"

namespace kestrix::ExactLiterals {

namespace {

bool isBlank(char32_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}
bool startsWord(char32_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}
bool continuesWord(char32_t c) {
    return startsWord(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

constexpr StatementSyntax kSyntax{isBlank, startsWord, continuesWord};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Digits with at most one point, at least one digit.
bool isPlainDecimal(QStringView s) {
    bool point = false;
    bool digit = false;
    for (const QChar c : s) {
        if (c == u'.' && !point) {
            point = true;
        } else if (isDigit(c)) {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

class Scan {
public:
    explicit Scan(const QString& text) : text_(text), tokens_(significantTokens(text, kSyntax)) {}

    qsizetype size() const { return qsizetype(tokens_.size()); }
    const StatementToken& at(qsizetype i) const { return tokens_[std::size_t(i)]; }
    QStringView view(qsizetype i) const {
        const StatementToken& t = at(i);
        return QStringView(text_).mid(t.begin, t.end - t.begin);
    }
    bool isSymbol(qsizetype i, QStringView s) const {
        return i >= 0 && i < size() && at(i).kind == StatementToken::Symbol && view(i) == s;
    }
    bool isName(qsizetype i) const {
        if (i < 0 || i >= size()) {
            return false;
        }
        const StatementToken& t = at(i);
        return t.kind == StatementToken::Word || t.kind == StatementToken::Bracketed ||
               t.kind == StatementToken::DoubleQuoted || t.kind == StatementToken::BackQuoted;
    }
    QString name(qsizetype i) const {
        return at(i).kind == StatementToken::Word ? view(i).toString() : quotedText(text_, at(i));
    }
    bool isComparison(qsizetype i) const {
        if (i < 0 || i >= size() || at(i).kind != StatementToken::Symbol) {
            return false;
        }
        static const QStringView kOps[] = {u"=", u"==", u"<>", u"!=", u"<", u"<=", u">", u">="};
        const QStringView v = view(i);
        for (const QStringView op : kOps) {
            if (v == op) {
                return true;
            }
        }
        return false;
    }
    // Whether token `i` can stand just before a whole operand of a comparison: the start, an
    // opening parenthesis, a comma or a keyword that joins conditions.
    bool opensOperand(qsizetype i) const {
        if (i < 0) {
            return true;
        }
        if (isSymbol(i, u"(") || isSymbol(i, u",")) {
            return true;
        }
        if (at(i).kind != StatementToken::Word) {
            return false;
        }
        static const QLatin1String kWords[] = {
            QLatin1String("and"),   QLatin1String("or"),   QLatin1String("not"),
            QLatin1String("where"), QLatin1String("on"),   QLatin1String("having"),
            QLatin1String("when"),  QLatin1String("then"), QLatin1String("else")};
        for (const QLatin1String w : kWords) {
            if (view(i).compare(w, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
    // Whether token `i` can stand just after a whole operand: the end, a closing
    // parenthesis, a comma, a semicolon or a word (a keyword such as AND, ORDER, LIMIT).
    bool closesOperand(qsizetype i) const {
        return i >= size() || isSymbol(i, u")") || isSymbol(i, u",") || isSymbol(i, u";") ||
               at(i).kind == StatementToken::Word;
    }

private:
    const QString& text_;
    std::vector<StatementToken> tokens_;
};

// A column reference `name` or `table.name` ending at token `last`; its first token.
qsizetype referenceStart(const Scan& s, qsizetype last) {
    if (s.isSymbol(last - 1, u".") && s.isName(last - 2)) {
        return last - 2;
    }
    return last;
}

// A piece to write again: a literal to quote (from its sign or number to its number), or
// `ABS(` to write as the magnitude of the exact digits.
struct Piece {
    qsizetype first = -1;
    qsizetype last = -1;
    bool absOpen = false;  // `ABS (` from `first` to `last`; its `)` at `close`
    qsizetype close = -1;
};

// `ABS ( reference )` ending at token `close`: the token of ABS, or -1.
qsizetype absStartBefore(const Scan& s, qsizetype close) {
    if (!s.isSymbol(close, u")") || !s.isName(close - 1)) {
        return -1;
    }
    const qsizetype ref = referenceStart(s, close - 1);
    const qsizetype abs = ref - 2;
    if (!s.isSymbol(ref - 1, u"(") || abs < 0 || s.at(abs).kind != StatementToken::Word ||
        s.view(abs).compare(QLatin1String("abs"), Qt::CaseInsensitive) != 0) {
        return -1;
    }
    return abs;
}

// `ABS ( reference )` starting at token `abs`: the token of its `)`, or -1.
qsizetype absEndAfter(const Scan& s, qsizetype abs) {
    if (abs >= s.size() || s.at(abs).kind != StatementToken::Word ||
        s.view(abs).compare(QLatin1String("abs"), Qt::CaseInsensitive) != 0 ||
        !s.isSymbol(abs + 1, u"(") || !s.isName(abs + 2)) {
        return -1;
    }
    const qsizetype last = s.isSymbol(abs + 3, u".") && s.isName(abs + 4) ? abs + 4 : abs + 2;
    return s.isSymbol(last + 1, u")") ? last + 1 : -1;
}

}  // namespace

QString quote(const QString& statement, const IsExactColumn& isExact) {
    const Scan s(statement);
    std::vector<Piece> found;
    auto exactReference = [&](qsizetype first, qsizetype last) {
        const QString table = first == last ? QString() : s.name(first);
        return isExact(table, s.name(last));
    };
    auto numberAt = [&](qsizetype i) {
        return i >= 0 && i < s.size() && s.at(i).kind == StatementToken::Number &&
               isPlainDecimal(s.view(i));
    };
    // The magnitude of an exact column is its digits without the sign, in the same order.
    auto absPiece = [&](qsizetype abs, qsizetype close) {
        found.push_back({abs, abs + 1, true, close});
    };
    for (qsizetype op = 1; op + 1 < s.size(); ++op) {
        if (!s.isComparison(op)) {
            continue;
        }
        // operand op [sign] number, the operand a reference or ABS(reference)
        {
            const bool signed_ = s.isSymbol(op + 1, u"-") || s.isSymbol(op + 1, u"+");
            const qsizetype number = op + (signed_ ? 2 : 1);
            const qsizetype abs = absStartBefore(s, op - 1);
            const qsizetype refLast = abs >= 0 ? op - 2 : op - 1;
            const qsizetype refFirst = s.isName(refLast) ? referenceStart(s, refLast) : -1;
            const qsizetype operandFirst = abs >= 0 ? abs : refFirst;
            if (refFirst >= 0 && s.opensOperand(operandFirst - 1) && numberAt(number) &&
                s.closesOperand(number + 1) && exactReference(refFirst, refLast)) {
                if (abs >= 0) {
                    absPiece(abs, op - 1);
                }
                found.push_back({op + 1, number});
                continue;
            }
        }
        // [sign] number op operand
        if (numberAt(op - 1)) {
            const bool signed_ = s.isSymbol(op - 2, u"-") || s.isSymbol(op - 2, u"+");
            const qsizetype first = signed_ ? op - 2 : op - 1;
            const qsizetype close = absEndAfter(s, op + 1);
            const qsizetype refFirst = close >= 0 ? op + 3 : op + 1;
            if (!s.isName(refFirst)) {
                continue;
            }
            const qsizetype refLast =
                s.isSymbol(refFirst + 1, u".") && s.isName(refFirst + 2) ? refFirst + 2 : refFirst;
            const qsizetype operandLast = close >= 0 ? close : refLast;
            if ((close < 0 || close == refLast + 1) && s.opensOperand(first - 1) &&
                s.closesOperand(operandLast + 1) && exactReference(refFirst, refLast)) {
                found.push_back({first, op - 1});
                if (close >= 0) {
                    absPiece(op + 1, close);
                }
            }
        }
    }
    if (found.empty()) {
        return statement;
    }
    QString out;
    out.reserve(statement.size() + 32 * qsizetype(found.size()));
    qsizetype copied = 0;
    auto copyTo = [&](qsizetype position) {
        out += QStringView(statement).mid(copied, position - copied);
        copied = position;
    };
    for (const Piece& p : found) {
        if (s.at(p.first).begin < copied) {
            continue;  // overlaps the piece before (`1 < C < 2`): left as it stands
        }
        if (p.absOpen) {
            // ABS(ref) -> (ltrim(ref, '-') COLLATE JETDECIMAL)
            copyTo(s.at(p.first).begin);
            out += QStringLiteral("(ltrim(");
            copied = s.at(p.last).end;
            copyTo(s.at(p.close).begin);
            out += QStringLiteral(", '-') COLLATE JETDECIMAL)");
            copied = s.at(p.close).end;
            continue;
        }
        copyTo(s.at(p.first).begin);
        out += u'\'';
        if (p.first != p.last) {
            out += s.view(p.first);  // the sign, next to its digits
        }
        out += s.view(p.last);
        out += u'\'';
        copied = s.at(p.last).end;
    }
    out += QStringView(statement).mid(copied);
    return out;
}

}  // namespace kestrix::ExactLiterals
