#include "platform/LargeBlocks.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

void ReturnLargeBlocksWhenFreed()
{
    // A fixed limit also stops glibc from moving it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

namespace largeblocks {

namespace {

std::size_t RoundUp(std::size_t bytes)
{
    return (bytes + kLargePage - 1) & ~(kLargePage - 1);
}

}  // namespace

void* MapLarge(std::size_t bytes)
{
    // Mapped a large page longer than needed, then trimmed to a start on a large page.
    const std::size_t size = RoundUp(bytes);
    void* mapped = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~std::uintptr_t(kLargePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + size + kLargePage - (aligned + size); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only
    return reinterpret_cast<void*>(aligned);
}

void UnmapLarge(void* block, std::size_t bytes)
{
    munmap(block, RoundUp(bytes));
}

}  // namespace largeblocks
