/*
 * Gives SQLite two orderings for text: one ignores case across Unicode, the other compares numbers
 * written as text by their value. Once install has registered the callbacks, SQLite hands them
 * pointers and byte lengths, which they pass on as views to compareText and compareDecimal. The
 * decimal side is parsed into sign, digits and exponent and never goes through floating point, so
 * no digit is lost.
 */
#include "db/Collations.h"

#include <sqlite3.h>
#include <QChar>

#include <algorithm>
#include <cstdint>
#include <string>

namespace kestrix::Collations {

namespace {

// Decodes one UTF-8 character at s[i]; malformed bytes stand for themselves.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = c;
    if (c >= 0xF8) {
        extra = 0;
    } else if (c >= 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else if (c >= 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    }
    // ASCII, stray continuation bytes and sequences cut off by the end of the string consume one
    // byte, so i moves forward on each call and the caller's loop ends.
    if (extra == 0 || i + std::size_t(extra) >= s.size()) {
        ++i;
        return c;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += std::size_t(extra) + 1;
    return cp;
}

inline unsigned char asciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

struct Decimal {
    bool valid = false;
    bool negative = false;
    std::string digits;  // significant digits, no leading or trailing zeros; empty for zero
    long exponent = 0;   // value = 0.digits * 10^exponent
};

// Accepts spaces, a sign, digits with at most one point, an exponent and trailing spaces; anything
// left over leaves valid false. "-12.50" becomes negative, digits "125", exponent 2, that is
// -0.125 * 10^2.
Decimal parseDecimal(std::string_view s) {
    Decimal d;
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        d.negative = s[i] == '-';
        ++i;
    }
    long pointPos = -1;
    long count = 0;
    bool any = false;
    long leadingZeros = 0;
    bool seenNonZero = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (!seenNonZero && c == '0') {
                // Leading zeros are counted but not stored, on either side of the point. "0.05"
                // has two of them and its point after one digit, which gives digits "5" and
                // exponent 1 - 2 = -1.
                ++leadingZeros;
            } else {
                seenNonZero = true;
                d.digits.push_back(c);
            }
            ++count;
        } else if (c == '.' && pointPos < 0) {
            pointPos = count;
        } else {
            break;
        }
    }
    if (!any) {
        return d;
    }
    if (pointPos < 0) {
        pointPos = count;
    }
    long exp10 = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            negExp = s[i] == '-';
            ++i;
        }
        bool expDigits = false;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            expDigits = true;
            // The cap keeps a long run of exponent digits from overflowing.
            exp10 = std::min<long>(exp10 * 10 + (s[i] - '0'), 100000);
        }
        if (!expDigits) {
            return d;
        }
        if (negExp) {
            exp10 = -exp10;
        }
    }
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    if (i != s.size()) {
        return d;
    }
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    d.valid = true;
    if (d.digits.empty()) {
        // "-0" has to equal "0", so a zero loses its sign.
        d.negative = false;
        return d;
    }
    // Digits before the point, counted from the first significant one.
    d.exponent = pointPos - leadingZeros + exp10;
    return d;
}

int compareMagnitude(const Decimal& a, const Decimal& b) {
    if (a.digits.empty() || b.digits.empty()) {
        return int(!a.digits.empty()) - int(!b.digits.empty());
    }
    // Stored digits start with a non-zero one, so the larger exponent wins: 12.5 (exponent 2) is
    // above 9 (exponent 1). With equal exponents the digits compare as text: "125" comes before
    // "13", as 0.125 does before 0.13.
    if (a.exponent != b.exponent) {
        return a.exponent < b.exponent ? -1 : 1;
    }
    const int c = a.digits.compare(b.digits);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareBytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int textCallback(void*, int na, const void* a, int nb, const void* b) {
    return compareText(std::string_view(static_cast<const char*>(a), std::size_t(na)),
                       std::string_view(static_cast<const char*>(b), std::size_t(nb)));
}

int decimalCallback(void*, int na, const void* a, int nb, const void* b) {
    return compareDecimal(std::string_view(static_cast<const char*>(a), std::size_t(na)),
                          std::string_view(static_cast<const char*>(b), std::size_t(nb)));
}

}  // namespace

int compareText(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    // ASCII fast path: both sides stay in step byte by byte.
    while (i < a.size() && j < b.size()) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[j]);
        if ((ca | cb) >= 0x80) {
            // Only ASCII has passed so far, so i and j both stand at the start of a character and
            // the decoding loop can take over from here.
            break;
        }
        if (ca != cb) {
            const unsigned char la = asciiLower(ca);
            const unsigned char lb = asciiLower(cb);
            if (la != lb) {
                return la < lb ? -1 : 1;
            }
        }
        ++i;
        ++j;
    }
    while (i < a.size() && j < b.size()) {
        // Folding turns ASCII letters into the same lower case as the fast path does, so both
        // loops order alike: "_" comes before "A" and "a" in either.
        const char32_t pa = QChar::toCaseFolded(nextCodePoint(a, i));
        const char32_t pb = QChar::toCaseFolded(nextCodePoint(b, j));
        if (pa != pb) {
            return pa < pb ? -1 : 1;
        }
    }
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

int compareDecimal(std::string_view a, std::string_view b) {
    const Decimal da = parseDecimal(a);
    const Decimal db = parseDecimal(b);
    if (!da.valid || !db.valid) {
        if (da.valid != db.valid) {
            return da.valid ? -1 : 1;
        }
        return compareBytes(a, b);
    }
    // For two negatives the magnitude result is turned round below: -12.5 sorts before -3.
    if (da.negative != db.negative) {
        return da.negative ? -1 : 1;
    }
    const int m = compareMagnitude(da, db);
    return da.negative ? -m : m;
}

bool install(sqlite3* db) {
    // The second collation is not tried once the first has been refused.
    return sqlite3_create_collation_v2(db, kText, SQLITE_UTF8, nullptr, textCallback, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_collation_v2(db, kDecimal, SQLITE_UTF8, nullptr, decimalCallback,
                                       nullptr) == SQLITE_OK;
}

}  // namespace kestrix::Collations
