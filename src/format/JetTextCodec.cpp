/*
 * Turns Jet's stored text into UTF-8 and back. The decoders enlarge `out` to a worst-case size,
 * write through a raw pointer and then cut it to what was written, so their size bounds must hold
 * for every input. Jet 4 decoding passes each unit through Utf16Writer, which carries a high
 * surrogate from one call to the next. The encoder and the UTF-16 functions walk their text with
 * nextCodePoint, which relies on valid UTF-8.
 */
#include "format/JetTextCodec.h"

namespace kestrix {

namespace {

char* putCodePoint(char* p, char32_t c) {
    if (c < 0x80) {
        *p++ = char(c);
    } else if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
        *p++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    } else {
        *p++ = char(0xF0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3F));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

// Writes UTF-16 code units as UTF-8, pairing surrogates; a lone one becomes U+FFFD.
class Utf16Writer {
public:
    explicit Utf16Writer(char* p) : p_(p) {}

    void put(char16_t unit) {
        if (high_ != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Each half gives ten bits: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                p_ = putCodePoint(
                    p_, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
                high_ = 0;
                return;
            }
            // The waiting half found no partner. The current unit is still handled below, and may
            // itself start a new pair.
            p_ = putCodePoint(p_, 0xFFFD);
            high_ = 0;
        }
        if (unit < 0x80) {
            *p_++ = char(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            p_ = putCodePoint(p_, 0xFFFD);
        } else {
            p_ = putCodePoint(p_, unit);
        }
    }
    // Has to be called after the last put: a high surrogate at the very end is still waiting and
    // would otherwise vanish from the output.
    char* finish() {
        if (high_ != 0) {
            p_ = putCodePoint(p_, 0xFFFD);
            high_ = 0;
        }
        return p_;
    }

private:
    char* p_;
    // High surrogate waiting for its partner; 0 means none, as 0 is no surrogate.
    char16_t high_ = 0;
};

// Windows-1252 characters 0x80..0x9F; the five unassigned bytes keep their C1 code points.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes one code point of valid UTF-8 at s[i], advancing i.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte gives the length and its own payload bits: C3 A9 is two bytes, (0x03 << 6) |
    // 0x29 = U+00E9. Continuation bytes are not checked.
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
        // Unsigned wrap-around turns 0 into a huge number, so one comparison rejects both 0 and
        // bytes from 0x80 up.
        if (static_cast<unsigned char>(c) - 1u >= 0x7Fu) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Each stored byte gives at most two bytes of UTF-8 (a one-byte character up to U+00FF, or
// half of a two-byte unit up to U+FFFF, which takes three), so 2 * size bounds the output.
void JetTextCodec::decodeJet4(std::string& out, const unsigned char* data, std::size_t size) {
    const std::size_t base = out.size();
    out.resize(base + 2 * size + 4);
    Utf16Writer writer(out.data() + base);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < size) {
            // The switch byte is looked for only where a character starts, so the second byte of
            // 41 00 in a two-byte run is part of the unit and switches nothing.
            if (data[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                writer.put(data[i]);
                ++i;
            } else if (i + 1 < size) {
                writer.put(char16_t(data[i] | (data[i + 1] << 8)));
                i += 2;
            } else {
                // Half a unit at the end is dropped, as it is in the plain UTF-16LE loop below.
                break;
            }
        }
    } else {
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            writer.put(char16_t(data[i] | (data[i + 1] << 8)));
        }
    }
    out.resize(std::size_t(writer.finish() - out.data()));
}

void JetTextCodec::decodeJet3(std::string& out, const unsigned char* data, std::size_t size) {
    const std::size_t base = out.size();
    // Three bytes a character is the worst case: 0x80 is U+20AC, which takes E2 82 AC.
    out.resize(base + 3 * size);
    char* p = out.data() + base;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0xA0) {
            p = putCodePoint(p, kCp1252High[c - 0x80]);
        } else {
            // From 0xA0 up, Windows-1252 bytes equal their code points, so no table is needed.
            p = putCodePoint(p, c);
        }
    }
    out.resize(std::size_t(p - out.data()));
}

void JetTextCodec::encodeJet4(std::vector<std::uint8_t>& out, std::string_view s, bool compress) {
    if (s.empty()) {
        return;
    }
    // ASCII bytes are already their own one-byte form and can be copied undecoded. Text with a 0
    // is kept out, since decodeJet4 would read that byte as a switch.
    if (compress && plainAscii(s)) {
        out.push_back(0xFF);
        out.push_back(0xFE);
        out.insert(out.end(), s.begin(), s.end());
        return;
    }
    if (compress) {
        // One byte per character is possible when every character is in 1..255.
        bool fits = true;
        for (std::size_t i = 0; i < s.size() && fits;) {
            const char32_t cp = nextCodePoint(s, i);
            fits = cp != 0 && cp < 0x100;
        }
        if (fits) {
            out.push_back(0xFF);
            out.push_back(0xFE);
            for (std::size_t i = 0; i < s.size();) {
                out.push_back(static_cast<std::uint8_t>(nextCodePoint(s, i)));
            }
            return;
        }
    }
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = nextCodePoint(s, i);
        // Low byte first. U+1F600 becomes the units D83D and DE00, stored as 3D D8 00 DE.
        auto unit = [&out](char32_t u) {
            out.push_back(static_cast<std::uint8_t>(u & 0xFF));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        };
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
}

std::size_t JetTextCodec::utf16Length(std::string_view s) {
    if (plainAscii(s)) {
        return s.size();
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        n += nextCodePoint(s, i) >= 0x10000 ? 2 : 1;
    }
    return n;
}

std::u16string JetTextCodec::toUtf16(std::string_view s) {
    std::u16string out;
    // UTF-8 text never has fewer bytes than UTF-16 units, so this reservation is enough for the
    // whole result.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = nextCodePoint(s, i);
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

}  // namespace kestrix
