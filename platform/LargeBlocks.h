#pragma once
// How the program's heap treats large blocks.

// Makes every block of 256 KB or more its own mapping, handed back to the system when freed.
// glibc otherwise raises that limit as large blocks are freed and then keeps the freed space of
// later ones (a sort's scratch, a filter's result, a load's buffers) in the heap, so that the
// window's resident memory grows by what its largest passing work needed. Call it first in main.
void ReturnLargeBlocksWhenFreed();

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace largeblocks {

// Blocks from this size up are mapped on their own, on the system's 2 MB pages where it gives
// them (transparent huge pages on advice).
constexpr std::size_t kLargePage = std::size_t(2) << 20;

void* MapLarge(std::size_t bytes);
void UnmapLarge(void* block, std::size_t bytes);

}  // namespace largeblocks

// An allocator for the large scratch arrays of a sort or a ranking, which are written once
// through and freed: each 4 kB page of a fresh block costs a page fault when first written,
// dear on a virtual machine (some 10 µs each), where a 2 MB page costs one for 512 of them.
template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largeblocks::kLargePage)
            return std::allocator<T>().allocate(n);
        return static_cast<T*>(largeblocks::MapLarge(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largeblocks::kLargePage)
            std::allocator<T>().deallocate(p, n);
        else
            largeblocks::UnmapLarge(p, bytes);
    }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;
