#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix {

// Text forms of Jet values, as the grid, the lists and the export show them.
// Each appends to `out`, so a caller can build a row without temporary strings.
namespace ValueText {

// 128-bit magnitude of a Decimal value (96 bits used).
__extension__ typedef unsigned __int128 UInt128;

// Decimal digits with a minus sign when negative.
void appendInteger(std::string& out, std::int64_t value);
// C "%.15g" with an upper-case exponent: 0.05, -2.5, 3, 1E-05, 1.23456789012346E+15.
void appendDouble(std::string& out, double value);
// The same into `buf`, which holds kDoubleBufferSize bytes; returns the length.
inline constexpr std::size_t kDoubleBufferSize = 32;
std::size_t formatDouble(double value, char* buf);
// The same with "%.7g" of the single-precision value.
void appendSingle(std::string& out, float value);
// A Currency value (ten-thousandths): exact, no trailing zeros: 18, 18.5, -0.0001.
void appendCurrency(std::string& out, std::int64_t tenThousandths);
// A Decimal value held as sign and 96-bit magnitude with `scale` fraction digits; exact.
void appendDecimal(std::string& out, bool negative, UInt128 magnitude, int scale);
// A Date/Time value (days since 1899-12-30, time as the fraction): "2003-01-31" at midnight,
// "14:05:09" on 1899-12-30, otherwise "2003-01-31 14:05:09"; whole seconds.
void appendDateTime(std::string& out, double days);
// An Extended Date (days since 0001-01-01, then the time of day in 100 ns ticks): the date and
// time in one fixed order, so that text order is time order: "2003-01-31" at midnight,
// "2003-01-31 14:05:09" in whole seconds, otherwise the fraction to 7 digits without trailing
// zeros, "2020-02-29 12:30:15.1234567", "1899-12-29 23:59:59.9". The date is always written.
void appendExtendedDate(std::string& out, std::int64_t days, std::int64_t ticks);
// The text an Extended Date's 42 stored bytes hold: 19 digits of days, ':', 19 digits of ticks,
// ':', one digit of precision and a byte left over; false when they hold none of year 1 to 9999.
bool appendStoredExtendedDate(std::string& out, const unsigned char* bytes);
// A GUID from its 16 stored bytes: {6F9619FF-8B86-D011-B42D-00C04FC964FF}.
void appendGuid(std::string& out, const unsigned char* bytes);
// "(binary, N bytes)".
void appendBinary(std::string& out, std::size_t size);
// "True" or "False"; Jet holds True as -1, so any non-zero value is True.
void appendBoolean(std::string& out, std::int64_t value);

}  // namespace ValueText

}  // namespace kestrix
