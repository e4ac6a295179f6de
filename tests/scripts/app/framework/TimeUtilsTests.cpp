// Time stamps, calendar days and the two formatters on a replaced clock; the
// seeded generator's repeatable sequences; the app's date texts.
#include <climits>
#include <string>
#include <vector>

#include "scripts/app/framework/TimeUtils.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
using Kavrim::SeededRandom;
using Kavrim::TimeUtils;
using ScriptRuntime::DateTime;
using ScriptRuntime::kTicksPerMillisecond;

// The clock is handed over as a plain function pointer, which can carry no state, so the time it
// returns lives in a global that each test sets before calling.
int64_t g_NowMillis = 0;
int64_t TestClock() { return g_NowMillis; }

constexpr int64_t kDay = 86'400'000;
// 2026-12-18 00:00 UTC, a Friday.
constexpr int64_t kFriday = 20'805 * kDay;

std::string TimeText(const ScriptRuntime::String* s) { return ScriptRuntime::StringToUtf8(s); }

class Time : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        Kavrim::SetAppClock(&TestClock);
    }
    void TearDown() override
    {
        // The clock is set outside the fixture and would otherwise stay replaced for the tests
        // that run after this one.
        Kavrim::SetAppClock(nullptr);
        AppKitTest::TearDown();
    }
};

TEST_F(Time, StampsCountMillisecondsFromNineteenSeventyUtc)
{
    g_NowMillis = 1000; // 1970-01-01 00:00:01 UTC
    EXPECT_EQ(TimeUtils::NowMillis(), 1000);
    EXPECT_EQ(TimeUtils::ToMillis(TimeUtils::Epoch()), 0);
    EXPECT_EQ(TimeUtils::ToMillis(TimeUtils::FromMillis(-1234)), -1234) << "before the epoch too";
    EXPECT_EQ(TimeUtils::FromMillis(0).Kind(), ScriptRuntime::kDateUtc);

    // Five milliseconds past 13:00, so the start of the day has to be cut down to and cannot be
    // the current time by chance. The arguments of TodayPlus and WeekStartPlus are milliseconds
    // added to that start.
    g_NowMillis = kFriday + 13 * 3'600'000 + 5;
    EXPECT_EQ(TimeUtils::TodayStartMillis(), kFriday);
    EXPECT_EQ(TimeUtils::TomorrowStartMillis(), kFriday + kDay);
    EXPECT_EQ(TimeUtils::ToMillis(TimeUtils::TodayPlus(500)), kFriday + 500);
    EXPECT_EQ(TimeUtils::ToMillis(TimeUtils::WeekStartPlus(7)), kFriday - 4 * kDay + 7) << "Monday of the week";
    g_NowMillis = kFriday + 2 * kDay; // Sunday: six days back
    EXPECT_EQ(TimeUtils::ToMillis(TimeUtils::WeekStartPlus(0)), kFriday - 4 * kDay);
    g_NowMillis = kFriday - 4 * kDay; // Monday itself
    EXPECT_EQ(TimeUtils::ToMillis(TimeUtils::WeekStartPlus(0)), kFriday - 4 * kDay);
}

TEST_F(Time, IsNowBetweenIncludesBothEnds)
{
    // 86'399'999 is the day's last millisecond, kDay - 1, so the first and last rounds stand
    // exactly on the two bounds. The bounds count from the start of the current day, not from the
    // epoch.
    for (int64_t into : {int64_t(0), int64_t(1), kDay / 2, kDay - 1})
    {
        g_NowMillis = kFriday + into;
        EXPECT_TRUE(TimeUtils::IsNowBetween(0, 86'399'999)) << into << " ms into the day";
    }
    g_NowMillis = kFriday + 1000;
    EXPECT_TRUE(TimeUtils::IsNowBetween(1000, 1000));
    EXPECT_FALSE(TimeUtils::IsNowBetween(1001, 5000));
    EXPECT_FALSE(TimeUtils::IsNowBetween(0, 999));
}

TEST_F(Time, ClockTexts)
{
    // Hours and days appear only when reached or forced, and forcing days brings the hours along:
    // 5 becomes 00:00:00:05. 1'000'000 seconds are 11 days (950'400), 13 hours (46'800), 46
    // minutes (2'760) and 40 seconds.
    const struct
    {
        int32_t seconds;
        bool forceHours, forceDays;
        const char* text;
    } cases[] = {
        {59, false, false, "00:59"},         {600, false, false, "10:00"},         {3600, false, false, "01:00:00"},
        {90'000, false, false, "01:01:00:00"}, {61, true, false, "00:01:01"},       {5, false, true, "00:00:00:05"},
        {86'399, false, false, "23:59:59"},  {1'000'000, false, false, "11:13:46:40"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeText(TimeUtils::FormatClock(c.seconds, c.forceHours, c.forceDays)), c.text) << c.seconds;
}

TEST_F(Time, DurationTextsUseSingularsAndLeaveOutZeroParts)
{
    constexpr int64_t s = ScriptRuntime::kTicksPerSecond;
    const struct
    {
        int64_t seconds;
        bool showZero;
        const char* text;
    } cases[] = {
        {3600 + 60, false, "1 hour, 1 minute"},
        {2 * 3600, false, "2 hours"},
        {2 * 3600, true, "0 days, 2 hours, 0 minutes, 0 seconds"},
        {86'400 + 2 * 60 + 1, false, "1 day, 2 minutes, 1 second"},
        {3 * 86'400 + 59, false, "3 days, 59 seconds"},
        {0, false, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TimeText(TimeUtils::FormatDuration({c.seconds * s}, ScriptRuntime::NewString(""), c.showZero)), c.text) << c.seconds;
        // The suffix is added even when no part is shown, so zero seconds without zero parts gives
        // just " left".
        EXPECT_EQ(TimeText(TimeUtils::FormatDuration({c.seconds * s}, ScriptRuntime::NewString(" left"), c.showZero)), std::string(c.text) + " left");
    }
}

std::vector<int32_t> Draws(int32_t seed, int count = 50)
{
    // Seeds first and draws all its values before returning, so two calls in one EXPECT_EQ do not
    // disturb each other, whichever the compiler evaluates first.
    SeededRandom::Seed(seed);
    std::vector<int32_t> values;
    for (int i = 0; i < count; ++i) values.push_back(SeededRandom::Range(0, 1'000'000));
    return values;
}

TEST_F(Time, SeedsRepeatTheirSequence)
{
    EXPECT_EQ(Draws(5), Draws(5));
    EXPECT_EQ(Draws(5), Draws(-5)) << "a seed and its negation";
    EXPECT_NE(Draws(5), Draws(6));
    // Seeding starts afresh, whatever was drawn before.
    SeededRandom::Seed(9);
    for (int i = 0; i < 17; ++i) SeededRandom::Next();
    EXPECT_EQ(Draws(5), Draws(5));

    // Seed 0: increment 4, multiplier 2, first value 4; then 4 + 4·2 + 1 and 4 + 13·2 + 2.
    SeededRandom::Seed(0);
    EXPECT_EQ(SeededRandom::first, 4);
    // The last term is the number of the draw, and each result feeds the next: 4 + 8 + 1 = 13,
    // then 4 + 26 + 2 = 32. Both lie below 100, so the range leaves them as they are.
    EXPECT_EQ(SeededRandom::Range(0, 100), 13);
    EXPECT_EQ(SeededRandom::Range(0, 100), 32);

    SeededRandom::Seed(77);
    // An empty range gives its bound.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(SeededRandom::Range(3, 3), 3);

    // The most negative seed has no 32-bit magnitude: it still gives one
    // repeatable sequence in range.
    const std::vector<int32_t> lowest = Draws(INT_MIN);
    EXPECT_EQ(lowest, Draws(INT_MIN));
    for (int32_t v : lowest)
    {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 1'000'000);
    }
    SeededRandom::Seed(INT_MIN);
    for (int i = 0; i < 100; ++i)
    {
        // Value and RangeFloat take turns on one sequence; both include their lower end and
        // exclude the upper one.
        const float v = SeededRandom::Value();
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        const float f = SeededRandom::RangeFloat(2.0f, 6.0f);
        EXPECT_GE(f, 2.0f);
        EXPECT_LT(f, 6.0f);
    }
}

TEST_F(Time, DateTextsMatchTheirFormatExactly)
{
    // The whole text must match: a missing time, trailing characters and days the month does not
    // have are all refused. 29 February passes in 2024, a leap year, and fails in 2023.
    const char* format = "%Y-%m-%dT%H:%M:%SZ";
    const struct
    {
        const char16_t* text;
        bool accepted;
        int64_t millis;
    } cases[] = {
        {u"1970-01-01T00:00:01Z", true, 1000},
        {u"2024-02-29T12:00:00Z", true, 19'782 * kDay + 12 * 3'600'000},
        {u"2023-02-29T12:00:00Z", false, 0},
        {u"2024-04-31T00:00:00Z", false, 0},
        {u"2024-01-01T00:00:00Z trailing", false, 0},
        {u"2024-01-01", false, 0},
        {u"", false, 0},
    };
    for (const auto& c : cases)
    {
        DateTime date{};
        std::u16string_view text(c.text);
        ASSERT_EQ(Kavrim::ParseDateTime(text, format, ScriptRuntime::kDateUtc, date), c.accepted) << std::string(text.begin(), text.end());
        if (c.accepted) { EXPECT_EQ(TimeUtils::ToMillis(date), c.millis); }
    }
    // The extra 61'000 ms are one minute and one second, which turns 12:00:00 into 12:01:01.
    EXPECT_EQ(Kavrim::FormatDateTime(TimeUtils::FromMillis(19'782 * kDay + 12 * 3'600'000 + 61'000), "%Y-%m-%d %H:%M:%S"), "2024-02-29 12:01:01");
    // The app's time number: whole seconds; 1601-01-01 is before the epoch.
    EXPECT_EQ(Kavrim::AppTimeNumber(DateTime::Make(504'911'232'000'000'000, ScriptRuntime::kDateUtc)), -11'644'473'600);
}
} // namespace
