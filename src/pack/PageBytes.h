#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "format/JetTextCodec.h"

namespace kestrix::pack {

// Numbers on Jet pages are little-endian; names are a 16-bit byte count and UTF-16LE.
inline void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
inline void append16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8));
}
inline void append32(std::vector<uint8_t>& out, uint32_t v) {
    append16(out, v & 0xFFFF), append16(out, v >> 16);
}
inline void appendUtf16(std::vector<uint8_t>& out, std::string_view utf8) {
    std::vector<uint8_t> text;
    JetTextCodec::encodeJet4(text, utf8, false);
    append16(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Access's General sort order, recorded in the header and on every text column.
constexpr uint16_t kGeneralSortOrder = 0x0409;

}  // namespace kestrix::pack
