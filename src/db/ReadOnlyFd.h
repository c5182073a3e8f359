#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace kestrix {

// A read-only file descriptor, closed with its owner.
class ReadOnlyFd {
public:
    explicit ReadOnlyFd(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ReadOnlyFd(const ReadOnlyFd&) = delete;
    ReadOnlyFd& operator=(const ReadOnlyFd&) = delete;

    int get() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace kestrix
