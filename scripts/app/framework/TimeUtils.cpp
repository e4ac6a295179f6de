/*
 * Turns clock readings into calendar dates, millisecond stamps and display texts, and produces a
 * repeatable pseudo-random sequence. Time enters through AppClockNowMillis; UtcNow turns it into
 * ticks, and the day, week and window helpers build on UtcNow and DateOf, so their days begin at
 * UTC midnight. Formatting and parsing dates share one pair of day-count conversions, each the
 * inverse of the other. The random generator keeps its state in static fields shared by its
 * callers, so it needs a Seed call first, and each draw moves the sequence on for the next caller.
 */
#include "scripts/app/framework/TimeUtils.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "scripts/app/AppModule.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using ScriptRuntime::kTicksPerDay;
using ScriptRuntime::kTicksPerMillisecond;
using ScriptRuntime::kTicksPerSecond;
using ScriptRuntime::kUnixEpochTicks;
using ScriptRuntime::String;

namespace
{
// Null means the system clock. Atomic, so a source can be swapped while another thread reads the
// time.
std::atomic<AppClockSource> s_Clock{nullptr};

// Empty instance types for the two script classes: the members registered for them are all static.
struct StaticClass : ScriptRuntime::Object
{
};
struct SeededRandomClass : ScriptRuntime::Object
{
};

constexpr int64_t kRandomModulus = 2'147'483'647; // 2^31 - 1

// Rounds down where plain division rounds toward zero: FloorDiv(-1, 400) is -1, not 0. Dates
// before year 0 or 1970 depend on this.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, so a leap day is the last day of its year and shifts no later
    // month. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d)
{
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index counted from March: 0 to 9 are March to December, 10 and 11 are January and
    // February, which belong to the next civil year. Hence the m <= 2 added to the year below.
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}


void AppendClockPart(std::string& text, int64_t part)
{
    if (part < 10) text += kClockLead;
    text += std::to_string(part);
}

void AppendDurationPart(std::string& text, int64_t count, const DurationUnitTexts& unit, bool showZero)
{
    const char* part = nullptr;
    // Declared outside the branches because part may point into its buffer until the final append.
    std::string counted;
    if (count > 1)
        part = (counted = std::to_string(count) + unit.plural).c_str();
    else if (count == 1)
        part = unit.singular;
    else if (count == 0 && showZero)
        part = unit.zero;
    // A zero count without showZero, or a negative count, adds neither text nor separator.
    if (!part) return;
    // Between parts only: a text never begins with the separator.
    if (!text.empty()) text += kDurationSeparator;
    text += part;
}
} // namespace

void SetAppClock(AppClockSource source) { s_Clock.store(source); }

int64_t AppClockNowMillis()
{
    // Loaded once, so the null test and the call use the same pointer even if the source is
    // replaced in between.
    if (const AppClockSource c = s_Clock.load()) return c();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

DateTime UtcNow() { return DateTime::Make(kUnixEpochTicks + AppClockNowMillis() * kTicksPerMillisecond, ScriptRuntime::kDateUtc); }

DateTime ToLocalTime(DateTime t) { return t.ToLocalTime(); }

DateTime ToUniversalTime(DateTime t) { return t.ToUniversalTime(); }

DateTime DateOf(DateTime t) { return DateTime::Make(t.Ticks() - t.Ticks() % kTicksPerDay, t.Kind()); }

// Floors, so half a second before 1970 gives -1 rather than 0.
int64_t AppTimeNumber(DateTime universal) { return FloorDiv(universal.Ticks() - kUnixEpochTicks, kTicksPerSecond); }
int64_t SlotTimeNumber(int64_t stored)
{
    constexpr int64_t kSecondsBefore3000 = 32'503'680'000;
    // 1,700,000,000,000 is above the limit and becomes 1,700,000,000; a value already in seconds,
    // such as 1,700,000,000, passes through.
    return stored > kSecondsBefore3000 ? stored / 1000 : stored;
}

namespace
{
std::tm PartsOf(DateTime t)
{
    const int64_t ticks = t.Ticks();
    int64_t y = 0, m = 0, d = 0;
    const int64_t days = ticks / kTicksPerDay - kUnixEpochTicks / kTicksPerDay;
    CivilFromDays(days, y, m, d);
    const int64_t second = ticks % kTicksPerDay / kTicksPerSecond;
    std::tm parts{};
    parts.tm_year = int(y - 1900);
    parts.tm_mon = int(m - 1);
    parts.tm_mday = int(d);
    parts.tm_hour = int(second / 3600);
    parts.tm_min = int(second / 60 % 60);
    parts.tm_sec = int(second % 60);
    // days % 7 can be as low as -6 before 1970; adding 11 keeps the sum positive. Day 0 gives 4
    // and day -1 gives 3, with Sunday as 0.
    parts.tm_wday = int(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    return parts;
}
} // namespace

std::string FormatDateTime(DateTime t, const char* format)
{
    const std::tm parts = PartsOf(t);
    char text[128];
    // strftime returns 0 when the result and its terminator do not fit in the buffer, so a text of
    // more than 127 characters comes back empty.
    const size_t length = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, length);
}

bool ParseDateTime(std::u16string_view text, const char* format, ScriptRuntime::DateTimeKind kind, DateTime& out)
{
    std::string narrow;
    for (char16_t c : text)
    {
        // An embedded null would end the C string early and hide the rest of the text from the
        // whole-text check.
        if (c == 0 || c > 0x7F) return false;
        narrow += char(c);
    }
    std::tm parts{};
    const char* end = strptime(narrow.c_str(), format, &parts);
    if (!end || *end != '\0') return false;
    const int64_t year = int64_t(parts.tm_year) + 1900;
    if (year < 1 || year > 9999) return false;
    // Converting to a day count and back exposes impossible dates: 31 April comes back as 1 May. A
    // format that leaves tm_mday at 0 fails the same comparison. The out value is written only on
    // success.
    const int64_t days = DaysFromCivil(year, parts.tm_mon + 1, parts.tm_mday);
    int64_t y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    if (d != parts.tm_mday || m != parts.tm_mon + 1) return false; // 31 April, 29 February of a common year
    // strptime accepts a leap second; 23:59:60 is held as 23:59:59 so that it stays within its
    // day.
    const int64_t seconds = int64_t(parts.tm_hour) * 3600 + parts.tm_min * 60 + std::min(parts.tm_sec, 59);
    out = DateTime::Make(kUnixEpochTicks + days * kTicksPerDay + seconds * kTicksPerSecond, kind);
    return true;
}

// ---- TimeUtils ----------------------------------------------------------------------------

namespace
{
// The script-visible field is set by the class constructor; C++ callers that
// reach the class directly read the same value here.
constexpr DateTime kEpoch{uint64_t(kUnixEpochTicks) | uint64_t(ScriptRuntime::kDateUtc) << 62};
} // namespace

DateTime TimeUtils::epoch{};

void TimeUtils::ClassConstructor() { epoch = kEpoch; }
DateTime TimeUtils::Epoch() { return kEpoch; }

int64_t TimeUtils::NowMillis() { return ToMillis(UtcNow()); }
int64_t TimeUtils::ToMillis(DateTime t) { return (t.Ticks() - kEpoch.Ticks()) / kTicksPerMillisecond; }
// The local shift comes from converting the epoch, not from t, so it is the same for every t.
int64_t TimeUtils::ToMillisLocal(DateTime t) { return (t.Ticks() - ToLocalTime(kEpoch).Ticks()) / kTicksPerMillisecond; }
DateTime TimeUtils::FromMillis(int64_t millis) { return DateTime::Make(kEpoch.Ticks() + millis * kTicksPerMillisecond, kEpoch.Kind()); }

DateTime TimeUtils::TodayPlus(int64_t millis)
{
    const DateTime today = DateOf(UtcNow());
    return DateTime::Make(today.Ticks() + millis * kTicksPerMillisecond, today.Kind());
}

int64_t TimeUtils::TodayStartMillis() { return ToMillis(DateOf(UtcNow())); }
int64_t TimeUtils::TomorrowStartMillis() { return TodayStartMillis() + 86'400'000; }

DateTime TimeUtils::WeekStartPlus(int64_t millis)
{
    const DateTime today = DateOf(UtcNow());
    // 0001-01-01 was a Monday: the day count modulo 7 is the days since Monday.
    const int64_t sinceMonday = today.Ticks() / kTicksPerDay % 7;
    // 1970-01-01 is day 719162, and 719162 % 7 is 3, so its week starts three days earlier, on 29
    // December 1969.
    return DateTime::Make(today.Ticks() - sinceMonday * kTicksPerDay + millis * kTicksPerMillisecond, today.Kind());
}

bool TimeUtils::IsNowBetween(int64_t startMillis, int64_t endMillis)
{
    // One reading serves both the day and the comparison, so midnight cannot fall between them.
    // Both ends are inclusive offsets from today's UTC midnight. An end beyond 86,400,000 does not
    // carry into the next day, because the base moves at midnight.
    const DateTime now = UtcNow();
    const int64_t today = DateOf(now).Ticks();
    return today + startMillis * kTicksPerMillisecond <= now.Ticks() && now.Ticks() <= today + endMillis * kTicksPerMillisecond;
}

// Builds from the right, putting larger parts in front. 65 seconds gives 01:05, 3725 gives
// 01:02:05 and 90061 gives 01:01:01:01. A days part always brings the hours part with it.
String* TimeUtils::FormatClock(int32_t seconds, bool forceHours, bool forceDays)
{
    std::string text;
    AppendClockPart(text, seconds / 60 % 60);
    text += kClockSeparator;
    AppendClockPart(text, seconds % 60);
    if (seconds / 3600 > 0 || forceHours || forceDays)
    {
        std::string hours;
        AppendClockPart(hours, seconds / 3600 % 24);
        text = hours + kClockSeparator + text;
    }
    if (seconds / 86400 > 0 || forceDays)
    {
        std::string days;
        AppendClockPart(days, seconds / 86400);
        text = days + kClockSeparator + text;
    }
    return ScriptRuntime::NewString(text);
}

String* TimeUtils::FormatDuration(TimeSpan span, String* suffix, bool showZero)
{
    // Fractions of a second are dropped. 93,605 seconds gives "1 day, 2 hours, 5 seconds", with "0
    // minutes" before the seconds if showZero is set. A zero span without showZero leaves just the
    // suffix.
    const int64_t totalSeconds = span.ticks / kTicksPerSecond;
    std::string text;
    AppendDurationPart(text, span.ticks / kTicksPerDay, kDurationDays, showZero);
    AppendDurationPart(text, totalSeconds / 3600 % 24, kDurationHours, showZero);
    AppendDurationPart(text, totalSeconds / 60 % 60, kDurationMinutes, showZero);
    AppendDurationPart(text, totalSeconds % 60, kDurationSeconds, showZero);
    return ScriptRuntime::NewString(text + ScriptRuntime::StringToUtf8(suffix));
}

// ---- SeededRandom -------------------------------------------------------------------------

int64_t SeededRandom::increment = 0;
int64_t SeededRandom::multiplier = 0;
int64_t SeededRandom::first = 0;
int64_t SeededRandom::state = 0;
int64_t SeededRandom::counter = 0;

void SeededRandom::Seed(int32_t seed)
{
    // In 64 bits the magnitude of -2^31 exists and no product wraps; a seed
    // starts from a clean state, so one seed always gives one sequence.
    const int64_t s = std::llabs(int64_t(seed)) + 1;
    // Seed 5 gives s = 6, increment 14 and multiplier 10. The Next call below makes state 14,
    // which is kept as first, the value that marks a completed cycle.
    increment = 2 * s + 2;
    multiplier = 3 * s / 2 + 1;
    first = state = counter = 0;
    Next();
    first = state;
}

void SeededRandom::Next()
{
    // Continuing from seed 5, the next state is 14 + 14 * 10 + 1 = 155. The remainder keeps state
    // non-negative and below the modulus, which Range and Value rely on.
    state = (increment + state * multiplier + counter) % kRandomModulus;
    ++counter;
    // Back at the starting value the sequence could repeat, so the step count is mixed in and then
    // restarted.
    if (state == first)
    {
        state = (state + counter) % kRandomModulus;
        counter = 0;
    }
}

int32_t SeededRandom::Range(int32_t min, int32_t max)
{
    Next();
    // Taken in 64 bits because max - min can overflow 32. The upper bound is exclusive: with state
    // 155, Range(0, 10) gives 5. Equal bounds return min, and still use up a draw.
    int64_t span = int64_t(max) - int64_t(min);
    if (span == 0) span = 1;
    return int32_t(int64_t(min) + state % span);
}

float SeededRandom::Value()
{
    Next();
    // Yields steps of 0.0001 from 0 to 0.9999; state 155 gives 0.0155.
    return float(state % 10000) / 10000.0f;
}

float SeededRandom::RangeFloat(float min, float max)
{
    // A narrow range folds one draw into its width: 0.7 in a width of 0.5 becomes 0.2 above min.
    // The wider path draws twice, so the width also decides how far the sequence advances.
    if (max - min <= 1.0f) return std::fmod(Value(), max - min) + min;
    const int32_t whole = Range(int32_t(min), int32_t(max - 1.0f));
    return float(whole) + Value();
}

void DefineTimeUtils(ScriptRuntime::ModuleBuilder& m)
{
    using T = TimeUtils;
    // Script names and parameter lists are bound here by hand, so a changed signature must be
    // matched in its entry.
    m.DefineClass<StaticClass>(kAppNamespace, "TimeUtils")
        .ClassConstructor(&T::ClassConstructor)
        .StaticField("epoch", &T::epoch, ScriptRuntime::kFieldPrivate)
        .Method<&T::Epoch>("Epoch")
        .Method<&T::NowMillis>("NowMillis")
        .Method<&T::ToMillis>("ToMillis", {"time"})
        .Method<&T::ToMillisLocal>("ToMillisLocal", {"time"})
        .Method<&T::FromMillis>("FromMillis", {"millis"})
        .Method<&T::TodayPlus>("TodayPlus", {"millis"})
        .Method<&T::TodayStartMillis>("TodayStartMillis")
        .Method<&T::TomorrowStartMillis>("TomorrowStartMillis")
        .Method<&T::WeekStartPlus>("WeekStartPlus", {"millis"})
        .Method<&T::IsNowBetween>("IsNowBetween", {"startMillis", "endMillis"})
        .Method<&T::FormatClock>("FormatClock", {"seconds", "forceHours", "forceDays"})
        .Method<&T::FormatDuration>("FormatDuration", {"span", "suffix", "showZero"});
    using R = SeededRandom;
    m.DefineClass<SeededRandomClass>(kAppNamespace, "SeededRandom")
        .StaticField("increment", &R::increment, ScriptRuntime::kFieldPrivate)
        .StaticField("multiplier", &R::multiplier, ScriptRuntime::kFieldPrivate)
        .StaticField("first", &R::first, ScriptRuntime::kFieldPrivate)
        .StaticField("state", &R::state, ScriptRuntime::kFieldPrivate)
        .StaticField("counter", &R::counter, ScriptRuntime::kFieldPrivate)
        .Method<&R::Seed>("Seed", {"seed"})
        .Method<&R::Next>("Next")
        .Method<&R::Range>("Range", {"min", "max"})
        .Method<&R::Value>("Value")
        .Method<&R::RangeFloat>("RangeFloat", {"min", "max"});
}
} // namespace Kavrim
