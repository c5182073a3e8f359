#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix {

// The reader process's end of its socket: buffered writes of plain values in this machine's
// byte order (both ends are the same build). A write that fails ends the process, as the
// parent has gone or given up on it.
class MessageSink {
public:
    explicit MessageSink(int fd);

    void put(const void* data, std::size_t size);
    void byte(std::uint8_t v) { put(&v, 1); }
    void u32(std::uint32_t v) { put(&v, sizeof v); }
    void u64(std::uint64_t v) { put(&v, sizeof v); }
    void i64(std::int64_t v) { put(&v, sizeof v); }
    void f64(double v) { put(&v, sizeof v); }
    // A 32-bit length, then the bytes.
    void bytes(std::string_view v);

    void flush();

private:
    int fd_;
    std::string buffer_;
};

}  // namespace kestrix
