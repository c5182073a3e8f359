#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::pack {

// Index entry keys as Jet 4 sorts them in ascending order: a flag byte, then the value in a
// form whose byte order is the sort order (General sort order for text).
class IndexKey {
public:
    static void appendLong(std::vector<uint8_t>& key, int32_t value);
    // The key of valid UTF-8 text, byte for byte as Access writes it. Throws PackError when
    // unsortable() finds a fault.
    static void appendText(std::vector<uint8_t>& key, std::string_view utf8);
    // Why valid UTF-8 text has no key: it holds a character the General sort order gives no
    // place (a control, a character outside the Basic Multilingual Plane, U+FFFE or U+FFFF).
    static std::optional<std::string> unsortable(std::string_view utf8);
};

}  // namespace kestrix::pack
