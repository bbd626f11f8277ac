// Wiping of secrets: keys, passwords and digests are overwritten before the
// memory that held them is given back, so they do not linger on the heap or
// in freed pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

// Overwrites `size` bytes with `value` in a way the optimiser may not drop.
inline void SecureFill(void* data, size_t size, uint8_t value)
{
    if (!data || !size)
        return;
    std::memset(data, value, size);
    // The barrier tells the compiler the bytes are read afterwards, so the
    // stores stay even when the memory is freed right after.
    asm volatile("" : : "r"(data) : "memory");
}

inline void SecureWipe(void* data, size_t size) { SecureFill(data, size, 0); }

// The wipe the protection classes apply to their state: AA, then 55, then 00.
inline void SecureProtect(void* data, size_t size)
{
    SecureFill(data, size, 0xAA);
    SecureFill(data, size, 0x55);
    SecureFill(data, size, 0x00);
}

// Allocator that wipes every block before it is released; a vector that
// grows wipes its old buffer as well.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) noexcept
    {
        SecureWipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

// An 8-bit secret text (password, data key text). Unlike std::string it has
// no in-object buffer, so every byte it ever held lives in a block that is
// wiped when released.
class SecretString {
public:
    SecretString() = default;
    SecretString(std::string_view text) : bytes_(text.begin(), text.end()) {}
    SecretString(const char* text) : SecretString(std::string_view(text ? text : "")) {}
    SecretString(const void* data, size_t size)
        : bytes_(static_cast<const char*>(data), static_cast<const char*>(data) + size) {}

    std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
    operator std::string_view() const { return view(); }
    const char* data() const { return bytes_.data(); }
    char* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // Both wipe what the text held before, capacity included.
    void clear()
    {
        SecureWipe(bytes_.data(), bytes_.capacity());
        bytes_.clear();
    }
    void assign(const void* data, size_t size)
    {
        clear();
        bytes_.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    }
    bool operator==(const SecretString& other) const { return view() == other.view(); }
    bool operator==(std::string_view other) const { return view() == other; }
    bool operator==(const char* other) const { return view() == std::string_view(other); }

private:
    std::vector<char, WipingAllocator<char>> bytes_;
};

} // namespace kavro
