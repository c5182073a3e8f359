#include "export/Windows1252Encoder.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace kestrix {

namespace {

// The Windows-1252 byte of each character above 127 that the converter gives one, read off the
// converter itself (each byte back to its character, then that character forward again to the
// same byte), so that a cell of them is encoded without a call and exactly as the converter
// would encode it. Other characters, and bytes that are no well-formed UTF-8, go to the
// converter.
class ByteTable {
public:
    ByteTable() {
        iconv_t back = iconv_open("UTF-8", "WINDOWS-1252");
        iconv_t forward = iconv_open("WINDOWS-1252", "UTF-8");
        if (back != reinterpret_cast<iconv_t>(-1) && forward != reinterpret_cast<iconv_t>(-1)) {
            for (unsigned b = 0x80; b <= 0xFF; ++b) {
                learn(back, forward, char(b));
            }
        }
        if (back != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(back);
        }
        if (forward != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(forward);
        }
    }

    // The byte of `point`, or 0 when the converter is to say.
    unsigned char byteOf(char32_t point) const {
        if (point >= 0x80 && point <= 0xFF) {
            return latin_[point - 0x80];
        }
        for (std::size_t i = 0; i < others_; ++i) {
            if (otherPoints_[i] == point) {
                return otherBytes_[i];
            }
        }
        return 0;
    }

private:
    void learn(iconv_t back, iconv_t forward, char byte) {
        char utf8[8];
        char* in = &byte;
        std::size_t inLeft = 1;
        char* out = utf8;
        std::size_t outLeft = sizeof utf8;
        if (iconv(back, &in, &inLeft, &out, &outLeft) == std::size_t(-1) || inLeft != 0) {
            iconv(back, nullptr, nullptr, nullptr, nullptr);
            return;
        }
        const std::size_t length = sizeof utf8 - outLeft;
        char again = 0;
        in = utf8;
        inLeft = length;
        out = &again;
        outLeft = 1;
        const bool same = iconv(forward, &in, &inLeft, &out, &outLeft) != std::size_t(-1) &&
                          inLeft == 0 && outLeft == 0 && again == byte;
        iconv(forward, nullptr, nullptr, nullptr, nullptr);
        const auto* u = reinterpret_cast<const unsigned char*>(utf8);
        char32_t point = 0;
        if (length == 2 && u[0] >= 0xC2 && u[0] <= 0xDF) {
            point = char32_t(((u[0] & 0x1F) << 6) | (u[1] & 0x3F));
        } else if (length == 3 && (u[0] & 0xF0) == 0xE0) {
            point = char32_t(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
        }
        if (!same || point < 0x80) {
            return;
        }
        if (point <= 0xFF) {
            latin_[point - 0x80] = static_cast<unsigned char>(byte);
        } else if (others_ < kOthers) {
            otherPoints_[others_] = point;
            otherBytes_[others_] = static_cast<unsigned char>(byte);
            ++others_;
        }
    }

    static constexpr std::size_t kOthers = 128;
    unsigned char latin_[128] = {};
    char32_t otherPoints_[kOthers] = {};
    unsigned char otherBytes_[kOthers] = {};
    std::size_t others_ = 0;
};

const ByteTable& byteTable() {
    static const ByteTable table;
    return table;
}

// The bytes of `utf8` by the table into `out` (room for utf8.size() bytes); the length, or -1
// where the converter is to say.
std::ptrdiff_t byTable(const ByteTable& table, std::string_view utf8, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    char* o = out;
    while (p < end) {
        const unsigned char lead = *p;
        char32_t point = 0;
        if (lead < 0x80) {
            *o++ = char(lead);
            ++p;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            point = char32_t(((lead & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if ((lead & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
                   (p[2] & 0xC0) == 0x80) {
            point = char32_t(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            if (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF)) {
                return -1;
            }
            p += 3;
        } else {
            return -1;
        }
        const unsigned char byte = table.byteOf(point);
        if (byte == 0) {
            return -1;
        }
        *o++ = char(byte);
    }
    return o - out;
}

}  // namespace

Windows1252Encoder::Windows1252Encoder() : cd_(iconv_open("WINDOWS-1252", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
        // glibc always ships this converter; without it no export could be written correctly.
        throw std::runtime_error("The Windows-1252 converter of the C library is not available.");
    }
}

Windows1252Encoder::~Windows1252Encoder() {
    iconv_close(cd_);
}

bool Windows1252Encoder::isAscii(std::string_view bytes) {
    // Eight bytes at a time, then the rest.
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t any = 0;
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        any |= word;
    }
    for (; left > 0; ++p, --left) {
        any |= static_cast<unsigned char>(*p);
    }
    return (any & 0x8080808080808080ull) == 0;
}

bool Windows1252Encoder::append(std::string_view utf8, std::string& out) {
    const std::size_t start = out.size();
    // Windows-1252 never needs more bytes than UTF-8 for the same text.
    out.resize(start + utf8.size());
    const std::ptrdiff_t tabled = byTable(byteTable(), utf8, out.data() + start);
    if (tabled >= 0) {
        out.resize(start + std::size_t(tabled));
        return true;
    }
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* dest = out.data() + start;
    std::size_t destLeft = utf8.size();
    const std::size_t rc = iconv(cd_, &in, &inLeft, &dest, &destLeft);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (rc == std::size_t(-1) || inLeft != 0) {
        out.resize(start);
        return false;
    }
    out.resize(start + (utf8.size() - destLeft));
    return true;
}

bool Windows1252Encoder::canEncode(std::string_view utf8) {
    if (isAscii(utf8)) {
        return true;
    }
    scratch_.clear();
    return append(utf8, scratch_);
}

}  // namespace kestrix
