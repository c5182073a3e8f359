#include "pack/FieldParser.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "format/JetDate.h"

namespace kestrix::pack {

namespace {

// The --type names, and the names messages give the types kestrix-pack writes.
constexpr std::pair<const char*, JetType> kTypeNames[] = {
    {"Byte", JetType::Byte},       {"Integer", JetType::Integer},   {"Long", JetType::LongInteger},
    {"Single", JetType::Single},   {"Double", JetType::Double},     {"Currency", JetType::Currency},
    {"Boolean", JetType::Boolean}, {"DateTime", JetType::DateTime}, {"Text", JetType::Text},
    {"Memo", JetType::Memo},
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = char(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = char(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// 9999-12-31, the last day Access takes.
constexpr int64_t kLastDay = 2958465;

// Reads exactly `width` digits at `pos`.
std::optional<int> digits(std::string_view s, size_t pos, size_t width) {
    // Callers ask for two or four digits, so v cannot overflow. Text that ends early gives
    // nothing, which spares callers a length check of their own.
    if (pos + width > s.size()) {
        return std::nullopt;
    }
    int v = 0;
    for (size_t i = pos; i < pos + width; ++i) {
        if (!isDigit(s[i])) {
            return std::nullopt;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// The civil date (proleptic Gregorian) as days since Jet's day 0; nothing when there is no such
// day or it lies outside the years 100 to 9999 that Access takes.
std::optional<int64_t> jetDay(int y, int m, int d) {
    using namespace std::chrono;
    // ok() refuses days the calendar lacks, such as 30 February or a month 13, so the conversion
    // to sys_days below sees only real dates.
    const year_month_day date{year{y}, month{unsigned(m)}, day{unsigned(d)}};
    if (y < 100 || y > 9999 || !date.ok()) {
        return std::nullopt;
    }
    return (sys_days{date} - kJetDayZero).count();
}

// HH:MM, HH:MM:SS or HH:MM:SS.fraction from `pos` to the end: the time since midnight, to the
// millisecond. A fraction of any length is rounded to the nearest millisecond, which may reach
// 24:00:00.000.
std::optional<std::chrono::milliseconds> timeOfDay(std::string_view s, size_t pos) {
    const auto h = digits(s, pos, 2);
    if (!h || pos + 2 >= s.size() || s[pos + 2] != ':') {
        return std::nullopt;
    }
    const auto mi = digits(s, pos + 3, 2);
    if (!mi) {
        return std::nullopt;
    }
    int sec = 0;
    int64_t milli = 0;
    size_t end = pos + 5;
    if (end < s.size()) {
        if (s[end] != ':') {
            return std::nullopt;
        }
        const auto se = digits(s, end + 1, 2);
        if (!se) {
            return std::nullopt;
        }
        sec = *se;
        end += 3;
        if (end < s.size()) {
            if (s[end] != '.' || end + 1 == s.size()) {
                return std::nullopt;
            }
            // The first three digits are the milliseconds; the fourth rounds them half up.
            int64_t scale = 100;
            for (size_t i = end + 1; i < s.size(); ++i) {
                if (!isDigit(s[i])) {
                    return std::nullopt;
                }
                if (scale > 0) {
                    milli += (s[i] - '0') * scale;
                } else if (scale == 0 && s[i] >= '5') {
                    ++milli;
                }
                scale = scale > 0 ? scale / 10 : -1;
            }
        }
    }
    if (*h > 23 || *mi > 59 || sec > 59) {
        return std::nullopt;
    }
    using namespace std::chrono;
    return hours(*h) + minutes(*mi) + seconds(sec) + milliseconds(milli);
}

}  // namespace

std::optional<int64_t> FieldParser::wholeNumber(std::string_view s) {
    // from_chars() takes a minus sign but no plus, so the plus is removed first; +-5 would then
    // pass as -5 if it were not refused here.
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s[0] == '-') {
            return std::nullopt;
        }
    }
    if (s.empty() || s.size() > 19) {
        return std::nullopt;
    }
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text that is not used up, such as 12a, and a value out of range, such as
    // 9999999999999999999, both end here.
    if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> FieldParser::number(std::string_view s) {
    // [+-] digits [. digits] [(e|E) [+-] digits], with a digit somewhere in the mantissa.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    bool anyDigit = false;
    while (i < s.size() && isDigit(s[i])) {
        ++i, anyDigit = true;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i, anyDigit = true;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        const size_t exp = i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
        }
        if (i == exp) {
            return std::nullopt;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    double v = 0;
    // The digit found above proves that the text is not empty, so s[0] may be read.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    // from_chars() alone would also take words such as inf and nan, hence the check of the form
    // above. 1e999 passes that check but is out of range and gives nothing.
    const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> FieldParser::roundedWholeNumber(std::string_view s) {
    std::string_view digitsOnly = s;
    if (!digitsOnly.empty() && (digitsOnly[0] == '+' || digitsOnly[0] == '-')) {
        digitsOnly.remove_prefix(1);
    }
    if (digitsOnly.empty() ||
        !std::all_of(digitsOnly.begin(), digitsOnly.end(), [](char c) { return isDigit(c); })) {
        return std::nullopt;
    }
    digitsOnly.remove_prefix(std::min(digitsOnly.find_first_not_of('0'), digitsOnly.size()));
    // Every whole number of up to 15 digits is below 2^53, so a Double holds it.
    if (digitsOnly.size() <= 15) {
        return std::nullopt;
    }
    const auto v = number(s);
    if (!v) {
        return std::nullopt;  // beyond the range of Double: not a number to it at all
    }
    // The C library writes a Double's exact value; compare it digit for digit with the text.
    char exact[400];
    const int n = std::snprintf(exact, sizeof exact, "%.0f", std::fabs(*v));
    if (n > 0 && size_t(n) < sizeof exact && digitsOnly == std::string_view(exact, size_t(n))) {
        return std::nullopt;
    }
    return *v;
}

std::optional<int64_t> FieldParser::currency(std::string_view s) {
    bool negative = false;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Nineteen digits always fit in 64 bits unsigned; the range is checked at the end.
    uint64_t v = 0;
    int count = 0;
    bool anyDigit = false;
    auto addDigit = [&](char c) {
        v = v * 10 + uint64_t(c - '0');
        anyDigit = true;
        return v == 0 || ++count <= 19;
    };
    for (; i < s.size() && isDigit(s[i]); ++i) {
        if (!addDigit(s[i])) {
            return std::nullopt;
        }
    }
    int fraction = 0;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && isDigit(s[i]); ++i) {
            // A fifth fraction digit is refused even when it is zero; nothing is rounded.
            if (++fraction > 4 || !addDigit(s[i])) {
                return std::nullopt;
            }
        }
    }
    if (!anyDigit || i != s.size()) {
        return std::nullopt;
    }
    // Brings the value to four fraction digits: -12.5 has v = 125 and one fraction digit, so three
    // steps give 125000 and the result is -125000.
    for (; fraction < 4; ++fraction) {
        if (v > UINT64_MAX / 10) {
            return std::nullopt;
        }
        v *= 10;
    }
    // The negative range reaches one further: -922337203685477.5808 gives v = 2^63, which fits
    // only with the sign. Negating while still unsigned avoids signed overflow for that value.
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (v > limit) {
        return std::nullopt;
    }
    return negative ? int64_t(0 - v) : int64_t(v);
}

std::optional<bool> FieldParser::boolean(std::string_view s) {
    if (equalsIgnoreCase(s, "true") || s == "1" || s == "-1") {
        return true;
    }
    if (equalsIgnoreCase(s, "false") || s == "0") {
        return false;
    }
    return std::nullopt;
}

bool FieldParser::hasLeadingZero(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        s.remove_prefix(1);
    }
    return s.size() >= 2 && s[0] == '0' && isDigit(s[1]);
}

std::optional<double> FieldParser::dateTime(std::string_view s) {
    using namespace std::chrono;
    int64_t days = 0;
    milliseconds time{0};
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        const auto y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
        const auto day = y && m && d ? jetDay(*y, *m, *d) : std::nullopt;
        if (!day) {
            return std::nullopt;
        }
        days = *day;
        if (s.size() > 10) {
            if (s[10] != 'T' && s[10] != ' ') {
                return std::nullopt;
            }
            const auto t = timeOfDay(s, 11);
            if (!t) {
                return std::nullopt;
            }
            time = *t;
        }
    } else {
        const auto t = timeOfDay(s, 0);
        if (!t) {
            return std::nullopt;
        }
        time = *t;
    }
    // A fraction that rounds up to midnight is the start of the next day.
    if (time >= std::chrono::days(1)) {
        time -= std::chrono::days(1);
        if (days == kLastDay) {
            return std::nullopt;
        }
        days += 1;
    }
    // Before the epoch the whole days count down while the time still counts up: -1.25 is
    // 1899-12-29 06:00.
    if (time.count() % 1000 == 0) {
        // Whole seconds, computed as they always were.
        const double fraction = JetDays(duration_cast<seconds>(time)).count();
        return days < 0 ? double(days) - fraction : double(days) + fraction;
    }
    // The value as one exact ratio, rounded once: both terms are below 2^53, so each converts
    // exactly and the division gives the Double nearest to the true value.
    constexpr int64_t kMillisecondsPerDay = 86400000;
    const int64_t total = days < 0 ? days * kMillisecondsPerDay - time.count()
                                   : days * kMillisecondsPerDay + time.count();
    return double(total) / double(kMillisecondsPerDay);
}

std::optional<JetType> FieldParser::typeFromName(std::string_view n) {
    for (const auto& [name, type] : kTypeNames) {
        if (equalsIgnoreCase(n, name)) {
            return type;
        }
    }
    return std::nullopt;
}

std::string FieldParser::typeName(JetType type) {
    for (const auto& [name, named] : kTypeNames) {
        if (named == type) {
            return name;
        }
    }
    // A type missing from the table is named Text too, so this name does not prove that the type
    // is JetType::Text.
    return "Text";
}

}  // namespace kestrix::pack
