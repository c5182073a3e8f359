#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// Jet's stored text forms and UTF-8: Jet 4 keeps UTF-16LE or its compressed form, Jet 3
// Windows-1252 bytes.
class JetTextCodec {
public:
    // Appends the UTF-8 of Jet 4 text: UTF-16LE, or the compressed form that starts with
    // FF FE (one byte a character, a 0 byte switching between one-byte and two-byte runs).
    // Unpaired surrogates become U+FFFD.
    static void decodeJet4(std::string& out, const unsigned char* data, std::size_t size);
    // Appends the UTF-8 of Jet 3 text (Windows-1252 bytes).
    static void decodeJet3(std::string& out, const unsigned char* data, std::size_t size);

    // Appends the Jet 4 bytes of valid UTF-8 text: the compressed form (FF FE, then one byte a
    // character) when `compress` is set and every character is in U+0001..U+00FF, otherwise
    // UTF-16LE. Empty text appends nothing.
    static void encodeJet4(std::vector<std::uint8_t>& out, std::string_view utf8, bool compress);
    // Number of UTF-16 code units of valid UTF-8 text (what Access's length limits count).
    static std::size_t utf16Length(std::string_view utf8);
    static std::u16string toUtf16(std::string_view utf8);
};

}  // namespace kestrix
