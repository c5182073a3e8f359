/*
 * Replaces the select list of a plain SELECT with a table's rowid by cutting the statement's text,
 * without parsing it in full. forEachTopWord hands on the words outside parentheses, and the
 * visitor in rowidStatement uses them to find where the list begins and ends, or to give up. The
 * result is not tried against a database here.
 */
#include "db/SelectList.h"

#include <cctype>

#include "db/SqliteHandles.h"
#include "query/StatementLexer.h"

namespace kestrix::SelectList {

namespace {

// Everything from 0x80 up counts as part of a word, so a UTF-8 name is not split within a
// character.
bool isWordChar(char32_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c >= 0x80;
}

bool isBlank(char32_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

constexpr StatementSyntax kSyntax{isBlank, isWordChar, isWordChar};

// `keyword` must be in upper case, as only `word` is converted. The final length test keeps FROMX
// from matching FROM.
bool sameWord(std::string_view word, const char* keyword) {
    std::size_t i = 0;
    for (; keyword[i] != '\0'; ++i) {
        if (i >= word.size() || std::toupper(static_cast<unsigned char>(word[i])) != keyword[i]) {
            return false;
        }
    }
    return i == word.size();
}

// The top-level words of a statement, outside brackets, quotes and parentheses.
struct Word {
    std::string_view text;
    std::size_t at = 0;
};

// Splits `sql` into top-level words; false when it holds a comment or an unclosed quote.
template <typename F>
bool forEachTopWord(std::string_view sql, F&& visit) {
    int depth = 0;
    StatementLexer<char> lexer(sql, kSyntax);
    StatementToken t;
    while (lexer.next(t)) {
        if (t.kind == StatementToken::Comment || (t.isQuoted() && !t.closed)) {
            return false;
        }
        const char c = sql[std::size_t(t.begin)];
        if (t.kind == StatementToken::Symbol) {
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (t.kind == StatementToken::Word && depth == 0) {
            const auto at = std::size_t(t.begin);
            if (!visit(Word{sql.substr(at, std::size_t(t.end - t.begin)), at})) {
                // A visitor that stops early still gives true: the result tells only whether the
                // text could be split, and the visitor keeps its own verdict.
                return true;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> rowidStatement(std::string_view sql, const std::string& table,
                                          std::string_view function) {
    std::size_t listBegin = std::string_view::npos;
    std::size_t listEnd = std::string_view::npos;
    bool plain = true;
    int index = 0;
    const bool scanned = forEachTopWord(sql, [&](const Word& w) {
        if (index++ == 0) {
            plain = sameWord(w.text, "SELECT");
            listBegin = w.at + w.text.size();
            return plain;
        }
        // index has already been raised, so 2 means the second word. ALL changes nothing and stays
        // in the output, while DISTINCT depends on the very list that is to be replaced.
        if (index == 2 && (sameWord(w.text, "DISTINCT") || sameWord(w.text, "ALL"))) {
            plain = sameWord(w.text, "ALL");
            listBegin = w.at + w.text.size();
            return plain;
        }
        for (const char* k :
             {"GROUP", "HAVING", "WINDOW", "UNION", "INTERSECT", "EXCEPT", "SELECT", "VALUES"}) {
            if (sameWord(w.text, k)) {
                plain = false;
                return false;
            }
        }
        // Only the first FROM ends the list; a later one, as in "a IS DISTINCT FROM b", must not
        // move it.
        if (listEnd == std::string_view::npos && sameWord(w.text, "FROM")) {
            listEnd = w.at;
        }
        return true;
    });
    if (!scanned || !plain || listBegin == std::string_view::npos ||
        listEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // For table t, "SELECT a, b FROM t WHERE a > 1" becomes SELECT, the quoted t with .rowid, then
    // "FROM t WHERE a > 1" unchanged.
    std::string out(sql.substr(0, listBegin));
    if (function.empty()) {
        out += ' ' + quoteIdentifier(table) + ".rowid ";
    } else {
        out += ' ';
        out += function;
        out += '(' + quoteIdentifier(table) + ".rowid) ";
    }
    out += sql.substr(listEnd);
    return out;
}

}  // namespace kestrix::SelectList
