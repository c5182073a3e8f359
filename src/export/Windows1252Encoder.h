#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace kestrix {

// UTF-8 to Windows-1252 as glibc iconv converts it; owns its conversion handle. Characters the
// converter gives one byte are encoded from a table read off the converter, without a call.
class Windows1252Encoder {
public:
    Windows1252Encoder();
    ~Windows1252Encoder();
    Windows1252Encoder(const Windows1252Encoder&) = delete;
    Windows1252Encoder& operator=(const Windows1252Encoder&) = delete;

    // Appends the Windows-1252 bytes of `utf8` to `out`; false (and `out` as it was) when a
    // character has no Windows-1252 byte.
    bool append(std::string_view utf8, std::string& out);
    bool canEncode(std::string_view utf8);

    // True when every byte is ASCII, which both encodings write unchanged.
    static bool isAscii(std::string_view bytes);

private:
    iconv_t cd_;
    std::string scratch_;
};

}  // namespace kestrix
