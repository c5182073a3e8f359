#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrix::pack {

// Index entry keys as Jet 4 sorts them in ascending order: a flag byte, then the value in a
// form whose byte order is the sort order (General sort order for text).
class IndexKey {
public:
    static void appendLong(std::vector<uint8_t>& key, int32_t value);
    // Letters, digits, blanks and underscores have known weights, hyphens and apostrophes
    // are recorded after them; `exact` turns false when another character had to be given a
    // stand-in weight.
    static void appendText(std::vector<uint8_t>& key, std::string_view utf8, bool* exact);
};

}  // namespace kestrix::pack
