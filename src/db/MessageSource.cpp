/*
 * Serves reads of an exact size out of a buffer refilled from a socket. need() hands out a pointer
 * into the buffer and moves pos_ past those bytes; fill() runs only when fewer than the wanted
 * bytes lie between pos_ and end_.
 */
#include "db/MessageSource.h"

#include <poll.h>
#include <sys/socket.h>
#include <algorithm>
#include <cerrno>

#include "db/ReaderMessages.h"

namespace kestrix {

MessageSource::MessageSource(int fd, const std::string& path, int silenceLimitMs)
    : fd_(fd), path_(path), silenceLimitMs_(silenceLimitMs) {}

const char* MessageSource::need(std::size_t size) {
    if (end_ - pos_ < size) {
        fill(size);
    }
    const char* p = buffer_.data() + pos_;
    pos_ += size;
    return p;
}

void MessageSource::bytes(std::string& out) {
    const auto size = scalar<std::uint32_t>();
    out.assign(need(size), size);
}

void MessageSource::fill(std::size_t size) {
    // Keep the unread bytes at the front, then read until `size` of them are there.
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    // A single value larger than kChunk grows the buffer, which then keeps that size.
    if (buffer_.size() < std::max(size, ReaderMessages::kChunk)) {
        buffer_.resize(std::max(size, ReaderMessages::kChunk));
    }
    while (end_ < size) {
        pollfd p{fd_, POLLIN, 0};
        // The limit covers one wait, not the whole value, so a slow sender that keeps sending is
        // not cut off. A timeout gives 0 and ends like an error.
        const int ready = ::poll(&p, 1, silenceLimitMs_);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            throw ReaderMessages::damaged(path_);
        }
        const ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            throw ReaderMessages::damaged(path_);
        }
        end_ += std::size_t(n);
    }
}

}  // namespace kestrix
