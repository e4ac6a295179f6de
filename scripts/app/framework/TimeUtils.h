// TimeUtils: the app's conversions between the clock, calendar days and time
// stamps (signed 64-bit milliseconds since 1970-01-01 00:00 UTC), and two
// formatters of durations. SeededRandom: a small generator that repeats its
// sequence for a seed. Also the date helpers the app's other scripts share
// (local and universal time, the app's time number in whole seconds).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shims/ScriptRuntime/ScriptDateTime.h"

namespace ScriptRuntime
{
class ModuleBuilder;
struct String;
} // namespace ScriptRuntime

namespace Kavrim
{
using ScriptRuntime::DateTime;
using ScriptRuntime::TimeSpan;

// The clock's formatter: a part below 10 gets the lead, parts are joined by the separator.
inline constexpr const char* kClockLead = "0";
inline constexpr const char* kClockSeparator = ":";
// The duration formatter's texts: singular (the whole text for one), plural
// (after the count) and zero forms of each unit, and the text between parts.
struct DurationUnitTexts
{
    const char* singular;
    const char* plural;
    const char* zero;
};
inline constexpr DurationUnitTexts kDurationDays{"1 day", " days", "0 days"};
inline constexpr DurationUnitTexts kDurationHours{"1 hour", " hours", "0 hours"};
inline constexpr DurationUnitTexts kDurationMinutes{"1 minute", " minutes", "0 minutes"};
inline constexpr DurationUnitTexts kDurationSeconds{"1 second", " seconds", "0 seconds"};
inline constexpr const char* kDurationSeparator = ", ";

// The current UTC time in milliseconds since 1970; null restores the system
// clock. Every time the app's scripts read comes through here.
using AppClockSource = int64_t (*)();
void SetAppClock(AppClockSource source);
int64_t AppClockNowMillis();

// Calendar helpers over the class library's values.
DateTime UtcNow();
DateTime ToLocalTime(DateTime t);     // a local date-time stays as it is
DateTime ToUniversalTime(DateTime t); // a UTC one stays as it is; unspecified counts as local
DateTime DateOf(DateTime t);          // midnight of its day, same kind
// The app's time number: whole seconds from 1970-01-01 00:00 to the date, read as UTC.
int64_t AppTimeNumber(DateTime universal);
// A slot's stored time as the app's time number: earlier versions stored
// milliseconds, which read past the year 3000 as seconds.
int64_t SlotTimeNumber(int64_t stored);
// The date as it is held, in a strftime format.
std::string FormatDateTime(DateTime t, const char* format);
// Parses a text of exactly that format (the whole text, a real calendar day)
// as a date of the kind given; false for anything else.
bool ParseDateTime(std::u16string_view text, const char* format, ScriptRuntime::DateTimeKind kind, DateTime& out);

struct TimeUtils
{
    static DateTime epoch;

    static void ClassConstructor();
    static DateTime Epoch();
    static int64_t NowMillis();
    static int64_t ToMillis(DateTime t);
    static int64_t ToMillisLocal(DateTime t);
    static DateTime FromMillis(int64_t millis);
    static DateTime TodayPlus(int64_t millis);
    static int64_t TodayStartMillis();
    static int64_t TomorrowStartMillis();
    static DateTime WeekStartPlus(int64_t millis);
    static bool IsNowBetween(int64_t startMillis, int64_t endMillis);
    static ScriptRuntime::String* FormatClock(int32_t seconds, bool forceHours, bool forceDays);
    static ScriptRuntime::String* FormatDuration(TimeSpan span, ScriptRuntime::String* suffix, bool showZero);
};

struct SeededRandom
{
    static int64_t increment;
    static int64_t multiplier;
    static int64_t first;
    static int64_t state;
    static int64_t counter;

    static void Seed(int32_t seed);
    static void Next();
    static int32_t Range(int32_t min, int32_t max);
    static float Value();
    static float RangeFloat(float min, float max);
};

void DefineTimeUtils(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
