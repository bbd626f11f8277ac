/*
 * Tests conversions between FILETIME tick counts, whose zero is 1601-01-01, and calendar fields,
 * packed DOS date-time words and local time. Each case builds its instants with at, and ZoneGuard
 * fixes the time zone for the local-time tests.
 */
#include "store/FileTime.h"

#include "tests/store/ZoneGuard.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace kavro {
namespace {

using test::ZoneGuard;

FILETIME at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // If the fields do not convert, the EXPECT records the failure and 0 is returned.
    FILETIME t = 0;
    EXPECT_TRUE(FieldsToFileTime({y, mo, d, h, mi, s, ms}, t)) << y << "-" << mo << "-" << d;
    return t;
}

TEST(FileTime, CalendarArithmeticHitsKnownInstants)
{
    EXPECT_EQ(at(1601, 1, 1), 0u);
    EXPECT_EQ(at(1970, 1, 1), kFileTimeUnixEpoch);
    EXPECT_EQ(at(1980, 1, 1), 119'600'064'000'000'000ULL);
    // 2000 is divisible by 400 and so a leap year, giving two days from February 28 to March 1;
    // 2100 is divisible by 100 but not by 400, giving one day.
    EXPECT_EQ(at(2000, 3, 1) - at(2000, 2, 28), 2 * 86'400 * kFileTimeTicksPerSecond);
    EXPECT_EQ(at(2100, 3, 1) - at(2100, 2, 28), 1 * 86'400 * kFileTimeTicksPerSecond);

    TFileTimeFields f;
    ASSERT_TRUE(FileTimeToFields(at(2024, 12, 31, 23, 59, 58, 999), f));
    EXPECT_EQ(f.Year, 2024);
    EXPECT_EQ(f.Month, 12);
    EXPECT_EQ(f.Day, 31);
    EXPECT_EQ(f.Hour, 23);
    EXPECT_EQ(f.Minute, 59);
    EXPECT_EQ(f.Second, 58);
    EXPECT_EQ(f.Milliseconds, 999);
    // A count with its top bit set has no calendar fields.
    EXPECT_FALSE(FileTimeToFields(0x8000000000000000ULL, f));
}

TEST(FileTime, DosDateAndTimeRoundTripAtTwoSeconds)
{
    struct Case {
        FILETIME time;
        std::optional<uint32_t> dos;
        FILETIME back;
    };
    // Packing, as the dos lambda below spells out: for 1980-01-01 the year offset is 0, month 1 <<
    // 21 gives 0x200000 and day 1 << 16 gives 0x10000, so the word is 0x00210000. 2107 is the last
    // year the seven year bits reach, and 59 seconds store as 29 pairs, which read back as 58.
    const Case cases[] = {
        {at(1980, 1, 1), 0x00210000u, at(1980, 1, 1)},
        {at(2000, 2, 29, 12, 34, 56), 0x285D645Cu, at(2000, 2, 29, 12, 34, 56)},
        // Odd seconds and fractions are cut to the even second below.
        {at(2000, 2, 29, 12, 34, 57, 900), 0x285D645Cu, at(2000, 2, 29, 12, 34, 56)},
        {at(2107, 12, 31, 23, 59, 59), 0xFF9FBF7Du, at(2107, 12, 31, 23, 59, 58)},
        {at(1979, 12, 31, 23, 59, 59), std::nullopt, 0},
        {at(2108, 1, 1), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        uint32_t dos = 0;
        ASSERT_EQ(FileTimeToDosDateTime(c.time, dos), c.dos.has_value()) << c.time;
        if (!c.dos)
            continue;
        EXPECT_EQ(dos, *c.dos) << std::hex << dos;
        FILETIME back = 0;
        ASSERT_TRUE(DosDateTimeToFileTime(dos, back));
        EXPECT_EQ(back, c.back);
    }
}

TEST(FileTime, MalformedDosValuesDoNotConvert)
{
    // s2 counts pairs of seconds, so only 0 to 29 are valid.
    auto dos = [](int y, int mo, int d, int h, int mi, int s2) {
        return uint32_t(y - 1980) << 25 | uint32_t(mo) << 21 | uint32_t(d) << 16 | uint32_t(h) << 11
               | uint32_t(mi) << 5 | uint32_t(s2);
    };
    FILETIME t = 0;
    EXPECT_TRUE(DosDateTimeToFileTime(dos(2000, 2, 29, 23, 59, 29), t));
    // In order: month 0, month 13, day 0, February 29 in a year that is not a leap year, April 31,
    // hour 24, minute 60, and 30 pairs of seconds.
    for (uint32_t bad : {dos(2000, 0, 1, 0, 0, 0), dos(2000, 13, 1, 0, 0, 0), dos(2000, 1, 0, 0, 0, 0),
                         dos(2001, 2, 29, 0, 0, 0), dos(2000, 4, 31, 0, 0, 0), dos(2000, 1, 1, 24, 0, 0),
                         dos(2000, 1, 1, 0, 60, 0), dos(2000, 1, 1, 0, 0, 30)})
        EXPECT_FALSE(DosDateTimeToFileTime(bad, t)) << std::hex << bad;
}

TEST(FileTime, LocalTimeFollowsTheZoneInForceAtThatMoment)
{
    // A zone one hour ahead in winter and two hours ahead in summer, as the cases below expect.
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        FILETIME utc, local;
    };
    for (Case c : {Case{at(2021, 1, 15, 12), at(2021, 1, 15, 13)}, Case{at(2021, 7, 1, 12), at(2021, 7, 1, 14)},
                   Case{at(2021, 12, 31, 23, 30), at(2022, 1, 1, 0, 30)}}) {
        FILETIME local = 0, utc = 0;
        ASSERT_TRUE(FileTimeToLocalFileTime(c.utc, local));
        EXPECT_EQ(local, c.local);
        ASSERT_TRUE(LocalFileTimeToFileTime(c.local, utc));
        EXPECT_EQ(utc, c.utc);
    }
    uint32_t dos = 0;
    ASSERT_TRUE(FileTimeToLocalDosDateTime(at(2021, 7, 1, 12), dos));
    FILETIME back = 0;
    // The DOS word holds the local clock reading, and decoding it applies no zone, so 12:00 UTC
    // comes back as 14:00.
    ASSERT_TRUE(DosDateTimeToFileTime(dos, back));
    EXPECT_EQ(back, at(2021, 7, 1, 14));
    // Before 1601 there is nothing to shift to.
    FILETIME out = 0;
    // In this zone, local 1601-01-01 00:00 is an hour before tick zero.
    EXPECT_FALSE(LocalFileTimeToFileTime(at(1601, 1, 1), out));
}

TEST(FileTime, CurrentTimeIsTheClockAtTwoSecondsInUniversalTime)
{
    // A half-hour offset shows that CurrentFileTime is taken in universal time, not local time.
    ZoneGuard zone("IST-5:30");
    const FILETIME before = kFileTimeUnixEpoch + uint64_t(std::time(nullptr)) * kFileTimeTicksPerSecond;
    const FILETIME now = CurrentFileTime();
    const FILETIME after = kFileTimeUnixEpoch + uint64_t(std::time(nullptr) + 1) * kFileTimeTicksPerSecond;
    EXPECT_EQ(now % (2 * kFileTimeTicksPerSecond), 0u);
    // Cutting the time down to an even second can put it up to two seconds below before; after
    // adds a second because std::time drops fractions.
    EXPECT_GE(now + 2 * kFileTimeTicksPerSecond, before);
    EXPECT_LE(now, after);
}

} // namespace
} // namespace kavro
