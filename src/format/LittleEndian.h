/*
 * Builds numbers from single bytes, so `p` needs no alignment and the host's byte order does not
 * matter.
 */
#pragma once

#include <cstdint>

namespace kestrix {

// Jet stores every number little-endian.
inline std::uint16_t readLe16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

inline std::uint32_t readLe32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

}  // namespace kestrix
