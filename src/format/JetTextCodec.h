#pragma once

#include <cstddef>
#include <string>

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
};

}  // namespace kestrix
