/*
 * Turns stored Jet text into UTF-8, appending to the caller's string and keeping what it already
 * holds. AppendJet4 sends UTF-16 units through Utf16Writer, which joins surrogate pairs, while
 * AppendJet3 maps single bytes without it. Malformed UTF-16 raises no error: an unpaired surrogate
 * becomes U+FFFD and an incomplete last unit is dropped.
 */
#include "db/JetText.h"

namespace kestrix::JetText {

namespace {

// Does not check `c` itself; Utf16Writer keeps lone surrogates out, and the highest pair gives
// 0x10FFFF, which fits the four-byte form.
void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Feeds UTF-16 code units, pairing surrogates.
class Utf16Writer {
public:
    explicit Utf16Writer(std::string& out) : out_(out) {}
    // A high surrogate at the very end is written only here, so `out` is complete once the writer
    // is gone.
    ~Utf16Writer() { Flush(); }
    Utf16Writer(const Utf16Writer&) = delete;
    Utf16Writer& operator=(const Utf16Writer&) = delete;

    void Put(char16_t unit) {
        if (high_ != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                AppendCodePoint(
                    out_, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
                high_ = 0;
                return;
            }
            // Only the waiting high surrogate is replaced; the current unit goes on to be judged
            // by itself below, as it may start a new pair.
            AppendCodePoint(out_, 0xFFFD);
            high_ = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendCodePoint(out_, 0xFFFD);
        } else {
            AppendCodePoint(out_, unit);
        }
    }
    void Flush() {
        if (high_ != 0) {
            AppendCodePoint(out_, 0xFFFD);
            high_ = 0;
        }
    }

private:
    std::string& out_;
    char16_t high_ = 0;
};

// Windows-1252 characters 0x80..0x9F; the five unassigned bytes keep their C1 code points.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

void AppendJet4(std::string& out, const unsigned char* data, std::size_t size) {
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        out.reserve(out.size() + size);
        Utf16Writer writer(out);
        bool compressed = true;
        std::size_t i = 2;
        while (i < size) {
            // A zero where a character would start switches between one-byte and two-byte
            // characters and writes nothing. After the FF FE mark, 41 00 AC 20 00 42 gives "A",
            // U+20AC, "B".
            if (data[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                writer.Put(data[i]);
                ++i;
            } else if (i + 1 < size) {
                writer.Put(char16_t(data[i] | (data[i + 1] << 8)));
                i += 2;
            } else {
                break;
            }
        }
        return;
    }
    out.reserve(out.size() + size);
    Utf16Writer writer(out);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        if (unit < 0x80) {
            // ASCII bypasses the writer, so a high surrogate still waiting there must come out
            // first or its U+FFFD would land after this character.
            writer.Flush();
            out.push_back(char(unit));
        } else {
            writer.Put(unit);
        }
    }
}

void AppendJet3(std::string& out, const unsigned char* data, std::size_t size) {
    out.reserve(out.size() + size);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0xA0) {
            AppendCodePoint(out, kCp1252High[c - 0x80]);
        } else {
            // From 0xA0 up, Windows-1252 bytes equal their code points: 0xE9 is U+00E9, written as
            // C3 A9.
            AppendCodePoint(out, c);
        }
    }
}

}  // namespace kestrix::JetText
