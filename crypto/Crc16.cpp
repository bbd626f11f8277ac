/*
 * Computes the two page checksum kinds. CRC16 runs a byte-wise table lookup over a table built at
 * compile time, and xorWords folds the data into one 32-bit XOR. CountCRC picks one of them by the
 * kind stored in a page header, and CheckCRC compares the result with a stored value.
 */
#include "crypto/Crc16.h"

#include <array>
#include <bit>
#include <cstring>

namespace kavro {

namespace {

// Builds the reflected table one bit at a time: shift right, and XOR in 0xA001 whenever the bit
// shifted out was set.
constexpr std::array<uint16_t, 256> makeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr auto kCrc16Table = makeCrc16Table();

// Bytes after the last complete 4-byte word are never read, so a 7-byte input is checked on its
// first 4 bytes only.
uint32_t xorWords(const uint8_t* p, size_t size)
{
    static_assert(std::endian::native == std::endian::little);
    // Every page passes through here: eight bytes at a time, in four
    // independent lanes, folded to the XOR of the 32-bit words at the end.
    const size_t words = size / 4;
    uint64_t lane[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (; i + 8 <= words; i += 8) {
        for (int k = 0; k < 4; ++k) {
            uint64_t v;
            std::memcpy(&v, p + 4 * i + 8 * size_t(k), 8);
            lane[k] ^= v;
        }
    }
    // On a little-endian machine each 64-bit lane holds two 32-bit words, so XORing the lanes and
    // then the two halves gives the same value as XORing the words one by one.
    const uint64_t wide = lane[0] ^ lane[1] ^ lane[2] ^ lane[3];
    uint32_t sum = uint32_t(wide) ^ uint32_t(wide >> 32);
    // Covers the words left over from the 8-word steps, from 0 up to 7 of them.
    for (; i < words; ++i) {
        const uint8_t* w = p + 4 * i;
        sum ^= uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
    }
    return sum;
}

} // namespace

uint16_t CRC16(uint16_t crc, const void* data, size_t size)
{
    auto p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = uint16_t((crc >> 8) ^ kCrc16Table[(crc ^ p[i]) & 0xFF]);
    return crc;
}

uint32_t CountCRC(const void* data, size_t size, uint8_t kind)
{
    switch (kind) {
    case crcXor32:
        return xorWords(static_cast<const uint8_t*>(data), size);
    case crcCrc16:
        return CRC16(0, data, size);
    default:
        return 0;
    }
}

bool CheckCRC(const void* data, size_t size, uint8_t kind, uint32_t value)
{
    // A kind this code does not know always passes the check, even though CountCRC gives 0 for it.
    if (kind != crcXor32 && kind != crcCrc16)
        return true;
    return CountCRC(data, size, kind) == value;
}

} // namespace kavro
