// Memory for arrays of several megabytes that are filled as soon as they are
// made, such as the directory of a large container read at opening. Such an
// array is asked to be backed by huge pages where the system offers them
// (transparent huge pages on request), so that filling it costs a page
// fault every 2 MB instead of every 4 KB; on a virtual machine a fault can
// cost as much as copying a page. Smaller arrays come from the heap.
#pragma once

#include <cstddef>

namespace kavro {

// From this size on an array gets pages of its own, starting on a huge
// page boundary.
inline constexpr size_t kLargeArrayBytes = size_t(2) << 20;

// Raises std::bad_alloc when the memory cannot be had.
void* AllocateLargeArray(size_t Bytes);
// Bytes as given to AllocateLargeArray.
void FreeLargeArray(void* Block, size_t Bytes) noexcept;

template <class T>
struct LargeArrayAllocator {
    using value_type = T;
    LargeArrayAllocator() = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(AllocateLargeArray(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreeLargeArray(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeArrayAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace kavro
