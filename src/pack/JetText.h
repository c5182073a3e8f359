#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::pack {

// Jet 4 text: UTF-16LE, or, where a column allows it and every character fits in one byte,
// the compressed form (FF FE followed by one byte per character).
class JetText {
public:
    // Number of UTF-16 code units of valid UTF-8 text (what Access's length limits count).
    static size_t utf16Length(std::string_view utf8);
    // Appends the stored bytes of `utf8` to `out`.
    static void encode(std::string_view utf8, bool compress, std::vector<uint8_t>& out);
    static std::u16string toUtf16(std::string_view utf8);
};

}  // namespace kestrix::pack
