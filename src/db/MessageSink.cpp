/*
 * Gathers outgoing values in memory and writes them to the descriptor in large pieces. Small
 * values stay in the buffer until it reaches kChunk or flush() is called, so a sender must flush
 * before it waits for an answer.
 */
#include "db/MessageSink.h"

#include <unistd.h>
#include <cerrno>

#include "db/ReaderMessages.h"

namespace kestrix {

MessageSink::MessageSink(int fd) : fd_(fd) {
    buffer_.reserve(ReaderMessages::kChunk + 1024);
}

void MessageSink::put(const void* data, std::size_t size) {
    buffer_.append(static_cast<const char*>(data), size);
    if (buffer_.size() >= ReaderMessages::kChunk) {
        flush();
    }
}

void MessageSink::bytes(std::string_view v) {
    u32(std::uint32_t(v.size()));
    put(v.data(), v.size());
}

void MessageSink::flush() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        // One write may take only part of what is left, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::_exit(2);
        }
        p += n;
        left -= std::size_t(n);
    }
    buffer_.clear();
}

}  // namespace kestrix
