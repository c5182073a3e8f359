#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrix::pack {

// What one character adds to a text's index key in Access's General sort order.
struct SortEntry {
    enum class Kind : uint8_t {
        Ignored,      // adds nothing
        Weighted,     // sort weights, and a diacritic unless it has none
        Mark,         // a diacritic laid on the character before
        Punctuation,  // sorted after everything else, by its position and weight
    };
    Kind kind = Kind::Ignored;
    uint8_t weightCount = 0;
    uint8_t weights[4] = {};
    uint8_t diacriticCount = 0;  // 0: the plain diacritic 02
    uint8_t diacritics[2] = {};
    bool kana = false;
    uint8_t kanaMark = 0;  // 0: none (a small kana has A0)
    uint8_t value = 0;     // the mark's diacritic or the punctuation's weight
};

// The General sort order entries of the Basic Multilingual Plane, from the generated table.
class GeneralSortOrder {
public:
    // The entry of `c`, or nothing for the characters the order does not place: controls
    // (U+0000-U+001F, U+007F-U+009F), surrogates, U+FFFE and U+FFFF.
    static std::optional<SortEntry> entry(char16_t c);

private:
    // Runs of consecutive characters in the notation of tools/kestrix-pack/make_sort_table.py.
    static std::string_view table();
};

}  // namespace kestrix::pack
