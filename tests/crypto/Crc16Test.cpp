#include "crypto/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kavro {
namespace {

TEST(Crc16, MatchesCrc16ArcCheckValues)
{
    // Published check value of CRC-16/ARC over "123456789", and trivial cases.
    EXPECT_EQ(CRC16(0, "123456789", 9), 0xBB3D);
    EXPECT_EQ(CRC16(0, "", 0), 0);
    EXPECT_EQ(CRC16(0, "A", 1), 0x30C0);
    // Running value: two halves give the same as one call.
    EXPECT_EQ(CRC16(CRC16(0, "12345", 5), "6789", 4), 0xBB3D);
}

TEST(PageChecksum, KindsAndTrailingBytes)
{
    const uint8_t data[] = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xEE};
    // XOR of whole words only: the two trailing bytes take no part.
    EXPECT_EQ(CountCRC(data, sizeof data, crcXor32), 3u);
    EXPECT_EQ(CountCRC(data, 8, crcXor32), 3u);
    EXPECT_EQ(CountCRC(data, sizeof data, crcCrc16), CRC16(0, data, sizeof data));
    EXPECT_EQ(CountCRC(data, sizeof data, 2), 0u);

    EXPECT_TRUE(CheckCRC(data, sizeof data, crcXor32, 3));
    EXPECT_FALSE(CheckCRC(data, sizeof data, crcXor32, 4));
    EXPECT_FALSE(CheckCRC(data, sizeof data, crcCrc16, 0));
    // Unknown kinds accept anything.
    EXPECT_TRUE(CheckCRC(data, sizeof data, 7, 0xDEADBEEF));
}

TEST(PageChecksum, XorOfWordsAtEveryLengthAndAlignment)
{
    std::vector<uint8_t> buf(4100);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = uint8_t(i * 151 + (i >> 7));
    auto reference = [](const uint8_t* p, size_t n) {
        uint32_t x = 0;
        for (size_t i = 0; i + 4 <= n; i += 4)
            x ^= uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
        return x;
    };
    for (size_t offset : {0, 1, 3})
        for (size_t n : {0, 3, 4, 28, 31, 32, 33, 36, 60, 64, 100, 4064, 4067})
            EXPECT_EQ(CountCRC(buf.data() + offset, n, crcXor32), reference(buf.data() + offset, n))
                << offset << " " << n;
}

} // namespace
} // namespace kavro
