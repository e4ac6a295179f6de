// The class library's date-time and time-span values (System.DateTime,
// System.TimeSpan) as script code holds them: ticks of 100 ns, a date-time's
// counted from 0001-01-01 00:00 with its kind in the top two bits, as the
// class library keeps them. Calendar and clock work belongs to the callers.
#pragma once

#include <cstdint>

namespace ScriptRuntime
{
inline constexpr int64_t kTicksPerMillisecond = 10'000;
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerDay = 864'000'000'000;
// 0001-01-01 to 1970-01-01.
inline constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

enum DateTimeKind : int32_t
{
    kDateUnspecified = 0,
    kDateUtc = 1,
    kDateLocal = 2
};

struct DateTime
{
    uint64_t dateData;

    static DateTime Make(int64_t ticks, DateTimeKind kind) { return {uint64_t(ticks) | uint64_t(kind) << 62}; }
    int64_t Ticks() const { return int64_t(dateData & 0x3FFF'FFFF'FFFF'FFFFull); }
    DateTimeKind Kind() const { return DateTimeKind(dateData >> 62); }
};

struct TimeSpan
{
    int64_t ticks;
};
} // namespace ScriptRuntime
