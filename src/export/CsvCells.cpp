#include "export/CsvCells.h"

#include <cstring>

namespace kestrix {

void CsvCells::appendDoubled(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const void* hit = std::memchr(text.data(), '"', text.size());
        if (!hit) {
            out.append(text);
            return;
        }
        const std::size_t at = std::size_t(static_cast<const char*>(hit) - text.data());
        out.append(text.data(), at + 1);
        out.push_back('"');
        text.remove_prefix(at + 1);
    }
}

}  // namespace kestrix
