// The class library's date-time and time-span values (System.DateTime,
// System.TimeSpan) as script code holds them: ticks of 100 ns, a date-time's
// counted from 0001-01-01 00:00 with its kind in the top two bits, as the
// class library keeps them.
#pragma once

#include <cstdint>

namespace ScriptRuntime
{
inline constexpr int64_t kTicksPerMillisecond = 10'000;
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerDay = 864'000'000'000;
// 0001-01-01 to 1970-01-01.
inline constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

// System.DateTimeKind.
enum DateTimeKind : int32_t
{
    kDateUnspecified = 0,
    kDateUtc = 1,
    kDateLocal = 2
};

struct DateTime
{
    uint64_t dateData;

    static constexpr int64_t kMaxTicks = 3155378975999999999; // 9999-12-31 23:59:59.9999999

    // Unchecked, for callers whose ticks are in range by construction.
    static constexpr DateTime Make(int64_t ticks, DateTimeKind kind) { return {uint64_t(ticks) | uint64_t(kind) << 62}; }
    constexpr int64_t Ticks() const { return int64_t(dateData & 0x3FFF'FFFF'FFFF'FFFFull); }
    constexpr DateTimeKind Kind() const { return DateTimeKind(dateData >> 62); }

    // Ticks out of range raise ArgumentOutOfRangeException.
    static DateTime FromTicks(int64_t ticks, DateTimeKind kind = kDateUnspecified);
    // Script members.
    void Construct(int64_t ticks);
    void ConstructWithKind(int64_t ticks, int32_t kind);
    int64_t get_Ticks() const { return Ticks(); }
    int32_t get_Kind() const { return Kind(); }
    // A UTC date stays; others are read as local time of the machine's zone.
    DateTime ToUniversalTime() const;
    DateTime ToLocalTime() const;
    static DateTime get_UtcNow();
    static DateTime get_Now();
    DateTime AddSeconds(double seconds) const;
};

struct TimeSpan
{
    int64_t ticks;
};
} // namespace ScriptRuntime
