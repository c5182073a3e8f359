#include "db/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kestrix::ValueText {

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "%.15g" from the shortest digits that read back to the value, into buf (32 bytes); the
// length, or 0 when the short way does not apply. When those digits are 15 or fewer they are
// also the value rounded to 15 digits (for normal numbers a double's half-ulp is far below
// half a step of the 15th digit), so only the layout of "%g" is left to do.
// Values with few decimals, as measured data mostly are: when m / 10^k reads back as the value
// for a whole m below 10^15, that decimal is the value rounded to 15 digits (see shortest15),
// and "%g" writes it in fixed notation for magnitudes from 1E-04 to below 1E+09.
std::size_t fewDecimals(double value, char* buf) {
    static constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // std::nearbyint in the default rounding mode for 0 <= x < 2^52, without a call: past 2^52
    // a double's step is 1, so the sum is x rounded to a whole number, ties to even.
    constexpr double kTwo52 = 4503599627370496.0;
    const double a = std::fabs(value);
    if (!(a >= 1e-4 && a < 1e9)) {
        return 0;
    }
    for (int k = 0; k <= 8; ++k) {
        const double scaled = a * kPow10[k];
        if (scaled >= 1e15) {
            return 0;
        }
        const double m = (scaled + kTwo52) - kTwo52;
        if (m / kPow10[k] != a) {
            continue;
        }
        // The digits of m, at least k + 1 of them; the last k are the fraction.
        char tmp[24];
        char* const end = tmp + sizeof tmp;
        char* t = end;
        std::uint64_t whole = std::uint64_t(m);
        while (whole >= 100) {
            const auto pair = std::size_t(whole % 100) * 2;
            whole /= 100;
            t -= 2;
            t[0] = kDigitPairs[pair];
            t[1] = kDigitPairs[pair + 1];
        }
        if (whole >= 10) {
            t -= 2;
            t[0] = kDigitPairs[whole * 2];
            t[1] = kDigitPairs[whole * 2 + 1];
        } else {
            *--t = char('0' + whole);
        }
        while (end - t < k + 1) {
            *--t = '0';
        }
        const char* point = end - k;
        const char* last = end;
        while (last > point && last[-1] == '0') {
            --last;
        }
        char* out = buf;
        if (value < 0) {
            *out++ = '-';
        }
        out = std::copy(static_cast<const char*>(t), point, out);
        if (last > point) {
            *out++ = '.';
            out = std::copy(point, last, out);
        }
        return std::size_t(out - buf);
    }
    return 0;
}

std::size_t shortest15(double value, char* buf) {
    if (value != 0 && std::fabs(value) < std::numeric_limits<double>::min()) {
        return 0;  // subnormal: fewer significant bits, the argument does not hold
    }
    char sci[40];
    const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char* p = sci;
    const char* end = result.ptr;
    const char* e = std::find(p, end, 'e');
    if (e == end) {
        return 0;  // inf or nan
    }
    char* out = buf;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[20];
    int count = 0;
    for (const char* q = p; q != e; ++q) {
        if (*q != '.') {
            if (count == 16) {
                return 0;
            }
            digits[count++] = *q;
        }
    }
    if (count > 15) {
        return 0;
    }
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    int exponent = 0;
    for (const char* q = e + 2; q != end; ++q) {
        exponent = exponent * 10 + (*q - '0');
    }
    if (e[1] == '-') {
        exponent = -exponent;
    }
    if (exponent < -4 || exponent >= 15) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            out = std::copy(digits + 1, digits + count, out);
        }
        *out++ = 'E';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100) {
            *out++ = char('0' + magnitude / 100);
        }
        *out++ = char('0' + magnitude / 10 % 10);
        *out++ = char('0' + magnitude % 10);
    } else if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -exponent - 1, '0');
        out = std::copy(digits, digits + count, out);
    } else if (count <= exponent + 1) {
        out = std::copy(digits, digits + count, out);
        out = std::fill_n(out, exponent + 1 - count, '0');
    } else {
        out = std::copy(digits, digits + exponent + 1, out);
        *out++ = '.';
        out = std::copy(digits + exponent + 1, digits + count, out);
    }
    return std::size_t(out - buf);
}

void appendGeneral(std::string& out, double value, int precision) {
    char buf[64];
    const auto result =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    for (char* p = buf; p != result.ptr; ++p) {
        if (*p == 'e') {
            *p = 'E';
        }
    }
    out.append(buf, result.ptr);
}

void appendUnsigned(std::string& out, UInt128 value) {
    char buf[48];
    char* p = buf + sizeof buf;
    do {
        *--p = char('0' + int(value % 10));
        value /= 10;
    } while (value != 0);
    out.append(p, buf + sizeof buf);
}

// Appends magnitude / 10^scale exactly, without trailing fraction zeros.
void appendScaled(std::string& out, bool negative, UInt128 magnitude, int scale) {
    std::string digits;
    appendUnsigned(digits, magnitude);
    if (scale < 0) {
        scale = 0;
    }
    if (int(digits.size()) <= scale) {
        digits.insert(0, std::size_t(scale + 1 - int(digits.size())), '0');
    }
    std::size_t point = digits.size() - std::size_t(scale);
    std::size_t end = digits.size();
    while (end > point && digits[end - 1] == '0') {
        --end;
    }
    const bool zero = magnitude == 0;
    if (negative && !zero) {
        out.push_back('-');
    }
    out.append(digits, 0, point);
    if (end > point) {
        out.push_back('.');
        out.append(digits, point, end - point);
    }
}

void appendTwoDigits(std::string& out, int value) {
    out.push_back(char('0' + value / 10));
    out.push_back(char('0' + value % 10));
}

// Proleptic Gregorian date of a day count from 1970-01-01.
void civilFromDays(std::int64_t z, std::int64_t& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// YYYY-MM-DD, the year of at least four digits.
void appendCivilDate(std::string& out, std::int64_t year, int month, int day) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, year);
    out.append(std::size_t(std::max<std::ptrdiff_t>(0, 4 - (result.ptr - buf))), '0');
    out.append(buf, result.ptr);
    out.push_back('-');
    appendTwoDigits(out, month);
    out.push_back('-');
    appendTwoDigits(out, day);
}

// hh:mm:ss of the seconds of a day.
void appendClock(std::string& out, std::int64_t seconds) {
    appendTwoDigits(out, int(seconds / 3600));
    out.push_back(':');
    appendTwoDigits(out, int(seconds / 60 % 60));
    out.push_back(':');
    appendTwoDigits(out, int(seconds % 60));
}

}  // namespace

void appendInteger(std::string& out, std::int64_t value) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

std::size_t formatDouble(double value, char* buf) {
    std::size_t n = fewDecimals(value, buf);
    if (n != 0) {
        return n;
    }
    n = shortest15(value, buf);
    if (n != 0) {
        return n;
    }
    std::string slow;
    appendGeneral(slow, value, 15);
    const std::size_t length = std::min<std::size_t>(slow.size(), kDoubleBufferSize);
    std::memcpy(buf, slow.data(), length);
    return length;
}

void appendDouble(std::string& out, double value) {
    char buf[kDoubleBufferSize];
    out.append(buf, formatDouble(value, buf));
}

void appendSingle(std::string& out, float value) {
    appendGeneral(out, double(value), 7);
}

void appendCurrency(std::string& out, std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    const UInt128 magnitude =
        negative ? UInt128(-(tenThousandths + 1)) + 1 : UInt128(tenThousandths);
    appendScaled(out, negative, magnitude, 4);
}

void appendDecimal(std::string& out, bool negative, UInt128 magnitude, int scale) {
    appendScaled(out, negative, magnitude, scale);
}

void appendDateTime(std::string& out, double days) {
    // Beyond the years 100..9999 the value is no date Jet can hold; show the number itself.
    if (!std::isfinite(days) || days < -700000.0 || days > 3000000.0) {
        appendDouble(out, days);
        return;
    }
    // The whole part counts days from 1899-12-30; the fraction is the time of day, also for
    // negative values (-1.5 is 1899-12-29 12:00).
    std::int64_t day = std::int64_t(std::trunc(days));
    std::int64_t seconds = std::llround(std::fabs(days - double(day)) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        day += 1;
    }
    std::int64_t year = 0;
    int month = 0;
    int dom = 0;
    civilFromDays(day - 25569, year, month, dom);
    const bool timeOnly = day == 0;
    if (!timeOnly) {
        if (year < 0) {
            out.push_back('-');
            year = -year;
        }
        appendCivilDate(out, year, month, dom);
        if (seconds == 0) {
            return;
        }
        out.push_back(' ');
    }
    appendClock(out, seconds);
}

void appendExtendedDate(std::string& out, std::int64_t days, std::int64_t ticks) {
    constexpr std::int64_t kDaysTo1970 = 719162;  // from 0001-01-01
    std::int64_t year = 0;
    int month = 0;
    int dom = 0;
    civilFromDays(days - kDaysTo1970, year, month, dom);
    appendCivilDate(out, year, month, dom);
    if (ticks == 0) {
        return;
    }
    constexpr std::int64_t kTicksPerSecond = 10000000;
    const std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t fraction = ticks % kTicksPerSecond;
    out.push_back(' ');
    appendClock(out, seconds);
    if (fraction == 0) {
        return;
    }
    int digits = 7;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    out.push_back('.');
    const std::size_t at = out.size();
    out.append(std::size_t(digits), '0');
    for (std::size_t q = at + std::size_t(digits); q != at; fraction /= 10) {
        out[--q] = char('0' + fraction % 10);
    }
}

bool appendStoredExtendedDate(std::string& out, const unsigned char* b) {
    constexpr std::int64_t kLastDay = 3652058;           // 9999-12-31
    constexpr std::int64_t kTicksPerDay = 864000000000;  // 100 ns ticks
    const auto digits = [&](int from, std::int64_t& value) {
        value = 0;
        for (int i = from; i < from + 19; ++i) {
            if (b[i] < '0' || b[i] > '9') {
                return false;
            }
            value = value * 10 + (b[i] - '0');
            if (value > kTicksPerDay) {
                return false;
            }
        }
        return true;
    };
    std::int64_t days = 0;
    std::int64_t ticks = 0;
    if (!digits(0, days) || b[19] != ':' || !digits(20, ticks) || b[39] != ':' || b[40] < '0' ||
        b[40] > '9' || days > kLastDay || ticks >= kTicksPerDay) {
        return false;
    }
    appendExtendedDate(out, days, ticks);
    return true;
}

void appendGuid(std::string& out, const unsigned char* b) {
    static const char kHex[] = "0123456789ABCDEF";
    // The first three groups are stored little-endian, the last two as they read.
    static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    out.push_back('{');
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        const unsigned char c = b[kOrder[i]];
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    out.push_back('}');
}

void appendBinary(std::string& out, std::size_t size) {
    out.append("(binary, ");
    appendInteger(out, std::int64_t(size));
    out.append(" bytes)");
}

void appendBoolean(std::string& out, std::int64_t value) {
    out.append(value != 0 ? "True" : "False");
}

}  // namespace kestrix::ValueText
