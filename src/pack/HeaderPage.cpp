#include "pack/HeaderPage.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "pack/PageBytes.h"

namespace kestrix::pack {

namespace {

// RC4 over the header area that Jet 4 keeps scrambled.
void rc4(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) {
        s[i] = uint8_t(i);
    }
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[size_t(i) % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (size_t n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

}  // namespace

void HeaderPage::write(PageFile& file, double created) {
    constexpr uint32_t kPage = PageFile::kPageSize;
    std::array<uint8_t, kPage> h{};
    h[1] = 0x01;
    std::memcpy(h.data() + 4, "Standard Jet DB", 15);
    h[0x14] = 0x01;  // Jet 4
    // The scrambled area, as Access fills it for a new database.
    const uint8_t area[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                            0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(h.data() + 0x18, area, sizeof area);
    put16(h.data() + 0x3C, 1252);  // code page
    // No password: the password field holds just its mask, the whole days of the creation date.
    const uint32_t mask = uint32_t(std::floor(created));
    for (uint32_t o = 0x42; o < 0x6A; o += 4) {
        put32(h.data() + o, mask);
    }
    put32(h.data() + 0x6A, 0x2341);
    put32(h.data() + 0x6E, kGeneralSortOrder);
    std::memcpy(h.data() + 0x72, &created, 8);
    const uint8_t key[] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(key, sizeof key, h.data() + 0x18, 128);
    put32(h.data() + 0x98, 0x654);
    std::memcpy(h.data() + 0x9C, "4.0", 3);
    h[0xE00] = 0x01;
    for (uint32_t o = 0xE00; o < kPage; o += 2) {
        h[o + 1] = 0x01;
    }
    file.write(0, h.data());
}

}  // namespace kestrix::pack
