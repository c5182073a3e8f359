#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrix {

// Page 0 of a Jet file keeps part of itself scrambled: from kStart on, its bytes are XORed
// with the RC4 key stream of one fixed key. Applying the mask again restores them.
namespace JetHeaderMask {

inline constexpr std::size_t kStart = 0x18;
inline constexpr std::size_t kLength = 128;      // Jet 4 and ACE
inline constexpr std::size_t kLengthJet3 = 126;  // Jet 3

// XORs the `length` bytes at `area` (page 0 from kStart on) with the mask.
void apply(std::uint8_t* area, std::size_t length);

}  // namespace JetHeaderMask

}  // namespace kestrix
