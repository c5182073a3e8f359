#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kestrix {

// An allocator that leaves new elements uninitialised where no value is given, so a buffer can
// grow to the room it will write into without zero-filling it first.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Bytes on their way into a zip entry.
using ByteBuffer = std::vector<char, UninitialisedAllocator<char>>;

}  // namespace kestrix
