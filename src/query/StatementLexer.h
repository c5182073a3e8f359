#pragma once

#include <QString>
#include <QStringView>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestrix {

// One piece of a statement's text, from `begin` to one past its last character.
struct StatementToken {
    enum Kind {
        Blank,         // a run of blank characters
        Comment,       // -- to the end of the line (the line break not included), /* to */
        Word,          // a name or keyword written bare
        Number,        // a digit that starts no word, then word characters and points
        SingleQuoted,  // '...', '' inside standing for one '
        DoubleQuoted,  // "...", "" inside standing for one "
        BackQuoted,    // `...`, `` inside standing for one `
        Bracketed,     // [...], up to the first ]
        Symbol,        // one character, or one of SQLite's two-character operators
    };
    Kind kind = Symbol;
    qsizetype begin = 0;
    qsizetype end = 0;
    // Whether a quoted piece or a /* comment found its closing; an open one runs to the end.
    bool closed = true;

    bool isQuoted() const { return kind >= SingleQuoted && kind <= Bracketed; }
};

// What a reader of statements takes for blanks and word characters, and which of the
// optional forms it knows; quoting follows one rule for all. Each predicate gets one code unit
// (a byte of UTF-8 or a UTF-16 unit).
struct StatementSyntax {
    bool (*isBlank)(char32_t unit);
    bool (*startsWord)(char32_t unit);
    bool (*continuesWord)(char32_t unit);
    bool comments = true;    // -- and /* */; without them their characters are symbols
    bool backQuotes = true;  // `name`; without them ` is a symbol
};

// Reads statement text one token after another, every character in exactly one token.
template <typename Char>
class StatementLexer {
public:
    StatementLexer(std::basic_string_view<Char> text, const StatementSyntax& syntax)
        : text_(text), syntax_(syntax) {}

    // The next token into `token`; false once the text is used up.
    bool next(StatementToken& token);

private:
    char32_t at(qsizetype i) const {
        return char32_t(std::make_unsigned_t<Char>(text_[std::size_t(i)]));
    }
    qsizetype size() const { return qsizetype(text_.size()); }
    // The end of the quoted piece that opens at `i`; sets `closed`.
    qsizetype quotedEnd(qsizetype i, char32_t close, bool doubling, bool& closed) const;

    std::basic_string_view<Char> text_;
    StatementSyntax syntax_;
    qsizetype pos_ = 0;
};

// A lexer over the UTF-16 units of `text`, which must outlive it.
StatementLexer<char16_t> lexerOf(QStringView text, const StatementSyntax& syntax);

// The tokens of `text` other than blanks and comments.
std::vector<StatementToken> significantTokens(QStringView text, const StatementSyntax& syntax);

// The text a quoted token stands for: what stands between its quotes (an open one's up to the
// end), a doubled quote as one; a bracketed name's text as it stands.
QString quotedText(QStringView text, const StatementToken& token);

}  // namespace kestrix
