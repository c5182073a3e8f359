#include "export/Windows1252Encoder.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace kestrix {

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
