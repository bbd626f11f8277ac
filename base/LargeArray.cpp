#include "base/LargeArray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace kavro {

namespace {

size_t wholePages(size_t Bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (Bytes + page - 1) / page * page;
}

} // namespace

void* AllocateLargeArray(size_t Bytes)
{
    if (Bytes < kLargeArrayBytes) {
        if (void* block = std::malloc(Bytes ? Bytes : 1))
            return block;
        throw std::bad_alloc();
    }
    if (Bytes > SIZE_MAX / 2)
        throw std::bad_alloc();
    // Huge pages back the whole 2 MB stretches of a mapping that begins on
    // a 2 MB boundary: a mapping one huge page longer than needed is cut
    // down to the aligned part. Its tail, past the last whole stretch, has
    // ordinary pages, so nothing is held beyond the array's last page.
    const size_t size = wholePages(Bytes);
    void* mapped = mmap(nullptr, size + kLargeArrayBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kLargeArrayBytes - 1) & ~uintptr_t(kLargeArrayBytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    const uintptr_t end = start + size + kLargeArrayBytes;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Only a request: without huge pages the array has ordinary ones.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeLargeArray(void* Block, size_t Bytes) noexcept
{
    if (!Block)
        return;
    if (Bytes < kLargeArrayBytes)
        std::free(Block);
    else
        munmap(Block, wholePages(Bytes));
}

} // namespace kavro
