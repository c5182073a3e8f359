/*
 * Builds the RC4 state from a fixed key and XORs its key stream over the caller's bytes in place.
 * Each call starts the stream afresh, so a masked stretch must be passed whole.
 */
#include "format/JetHeaderMask.h"

#include <utility>

namespace kestrix::JetHeaderMask {

void apply(std::uint8_t* area, std::size_t length) {
    static constexpr std::uint8_t kKey[] = {0xC7, 0xDA, 0x39, 0x6B};
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i) {
        s[i] = std::uint8_t(i);
    }
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + kKey[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (std::size_t n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        area[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

}  // namespace kestrix::JetHeaderMask
