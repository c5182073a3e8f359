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
                p_ = putCodePoint(
                    p_, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
                high_ = 0;
                return;
            }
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
    char* finish() {
        if (high_ != 0) {
            p_ = putCodePoint(p_, 0xFFFD);
            high_ = 0;
        }
        return p_;
    }

private:
    char* p_;
    char16_t high_ = 0;
};

// Windows-1252 characters 0x80..0x9F; the five unassigned bytes keep their C1 code points.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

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
    out.resize(base + 3 * size);
    char* p = out.data() + base;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0xA0) {
            p = putCodePoint(p, kCp1252High[c - 0x80]);
        } else {
            p = putCodePoint(p, c);
        }
    }
    out.resize(std::size_t(p - out.data()));
}

}  // namespace kestrix
