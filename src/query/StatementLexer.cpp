/*
 * Splits an SQL text into tokens, each a kind with a begin and an end position. One call of next
 * cuts the token at pos_ and moves pos_ to its end, so repeated calls cover the text without gaps
 * until false is returned. significantTokens runs that loop and drops blanks and comments, and
 * quotedText turns a quoted token back into its content. An unclosed quote, bracket or block
 * comment raises no error: it runs to the end of the text with `closed` false.
 */
#include "query/StatementLexer.h"

namespace kestrix {

namespace {

bool isDigit(char32_t c) {
    return c >= u'0' && c <= u'9';
}

// SQLite's operators of two characters.
constexpr char kPairs[][3] = {"<>", "<=", ">=", "==", "!=", "||", "<<", ">>", "->"};

}  // namespace

// Searches after the opening character at `i` and returns the position just past the closing one.
// With `doubling`, two closing characters in a row are content: 'a''b' skips the pair at 2 and 3
// and ends at 6.
template <typename Char>
qsizetype StatementLexer<Char>::quotedEnd(qsizetype i, char32_t close, bool doubling,
                                          bool& closed) const {
    const qsizetype n = size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (at(j) == close) {
            if (doubling && j + 1 < n && at(j + 1) == close) {
                ++j;
                continue;
            }
            closed = true;
            return j + 1;
        }
    }
    closed = false;
    return n;
}

template <typename Char>
bool StatementLexer<Char>::next(StatementToken& token) {
    const qsizetype n = size();
    const qsizetype i = pos_;
    if (i >= n) {
        return false;
    }
    const char32_t c = at(i);
    const char32_t following = i + 1 < n ? at(i + 1) : 0;
    // Starts as a symbol of one character that the branches below can only lengthen, so each
    // successful call moves on by at least one.
    token = StatementToken{StatementToken::Symbol, i, i + 1, true};
    if (syntax_.isBlank(c)) {
        token.kind = StatementToken::Blank;
        while (token.end < n && syntax_.isBlank(at(token.end))) {
            ++token.end;
        }
    } else if (syntax_.comments && c == u'-' && following == u'-') {
        token.kind = StatementToken::Comment;
        // The line feed is left out of the comment and starts the next token.
        while (token.end < n && at(token.end) != u'\n') {
            ++token.end;
        }
    } else if (syntax_.comments && c == u'/' && following == u'*') {
        token.kind = StatementToken::Comment;
        token.closed = false;
        for (qsizetype j = i + 2; j + 1 < n; ++j) {
            if (at(j) == u'*' && at(j + 1) == u'/') {
                token.end = j + 2;
                token.closed = true;
                break;
            }
        }
        if (!token.closed) {
            token.end = n;
        }
    } else if (c == u'\'' || c == u'"' || (syntax_.backQuotes && c == u'`')) {
        token.kind = c == u'\''  ? StatementToken::SingleQuoted
                     : c == u'"' ? StatementToken::DoubleQuoted
                                 : StatementToken::BackQuoted;
        token.end = quotedEnd(i, c, true, token.closed);
    } else if (c == u'[') {
        token.kind = StatementToken::Bracketed;
        token.end = quotedEnd(i, u']', false, token.closed);
    } else if (syntax_.startsWord(c)) {
        token.kind = StatementToken::Word;
        while (token.end < n && syntax_.continuesWord(at(token.end))) {
            ++token.end;
        }
    } else if (isDigit(c)) {
        token.kind = StatementToken::Number;
        while (token.end < n && (syntax_.continuesWord(at(token.end)) || at(token.end) == u'.')) {
            ++token.end;
        }
    } else {
        // At most one pair can match, and longer operators are split: ->> gives -> and then >.
        for (const char* pair : kPairs) {
            if (c == char32_t(pair[0]) && following == char32_t(pair[1])) {
                token.end = i + 2;
            }
        }
    }
    pos_ = token.end;
    return true;
}

// The member bodies above are compiled for these two character types; another type needs its own
// line here.
template class StatementLexer<char>;
template class StatementLexer<char16_t>;

// Views the UTF-16 units in place, so token positions count the same units as `text`.
StatementLexer<char16_t> lexerOf(QStringView text, const StatementSyntax& syntax) {
    return StatementLexer<char16_t>(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                            std::size_t(text.size())),
        syntax);
}

std::vector<StatementToken> significantTokens(QStringView text, const StatementSyntax& syntax) {
    std::vector<StatementToken> tokens;
    StatementLexer<char16_t> lexer = lexerOf(text, syntax);
    StatementToken t;
    while (lexer.next(t)) {
        if (t.kind != StatementToken::Blank && t.kind != StatementToken::Comment) {
            tokens.push_back(t);
        }
    }
    return tokens;
}

QString quotedText(QStringView text, const StatementToken& token) {
    // An unclosed token has only its opening character to leave out: 'abc gives 4 - 0 - 1 = 3
    // characters.
    const qsizetype inner = token.end - token.begin - (token.closed ? 2 : 1);
    QString content = text.mid(token.begin + 1, inner).toString();
    // Undoes the doubling that quotedEnd skipped, so 'a''b' gives a'b; bracketed names have no
    // doubling and stay as they are. The token must be of a quoted or bracketed kind and come from
    // this same text.
    if (token.kind != StatementToken::Bracketed) {
        const QChar quote = text[token.begin];
        content.replace(QString(2, quote), QString(quote));
    }
    return content;
}

}  // namespace kestrix
