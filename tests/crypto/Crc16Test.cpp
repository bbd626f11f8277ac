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

} // namespace
} // namespace kavro
