#include "export/CsvCells.h"

namespace kestrix {

char* CsvCells::doubled(char* p, std::string_view text) {
    // Short cells, most of them, byte by byte; long ones a run between quotes at a time.
    constexpr std::size_t kShort = 32;
    if (text.size() < kShort) {
        for (const char c : text) {
            *p++ = c;
            if (c == '"') {
                *p++ = '"';
            }
        }
        return p;
    }
    while (!text.empty()) {
        const void* hit = std::memchr(text.data(), '"', text.size());
        const std::size_t run =
            hit ? std::size_t(static_cast<const char*>(hit) - text.data()) + 1 : text.size();
        std::memcpy(p, text.data(), run);
        p += run;
        if (hit) {
            *p++ = '"';
        }
        text.remove_prefix(run);
    }
    return p;
}

}  // namespace kestrix
