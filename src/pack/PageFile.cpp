/*
 * Hands out page numbers from a counter and writes whole pages at the file offsets those numbers
 * give. allocate() leaves the file untouched, so reserved pages can be written later and in any
 * order. After the last write, close() has to be called, since the destructor closes without
 * flushing or reporting errors.
 */
#include "pack/PageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pack/PackError.h"

namespace kestrix::pack {

PageFile::PageFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        throw PackError::io(path + ": cannot create: " + std::strerror(errno));
    }
}

PageFile::~PageFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

uint32_t PageFile::allocate(uint32_t count) {
    // The sum is taken in 64 bits so that it cannot wrap; 524288 pages of 4096 bytes meet the
    // limit exactly and are still accepted.
    if ((uint64_t(pages_) + count) * kPageSize > kMaxBytes) {
        throw PackError::input("the database would exceed Access's 2 GB file size limit");
    }
    const uint32_t first = pages_;
    pages_ += count;
    return first;
}

void PageFile::write(uint32_t page, const uint8_t* data, uint32_t count) {
    size_t left = size_t(count) * kPageSize;
    off_t at = off_t(page) * kPageSize;
    while (left > 0) {
        // pwrite may store fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::pwrite(fd_, data, left, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw PackError::io(path_ + ": write failed: " + std::strerror(errno));
        }
        data += n, left -= size_t(n), at += n;
    }
}

void PageFile::close() {
    if (fd_ < 0) {
        return;
    }
    const int fd = fd_;
    // Cleared first, so that the destructor does not close the descriptor again when an error is
    // thrown below.
    fd_ = -1;
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int e = errno;
        ::close(fd);
        throw PackError::io(path_ + ": cannot flush to disk: " + std::strerror(e));
    }
    if (::close(fd) != 0) {
        throw PackError::io(path_ + ": close failed: " + std::strerror(errno));
    }
}

}  // namespace kestrix::pack
