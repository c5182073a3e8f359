/*
 * Finds where a statement's select list begins and ends by walking its top-level words, then puts
 * a single rowid column in the list's place. The scanner hands each word with its offset to a
 * callback, which records the two offsets and turns down statements whose rows would not match the
 * table's one for one. Text outside the list is copied byte for byte, and nothing is parsed beyond
 * words, quotes and nesting.
 */
#include "db/SelectList.h"

#include <cctype>

#include "db/SqliteHandles.h"

namespace kestrix::SelectList {

namespace {

// Bytes from 0x80 up count as word characters, so a UTF-8 name stays one word.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Ignores the case of `word` only, so `keyword` must be upper case. Lengths must agree too: FROMS
// does not match FROM.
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
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = sql.find(close, i + 1);
            if (end == std::string_view::npos) {
                return false;
            }
            // A doubled quote inside a quoted text is found as two quoted texts: same words.
            i = end + 1;
        } else if ((c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') ||
                   (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*')) {
            return false;
        } else if (c == '(') {
            ++depth;
            ++i;
        } else if (c == ')') {
            --depth;
            ++i;
        } else if (isWordChar(c)) {
            std::size_t end = i;
            while (end < sql.size() && isWordChar(sql[end])) {
                ++end;
            }
            // Words in parentheses are passed over, so a subquery's SELECT or FROM never reaches
            // the visitor.
            if (depth == 0 && !visit(Word{sql.substr(i, end - i), i})) {
                // A visitor that stops early still gives true, so it has to keep its own verdict,
                // as `plain` does below.
                return true;
            }
            i = end;
        } else {
            ++i;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> rowidStatement(std::string_view sql, const std::string& table) {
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
        // `index` has already been raised, so 2 means the second word. After ALL, the list begins
        // behind that word.
        if (index == 2 && (sameWord(w.text, "DISTINCT") || sameWord(w.text, "ALL"))) {
            plain = sameWord(w.text, "ALL");
            listBegin = w.at + w.text.size();
            return plain;
        }
        for (const char* k : {"GROUP", "HAVING", "WINDOW", "UNION", "INTERSECT", "EXCEPT",
                              "SELECT", "VALUES"}) {
            if (sameWord(w.text, k)) {
                plain = false;
                return false;
            }
        }
        if (listEnd == std::string_view::npos && sameWord(w.text, "FROM")) {
            listEnd = w.at;
        }
        return true;
    });
    if (!scanned || !plain || listBegin == std::string_view::npos ||
        listEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // For SELECT a FROM t the offsets are 6 and 9, which keeps "SELECT" and "FROM t".
    std::string out(sql.substr(0, listBegin));
    out += ' ' + quoteIdentifier(table) + ".rowid ";
    out += sql.substr(listEnd);
    return out;
}

}  // namespace kestrix::SelectList
