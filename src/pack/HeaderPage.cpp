#include "pack/HeaderPage.h"

#include <array>
#include <cmath>
#include <cstring>

#include "format/JetHeaderMask.h"
#include "pack/PageBytes.h"

namespace kestrix::pack {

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
    JetHeaderMask::apply(h.data() + JetHeaderMask::kStart, JetHeaderMask::kLength);
    put32(h.data() + 0x98, 0x654);
    std::memcpy(h.data() + 0x9C, "4.0", 3);
    h[0xE00] = 0x01;
    for (uint32_t o = 0xE00; o < kPage; o += 2) {
        h[o + 1] = 0x01;
    }
    file.write(0, h.data());
}

}  // namespace kestrix::pack
