/*
 * Converts between FILETIME ticks, calendar fields, packed DOS date-times, and local and universal
 * time, using its own calendar arithmetic. The anonymous-namespace helpers do the day-count and
 * time-zone math, and the public functions chain through them. DOS conversions go through
 * TFileTimeFields, and local shifts go through localOffsetAt and shift. CurrentFileTime runs the
 * whole round trip, so a stored time always has a DOS form's two-second resolution.
 */
#include "store/FileTime.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>

namespace kavro {

namespace {

constexpr uint64_t kTicksPerDay = 86'400ULL * kFileTimeTicksPerSecond;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysTo1970 = 134'774;
constexpr uint64_t kMaxFileTime = uint64_t(std::numeric_limits<int64_t>::max());

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr int64_t daysFromCivil(int64_t y, int m, int d)
{
    // January and February count as the end of the previous year, so the leap day falls last and
    // each month's start depends only on its position from March.
    y -= m <= 2;
    // Floors toward negative infinity so that years before 0 land in the right 400-year era of
    // 146097 days.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the origin from the era's March 1 of year 0 to 1970-01-01.
    return era * 146097 + doe - 719468;
}

constexpr void civilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Ties kDaysTo1970 to the calendar routine at compile time, so the two cannot disagree.
static_assert(daysFromCivil(1601, 1, 1) == -kDaysTo1970);

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Offset of local time from universal time, in seconds, at the universal
// moment Utc.
bool localOffsetAt(FILETIME Utc, int64_t& offset)
{
    // A time before 1970 gives negative seconds, which is valid for time_t.
    const int64_t seconds = (int64_t(Utc) - int64_t(kFileTimeUnixEpoch)) / int64_t(kFileTimeTicksPerSecond);
    const time_t t = time_t(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return false;
    // tm_gmtoff is the POSIX extension giving seconds east of UTC, daylight saving included.
    offset = tm.tm_gmtoff;
    return true;
}

bool shift(FILETIME time, int64_t seconds, FILETIME& result)
{
    const int64_t ticks = seconds * int64_t(kFileTimeTicksPerSecond);
    // A negative shift larger than the time itself would wrap below zero.
    if (ticks < 0 && uint64_t(-ticks) > time)
        return false;
    const uint64_t shifted = time + uint64_t(ticks);
    // Results above the signed 64-bit range are refused, matching FileTimeToFields.
    if (shifted > kMaxFileTime)
        return false;
    result = shifted;
    return true;
}

} // namespace

bool FileTimeToFields(FILETIME Time, TFileTimeFields& Fields)
{
    if (Time > kMaxFileTime)
        return false;
    // Whole days since 1601; subtracting kDaysTo1970 gives Unix days. For example,
    // kFileTimeUnixEpoch gives 134774 days, so civilFromDays(0) yields 1970-01-01.
    const int64_t days = int64_t(Time / kTicksPerDay);
    uint64_t rest = Time % kTicksPerDay;
    civilFromDays(days - kDaysTo1970, Fields.Year, Fields.Month, Fields.Day);
    const uint64_t seconds = rest / kFileTimeTicksPerSecond;
    rest %= kFileTimeTicksPerSecond;
    Fields.Hour = int(seconds / 3600);
    Fields.Minute = int(seconds / 60 % 60);
    Fields.Second = int(seconds % 60);
    // Each millisecond is 10,000 ticks; sub-millisecond ticks are dropped.
    Fields.Milliseconds = int(rest / 10'000);
    return true;
}

bool FieldsToFileTime(const TFileTimeFields& Fields, FILETIME& Time)
{
    const TFileTimeFields& f = Fields;
    // Every field is checked before any arithmetic, so the day count is never built from an
    // impossible date.
    if (f.Year < 1601 || f.Year > 30827 || f.Month < 1 || f.Month > 12 || f.Day < 1
        || f.Day > daysInMonth(f.Year, f.Month) || f.Hour < 0 || f.Hour > 23 || f.Minute < 0
        || f.Minute > 59 || f.Second < 0 || f.Second > 59 || f.Milliseconds < 0 || f.Milliseconds > 999)
        return false;
    const uint64_t days = uint64_t(daysFromCivil(f.Year, f.Month, f.Day) + kDaysTo1970);
    const uint64_t seconds = uint64_t(f.Hour) * 3600 + uint64_t(f.Minute) * 60 + uint64_t(f.Second);
    Time = days * kTicksPerDay + seconds * kFileTimeTicksPerSecond + uint64_t(f.Milliseconds) * 10'000;
    return true;
}

bool FileTimeToDosDateTime(FILETIME Time, uint32_t& DosDateTime)
{
    TFileTimeFields f;
    // The DOS year is 7 bits counted from 1980, which allows 0 to 127.
    if (!FileTimeToFields(Time, f) || f.Year < 1980 || f.Year > 2107)
        return false;
    // For 2024-03-15, this gives (44 << 9) | (3 << 5) | 15 = 22639.
    const uint32_t date = uint32_t(f.Year - 1980) << 9 | uint32_t(f.Month) << 5 | uint32_t(f.Day);
    // Only five bits hold seconds, so they are stored halved. An odd second loses one.
    const uint32_t time = uint32_t(f.Hour) << 11 | uint32_t(f.Minute) << 5 | uint32_t(f.Second / 2);
    DosDateTime = date << 16 | time;
    return true;
}

bool DosDateTimeToFileTime(uint32_t DosDateTime, FILETIME& Time)
{
    const uint32_t date = DosDateTime >> 16;
    const uint32_t time = DosDateTime & 0xFFFF;
    TFileTimeFields f;
    f.Year = int(date >> 9) + 1980;
    f.Month = int(date >> 5 & 0x0F);
    // Milliseconds stay at their default of 0, and FieldsToFileTime rejects month or day values of
    // 0.
    f.Day = int(date & 0x1F);
    f.Hour = int(time >> 11);
    f.Minute = int(time >> 5 & 0x3F);
    f.Second = int(time & 0x1F) * 2;
    return FieldsToFileTime(f, Time);
}

bool FileTimeToLocalFileTime(FILETIME Utc, FILETIME& Local)
{
    int64_t offset = 0;
    // The range check comes first, so localOffsetAt never casts a value beyond int64 to signed.
    return Utc <= kMaxFileTime && localOffsetAt(Utc, offset) && shift(Utc, offset, Local);
}

bool LocalFileTimeToFileTime(FILETIME Local, FILETIME& Utc)
{
    // The offset depends on the universal moment we are looking for: take the
    // offset at a first guess, then the offset in force at the moment that
    // guess gives.
    int64_t offset = 0;
    FILETIME guess = 0;
    if (Local > kMaxFileTime || !localOffsetAt(Local, offset) || !shift(Local, -offset, guess))
        return false;
    // Near a daylight-saving change, the first offset can belong to the wrong side of the change.
    if (!localOffsetAt(guess, offset))
        return false;
    return shift(Local, -offset, Utc);
}

bool FileTimeToLocalDosDateTime(FILETIME Utc, uint32_t& DosDateTime)
{
    FILETIME local = 0;
    return FileTimeToLocalFileTime(Utc, local) && FileTimeToDosDateTime(local, DosDateTime);
}

FILETIME CurrentFileTime()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kFileTimeTicksPerSecond>>;
    const auto sinceUnixEpoch = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    // The clock counted in ticks since 1970, moved to the 1601 origin.
    const FILETIME utc = kFileTimeUnixEpoch + uint64_t(sinceUnixEpoch.count());
    FILETIME local = 0;
    uint32_t dos = 0;
    FILETIME truncated = 0;
    FILETIME time = 0;
    // The round trip cuts the time to even seconds in local time before it is stored in universal
    // time.
    if (FileTimeToLocalFileTime(utc, local) && FileTimeToDosDateTime(local, dos)
        && DosDateTimeToFileTime(dos, truncated) && LocalFileTimeToFileTime(truncated, time))
        return time;
    // A clock outside the DOS years: keep the two-second resolution anyway.
    return utc - utc % (2 * kFileTimeTicksPerSecond);
}

} // namespace kavro
