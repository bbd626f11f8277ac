// Hex helpers shared by the protection tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::test {

// Reads two hex digits per byte and expects only hex digits. An odd final digit is dropped because
// the loop needs a full pair.
inline std::vector<uint8_t> fromHex(std::string_view hex)
{
    std::vector<uint8_t> out;
    // Setting bit 0x20 turns an upper-case letter into lower case, so 'B' (0x42) becomes 'b'
    // (0x62) and maps to 11, the same as 'b'.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

// Lower-case hex, two digits per byte, high nibble first; a size of 0 gives an empty string.
inline std::string toHex(const void* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    auto p = static_cast<const uint8_t*>(data);
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string toHex(const std::vector<uint8_t>& v) { return toHex(v.data(), v.size()); }
inline std::string toHex(std::string_view s) { return toHex(s.data(), s.size()); }

} // namespace kavro::test
