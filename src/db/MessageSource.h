#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace kestrix {

// The parent's end of a reader's socket: reads with a limit on silence. Any shortfall means
// the reader died or hung, and the file `path` (UTF-8) is taken as damaged (DbError).
class MessageSource {
public:
    MessageSource(int fd, const std::string& path, int silenceLimitMs);

    // The next `size` bytes, valid until the next read.
    const char* need(std::size_t size);
    std::uint8_t byte() { return std::uint8_t(*need(1)); }
    template <typename T>
    T scalar() {
        T v;
        std::memcpy(&v, need(sizeof v), sizeof v);
        return v;
    }
    // A 32-bit length, then the bytes.
    void bytes(std::string& out);

private:
    void fill(std::size_t size);

    int fd_;
    std::string path_;
    int silenceLimitMs_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

}  // namespace kestrix
