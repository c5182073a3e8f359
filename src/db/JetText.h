#pragma once

#include <cstddef>
#include <string>

namespace kestrix {

// Decoding of stored Jet text into UTF-8.
namespace JetText {

// Jet 4 text: UTF-16LE, or the compressed form that starts with FF FE (one byte a character,
// a 0 byte switching between one-byte and two-byte runs). Unpaired surrogates become U+FFFD.
void AppendJet4(std::string& out, const unsigned char* data, std::size_t size);
// Jet 3 text: Windows-1252 bytes.
void AppendJet3(std::string& out, const unsigned char* data, std::size_t size);

}  // namespace JetText

}  // namespace kestrix
