#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/JetType.h"

namespace kestrix::pack {

// Turns the text of a CSV field into the value of a Jet column type; every parse returns
// nothing when the text does not fit the type.
class FieldParser {
public:
    static std::optional<int64_t> wholeNumber(std::string_view text);
    static std::optional<double> number(std::string_view text);
    // For a whole number written in digits ([+-]digits) whose value no Double holds exactly
    // (9007199254740993 but not 9007199254740992 or 100000000000000000000), the Double it would
    // round to; nothing for any other text. Storing such a number as Double would merge it
    // with its neighbours.
    static std::optional<double> roundedWholeNumber(std::string_view text);
    // A number written with a zero before another digit ("00123", "-007", "01.5", not "0",
    // "0.5" or "0e5"): a code or identifier rather than a quantity.
    static bool hasLeadingZero(std::string_view text);
    // Exact decimal scaled by 10,000 (at most four fraction digits).
    static std::optional<int64_t> currency(std::string_view text);
    static std::optional<bool> boolean(std::string_view text);
    // ISO 8601 date, date and time, or time, as days since 1899-12-30 the way Jet keeps them.
    // Seconds may have a fraction (12:00:00.5): it is kept to the millisecond (more digits
    // round to the nearest one), and the value is the Double nearest to that time.
    static std::optional<double> dateTime(std::string_view text);

    // The --type names: Byte, Integer, Long, Single, Double, Currency, Boolean, DateTime, Text,
    // Memo.
    static std::optional<JetType> typeFromName(std::string_view name);
    static std::string typeName(JetType type);
};

}  // namespace kestrix::pack
