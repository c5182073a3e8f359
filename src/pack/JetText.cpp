/*
 * Converts valid UTF-8 to the forms Jet stores and counts. The public methods walk the text with
 * decode(), which returns one code point and moves the index past it; code points from 0x10000 up
 * become two UTF-16 units. plainAscii() spares utf16Length() and encode() that walk where bytes
 * and characters are the same.
 */
#include "pack/JetText.h"

namespace kestrix::pack {

namespace {

// Decodes one code point of valid UTF-8 at s[i], advancing i.
char32_t decode(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte gives the length and its own low bits: C3 A9 starts with 3, then 3 << 6 | 0x29
    // makes U+00E9.
    const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (int k = 1; k < len && i + k < s.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += len;
    return cp;
}

// True when every byte is ASCII and none is 0.
bool plainAscii(std::string_view s) {
    for (const char c : s) {
        // A 0 byte wraps round to the largest unsigned value, so one comparison refuses both 0 and
        // everything from 0x80 up.
        if (static_cast<unsigned char>(c) - 1u >= 0x7Fu) {
            return false;
        }
    }
    return true;
}

}  // namespace

size_t JetText::utf16Length(std::string_view s) {
    if (plainAscii(s)) {
        return s.size();
    }
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        n += decode(s, i) >= 0x10000 ? 2 : 1;
    }
    return n;
}

std::u16string JetText::toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char32_t cp = decode(s, i);
        if (cp >= 0x10000) {
            // For U+1F600 the offset is 0xF600, which gives D83D here and DE00 on the next line.
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

void JetText::encode(std::string_view s, bool compress, std::vector<uint8_t>& out) {
    // Empty text adds no bytes at all, not even the FF FE mark.
    if (s.empty()) {
        return;
    }
    if (compress && plainAscii(s)) {
        out.push_back(0xFF);
        out.push_back(0xFE);
        out.insert(out.end(), s.begin(), s.end());
        return;
    }
    if (compress) {
        // One byte per character is possible when every character is in 1..255.
        bool fits = true;
        for (size_t i = 0; i < s.size() && fits;) {
            const char32_t cp = decode(s, i);
            fits = cp != 0 && cp < 0x100;
        }
        if (fits) {
            out.push_back(0xFF);
            out.push_back(0xFE);
            for (size_t i = 0; i < s.size();) {
                out.push_back(static_cast<uint8_t>(decode(s, i)));
            }
            return;
        }
    }
    for (size_t i = 0; i < s.size();) {
        const char32_t cp = decode(s, i);
        auto unit = [&out](char32_t u) {
            out.push_back(static_cast<uint8_t>(u & 0xFF));
            out.push_back(static_cast<uint8_t>(u >> 8));
        };
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
}

}  // namespace kestrix::pack
