/*
 * Turns the number texts the db layer writes into values with std::from_chars, taking a text only
 * when the whole of it is the number.
 */
#include "db/CellNumber.h"

#include <charconv>
#include <cmath>

namespace kestrix::CellNumber {

std::optional<double> fromText(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // from_chars also accepts "inf" and "nan", so the result is tested once more.
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<std::int64_t> wholeFromText(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace kestrix::CellNumber
