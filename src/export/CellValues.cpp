/*
 * Turns the text of a date cell back into seconds from the Jet day zero by trying one shape after
 * another: a time alone, a date with a time, a date alone, then a plain day count. Small parsers
 * check fixed positions counted back from the end, so the year may vary in length, and they report
 * a mismatch as -1 or nullopt. A second entry point tells only which parts the text shows. Nothing
 * is kept between calls.
 */
#include "export/CellValues.h"

#include "db/CellNumber.h"
#include "format/JetDate.h"

#include <charconv>
#include <chrono>
#include <cstdint>

namespace kestrix::CellValues {

namespace {

constexpr double kSecondsPerDay = 86400.0;

// Reads `count` digits at text[at]; -1 when they are not all digits.
int digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "HH:MM:SS" at text[at], in seconds; -1 when it is not one.
int timeOfDay(std::string_view text, std::size_t at) {
    // The time must end the text exactly; testing the size first also keeps the two colon lookups
    // in bounds.
    if (text.size() != at + 8 || text[at + 2] != ':' || text[at + 5] != ':') {
        return -1;
    }
    const int h = digits(text, at, 2);
    const int m = digits(text, at + 3, 2);
    const int s = digits(text, at + 6, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) {
        return -1;
    }
    return h * 3600 + m * 60 + s;
}

// "YYYY-MM-DD" (the year of four digits or more, perhaps negative) ending before text[end];
// days from 1899-12-30, or nullopt.
std::optional<std::int64_t> dayOf(std::string_view text, std::size_t end) {
    if (end < 10 || text[end - 3] != '-' || text[end - 6] != '-') {
        return std::nullopt;
    }
    const bool negative = text[0] == '-';
    // The last six characters are "-MM-DD", so "-2003-01-31" with end 11 leaves 11 - 6 - 1 = 4
    // year digits.
    const std::size_t yearDigits = end - 6 - (negative ? 1 : 0);
    std::int64_t year = 0;
    const char* first = text.data() + (negative ? 1 : 0);
    const auto read = std::from_chars(first, first + yearDigits, year);
    const int month = digits(text, end - 5, 2);
    const int day = digits(text, end - 2, 2);
    // The year must use up every character before the month, and 32767 is the largest year
    // std::chrono::year can hold.
    if (yearDigits < 4 || read.ec != std::errc() || read.ptr != first + yearDigits || month < 1 ||
        month > 12 || day < 1 || day > 31 || year > 32767) {
        return std::nullopt;
    }
    // A day past the month's end counts on from its first day, as the value text never writes.
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{int(negative ? -year : year)},
                              std::chrono::month{unsigned(month)}, std::chrono::day{unsigned(day)}};
    return (sys_days{date} - kJetDayZero).count();
}

}  // namespace

std::optional<double> dateSeconds(std::string_view text) {
    if (const int seconds = timeOfDay(text, 0); seconds >= 0) {
        return double(seconds);
    }
    if (text.size() > 9 && text[text.size() - 9] == ' ') {
        const int seconds = timeOfDay(text, text.size() - 8);
        const std::optional<std::int64_t> day = dayOf(text, text.size() - 9);
        if (seconds >= 0 && day) {
            // The time counts forward even before day zero: "1899-12-29 18:00:00" is -86400 +
            // 64800 = -21600.
            return double(*day) * kSecondsPerDay + seconds;
        }
        // Text with a space in this place is never tried as a day count.
        return std::nullopt;
    }
    if (const std::optional<std::int64_t> day = dayOf(text, text.size())) {
        return double(*day) * kSecondsPerDay;
    }
    if (const std::optional<double> days = CellNumber::fromText(text)) {
        return *days * kSecondsPerDay;
    }
    return std::nullopt;
}

// Only the shape is looked at: a plain day count, like other text without a time, counts as a date
// alone.
DateParts datePartsOf(std::string_view text) {
    if (timeOfDay(text, 0) >= 0) {
        return {false, true};
    }
    const bool withTime = text.size() > 9 && text[text.size() - 9] == ' ';
    return {true, withTime};
}

}  // namespace kestrix::CellValues
