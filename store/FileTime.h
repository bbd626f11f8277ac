// File times of the container: FILETIME values (100-ns units since
// 1601-01-01, stored in universal time) and the packed DOS date and time that
// searches and the file layer report (date in the high 16 bits, time in the
// low 16 bits, two-second resolution, years 1980 to 2107).
//
// The calendar arithmetic is our own; only the local time zone comes from the
// C library, so that stored times mean the same on every machine.
#pragma once

#include <cstdint>

namespace kavro {

using FILETIME = uint64_t;

inline constexpr uint64_t kFileTimeTicksPerSecond = 10'000'000;
// 1970-01-01 00:00:00 as a FILETIME.
inline constexpr uint64_t kFileTimeUnixEpoch = 116'444'736'000'000'000ULL;

// Calendar fields of a FILETIME, without any time-zone shift. False for a
// value beyond the signed 64-bit range.
struct TFileTimeFields {
    int Year = 1601, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0;
    int Milliseconds = 0;
};
bool FileTimeToFields(FILETIME Time, TFileTimeFields& Fields);
// False when a field is out of its range (month 1-12, the day within its
// month, hour 0-23, minute and second 0-59, year 1601-30827).
bool FieldsToFileTime(const TFileTimeFields& Fields, FILETIME& Time);

// Packed DOS value of the FILETIME's calendar fields (seconds rounded down to
// even). False outside the years 1980 to 2107.
bool FileTimeToDosDateTime(FILETIME Time, uint32_t& DosDateTime);
// False when a packed field is out of range (month 0 or 13, 30 February,
// hour 24, 60 minutes, 60 seconds).
bool DosDateTimeToFileTime(uint32_t DosDateTime, FILETIME& Time);

// Shift between universal and local time, by the local time zone's offset
// in force at that moment (daylight saving included).
bool FileTimeToLocalFileTime(FILETIME Utc, FILETIME& Local);
bool LocalFileTimeToFileTime(FILETIME Local, FILETIME& Utc);

// A stored (universal) time as the local DOS date and time that searches and
// file dates report. False when it has no DOS form.
bool FileTimeToLocalDosDateTime(FILETIME Utc, uint32_t& DosDateTime);

// The current time as records store it: the local clock cut to a DOS date and
// time, turned back into a FILETIME, and that from local time to universal.
// Returned by value: the records' time fields are packed and may not be
// bound to a reference.
FILETIME CurrentFileTime();

} // namespace kavro
