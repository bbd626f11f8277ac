#include "crypto/Crc16.h"

#include <array>
#include <cstring>

namespace kavro {

namespace {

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

uint32_t xorWords(const uint8_t* p, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= size; i += 4)
        sum ^= uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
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
    if (kind != crcXor32 && kind != crcCrc16)
        return true;
    return CountCRC(data, size, kind) == value;
}

} // namespace kavro
