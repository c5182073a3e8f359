/*
 * Passes batches between processes through a ring of equal slots in a sealed memory file: one
 * 32-bit flag a slot, padded to whole pages, then the slots' bytes. One side makes the file with
 * create, the other maps it with attach. The writer calls acquire, fills the slot and calls
 * publish; the reader checks filled, reads data and calls release. A flag of 0 means free and 1
 * means filled, and this handover alone orders access to the bytes.
 */
#include "db/BatchRing.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <ctime>

namespace kestrix {

namespace {

// Fixes the size for good, so no process can truncate the file under a mapping. Writing stays
// unsealed, as both sides change the flags.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// Waits while `*word` is `value`, for a second at most.
void futexWait(std::uint32_t* word, std::uint32_t value) {
    // The kernel sleeps only if the word still holds `value`, so a release just before the call is
    // not missed. It may also return early, and the caller must check again.
    const timespec second{1, 0};
    ::syscall(SYS_futex, word, FUTEX_WAIT, value, &second, nullptr, 0);
}

void futexWake(std::uint32_t* word) {
    ::syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

}  // namespace

std::size_t BatchRing::headerBytes(std::uint32_t slots) {
    const std::size_t page = 4096;
    // Rounds up to whole pages: 1024 slots need 4096 bytes, 1025 need 8192.
    return (std::size_t(slots) * sizeof(std::uint32_t) + page - 1) / page * page;
}

BatchRing::BatchRing(int fd, void* map, std::size_t size, std::uint32_t slots,
                     std::size_t slotBytes)
    : fd_(fd), map_(map), size_(size), slots_(slots), slotBytes_(slotBytes) {}

BatchRing::~BatchRing() {
    ::munmap(map_, size_);
    closeFd();
}

// The mapping outlives the descriptor, so the ring works on after this; a second call does
// nothing.
void BatchRing::closeFd() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::unique_ptr<BatchRing> BatchRing::create(std::uint32_t slots, std::size_t slotBytes) {
    // Multiples of 8 keep the start of each slot aligned to 8 bytes.
    if (slots == 0 || slotBytes == 0 || slotBytes % 8 != 0) {
        return nullptr;
    }
    const std::size_t size = headerBytes(slots) + std::size_t(slots) * slotBytes;
    const int fd = ::memfd_create("kestrix-batches", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return nullptr;
    }
    void* map = MAP_FAILED;
    // Sized before sealing, since a sealed file cannot grow. New bytes are zero, so each slot
    // starts free.
    if (::ftruncate(fd, off_t(size)) == 0 && ::fcntl(fd, F_ADD_SEALS, kSeals) == 0) {
        map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (map == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<BatchRing>(new BatchRing(fd, map, size, slots, slotBytes));
}

std::unique_ptr<BatchRing> BatchRing::attach(int fd, std::uint32_t slots, std::size_t slotBytes) {
    struct stat st {};
    if (slots == 0 || slots > 1024 || slotBytes == 0 || slotBytes % 8 != 0 ||
        slotBytes > (std::size_t(1) << 30) || ::fstat(fd, &st) != 0) {
        return nullptr;
    }
    const std::size_t size = headerBytes(slots) + std::size_t(slots) * slotBytes;
    // An exact size and the seals together ensure that each slot lies within the file and stays
    // there.
    if (std::size_t(st.st_size) != size || (::fcntl(fd, F_GET_SEALS) & kSeals) != kSeals) {
        return nullptr;
    }
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        return nullptr;
    }
    // The -1 leaves the descriptor with the caller.
    return std::unique_ptr<BatchRing>(new BatchRing(-1, map, size, slots, slotBytes));
}

std::uint32_t* BatchRing::flag(std::uint32_t slot) const {
    return static_cast<std::uint32_t*>(map_) + slot;
}

char* BatchRing::acquire(std::uint32_t slot) {
    std::uint32_t* word = flag(slot);
    while (std::atomic_ref<std::uint32_t>(*word).load(std::memory_order_acquire) != 0) {
        futexWait(word, 1);
    }
    return static_cast<char*>(map_) + headerBytes(slots_) + std::size_t(slot) * slotBytes_;
}

void BatchRing::publish(std::uint32_t slot) {
    // Release order makes the slot's bytes visible to a reader that sees the 1.
    std::atomic_ref<std::uint32_t>(*flag(slot)).store(1, std::memory_order_release);
}

bool BatchRing::filled(std::uint32_t slot) const {
    return std::atomic_ref<std::uint32_t>(*flag(slot)).load(std::memory_order_acquire) == 1;
}

const char* BatchRing::data(std::uint32_t slot) const {
    return static_cast<const char*>(map_) + headerBytes(slots_) + std::size_t(slot) * slotBytes_;
}

void BatchRing::release(std::uint32_t slot) {
    std::atomic_ref<std::uint32_t>(*flag(slot)).store(0, std::memory_order_release);
    // Woken after the store; a waiter woken earlier could still read 1 and sleep again.
    futexWake(flag(slot));
}

}  // namespace kestrix
