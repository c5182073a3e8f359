#include "pack/PageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pack/PackError.h"

namespace kestrix::pack {

PageFile::PageFile(const std::string& path, uint32_t blockPages)
    : path_(path), blockPages_(std::max<uint32_t>(blockPages, 1)) {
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
    const uint64_t end = uint64_t(page) + count;
    // Within the block or right after it, and still within its size: gathered.
    if (blockCount_ > 0 && page >= blockFirst_ && page <= blockFirst_ + blockCount_ &&
        end - blockFirst_ <= blockPages_) {
        const uint32_t last = uint32_t(end - blockFirst_);
        if (last > blockCount_) {
            block_.resize(size_t(last) * kPageSize);
            blockCount_ = last;
        }
        std::memcpy(block_.data() + size_t(page - blockFirst_) * kPageSize, data,
                    size_t(count) * kPageSize);
        return;
    }
    flushBlock();
    if (count >= blockPages_) {
        writeOut(page, data, count);
        return;
    }
    block_.reserve(size_t(blockPages_) * kPageSize);
    block_.assign(data, data + size_t(count) * kPageSize);
    blockFirst_ = page;
    blockCount_ = count;
}

void PageFile::flushBlock() {
    if (blockCount_ == 0) {
        return;
    }
    const uint32_t count = blockCount_;
    blockCount_ = 0;
    writeOut(blockFirst_, block_.data(), count);
}

void PageFile::writeOut(uint32_t page, const uint8_t* data, uint32_t count) {
    size_t left = size_t(count) * kPageSize;
    off_t at = off_t(page) * kPageSize;
    const off_t start = at;
    const size_t length = left;
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, data, left, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw PackError::io(path_ + ": write failed: " + std::strerror(errno));
        }
        data += n, left -= size_t(n), at += n;
    }
    // The disk gets the pages while the rest is made, so that close() waits for little: a
    // hint, whose failure close() reports if it matters.
    ::sync_file_range(fd_, start, off_t(length), SYNC_FILE_RANGE_WRITE);
}

void PageFile::close() {
    if (fd_ < 0) {
        return;
    }
    flushBlock();
    const int fd = fd_;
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
