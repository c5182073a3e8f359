#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestrix {

// Slots of memory shared by a reader process and its parent, through which the reader hands
// over batches of rows without copying them through the socket. The parent makes the ring
// (a memory file sealed against any change of size, so that nothing the reader does to it
// can cut the parent's mapping short) and sends its descriptor; each slot has a flag, set by
// the reader once the slot is filled and cleared by the parent once it has taken the bytes.
// The socket still says which slot holds which batch.
class BatchRing {
public:
    static constexpr std::uint32_t kSlots = 2;
    static constexpr std::size_t kSlotBytes = std::size_t(1) << 20;

    ~BatchRing();
    BatchRing(const BatchRing&) = delete;
    BatchRing& operator=(const BatchRing&) = delete;

    // The parent's ring, with its descriptor open; null when the system gives none.
    static std::unique_ptr<BatchRing> create(std::uint32_t slots, std::size_t slotBytes);
    // The reader's mapping of the ring on descriptor `fd` (which stays the caller's); null when
    // it is no ring of that shape.
    static std::unique_ptr<BatchRing> attach(int fd, std::uint32_t slots, std::size_t slotBytes);

    // The descriptor to send (the parent's only); closed with closeFd().
    int fd() const { return fd_; }
    void closeFd();
    std::uint32_t slotCount() const { return slots_; }
    std::size_t slotBytes() const { return slotBytes_; }

    // The reader: waits until `slot` is free and gives its bytes; publish() once filled.
    char* acquire(std::uint32_t slot);
    void publish(std::uint32_t slot);

    // The parent: whether `slot` holds a batch, its bytes, and giving it back.
    bool filled(std::uint32_t slot) const;
    const char* data(std::uint32_t slot) const;
    void release(std::uint32_t slot);

private:
    BatchRing(int fd, void* map, std::size_t size, std::uint32_t slots, std::size_t slotBytes);
    std::uint32_t* flag(std::uint32_t slot) const;
    static std::size_t headerBytes(std::uint32_t slots);

    int fd_;
    void* map_;
    std::size_t size_;
    std::uint32_t slots_;
    std::size_t slotBytes_;
};

}  // namespace kestrix
