// The age settings, the keypad of the age prompt and the birth-date gate:
// consents by age, the maximum age, digits typed, dates refused and the
// 1,460-day limit on the local calendar; the prompt and the gate keep their
// flags under keys of their own.
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/services/AgeSettings.h"
#include "tests/scripts/app/services/ServicesFixture.h"

namespace
{
namespace age_tests
{
using Kavrim::AgeEntry;
using Kavrim::AgeSettings;
using Kavrim::BirthDateGate;

// A fixed "now": 2026-06-15 12:00 UTC.
int64_t FixedNow() { return 1781524800000; }

// Holds the clock still at FixedNow, so that the gate's day counts do not depend on the day the
// tests run.
class Age : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // Runs the static set-up of AgeSettings first, so the age thresholds are in place before a
        // test submits an age or changes one of them.
        ScriptRuntime::RunClassConstructor(AppClass("AgeSettings"));
        Kavrim::SetAppClock(&FixedNow);
    }
    void TearDown() override
    {
        // The clock is shared by the whole process, so it is handed back here before the next
        // fixture can read the fixed time.
        Kavrim::SetAppClock(nullptr);
        ServicesTest::TearDown();
    }
    // Joins the three stored consents into one text such as "111". A consent never stored reads as
    // -1, so it cannot be mistaken for a refusal, which is 0.
    std::string Consents() { return std::to_string(PrefInt("ConsentA", -1)) + std::to_string(PrefInt("ConsentB", -1)) + std::to_string(PrefInt("ConsentC", -1)); }
};

TEST_F(Age, KeysTypeAtMostTwoDigitsWithoutALeadingZero)
{
    struct Case
    {
        std::vector<int32_t> keys;
        std::u16string typed;
    };
    // A zero is dropped while the text is empty, so 0, 4, 0 gives 40. A third digit is dropped, so
    // 1, 0, 5 gives 10. A key of 12 is no digit and types nothing.
    const Case cases[] = {{{0, 0}, u""}, {{1, 0, 5}, u"10"}, {{9}, u"9"}, {{0, 4, 0}, u"40"}, {{12}, u""}};
    for (const Case& c : cases)
    {
        std::u16string typed;
        for (int32_t key : c.keys) AgeEntry::TypeDigit(typed, key);
        EXPECT_EQ(typed, c.typed);
    }
    int32_t age = 0;
    EXPECT_TRUE(AgeEntry::Validate(u"10", age));
    EXPECT_EQ(age, 10);
    EXPECT_FALSE(AgeEntry::Validate(u"", age));
    EXPECT_FALSE(AgeEntry::Validate(u"1234", age));
}

TEST_F(Age, ConsentsFollowTheAgeAndTooOldIsRefused)
{
    // The consents change between 12 and 13. An age of -1 grants all three, while 0 counts as a
    // real age and grants none.
    const std::pair<int32_t, const char*> cases[] = {{13, "111"}, {12, "000"}, {-1, "111"}, {40, "111"}, {0, "000"}};
    for (const auto& [age, consents] : cases)
    {
        EXPECT_TRUE(AgeSettings::SubmitAge(age)) << age;
        EXPECT_EQ(Consents(), consents) << age;
    }
    // Stores "000" first. Had 201 been accepted it would have left "111", so the unchanged text
    // proves the refusal came before any storing. The largest age accepted is 200.
    AgeSettings::SubmitAge(12);
    EXPECT_FALSE(AgeSettings::SubmitAge(201));
    EXPECT_EQ(Consents(), "000") << "a refused age stores nothing";
    EXPECT_TRUE(AgeSettings::SubmitAge(200));
    // -1 sets all three whatever the thresholds.
    AgeSettings::SetThreshold(4, 300);
    AgeSettings::ApplyAge(-1);
    EXPECT_EQ(Consents(), "111");
}

TEST_F(Age, DatesAreCheckedOnTheCalendar)
{
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one. Year 0,
    // month 13 and day 0 are out of range, and year 9999 is still valid.
    const struct
    {
        int32_t y, m, d;
        bool valid;
    } cases[] = {{2023, 2, 29, false}, {2024, 2, 29, true}, {1900, 2, 29, false}, {2000, 2, 29, true}, {2024, 4, 31, false},
                 {2024, 13, 1, false}, {0, 1, 1, false},    {9999, 12, 31, true},  {2024, 1, 0, false}};
    for (const auto& c : cases) EXPECT_EQ(BirthDateGate::IsValidDate(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(Age, TheGateLetsThroughFromExactly1460Days)
{
    // The local date of the fixed now, counted back.
    const ScriptRuntime::DateTime today = Kavrim::DateOf(Kavrim::ToLocalTime(Kavrim::UtcNow()));
    // Takes whole days off today's local date in ticks, then writes the result as text and reads
    // it back as three numbers, so "06" becomes 6.
    auto dateBack = [&](int64_t days, int32_t& y, int32_t& m, int32_t& d) {
        const std::string text = Kavrim::FormatDateTime(ScriptRuntime::DateTime::Make(today.Ticks() - days * ScriptRuntime::kTicksPerDay, ScriptRuntime::kDateLocal), "%Y %m %d");
        std::sscanf(text.c_str(), "%d %d %d", &y, &m, &d);
    };
    int32_t y = 0, m = 0, d = 0;
    // Counted back from 2026-06-15, 1460 days give 2022-06-16 and not the 15th, because the leap
    // day of 2024 lies between. One day fewer is already too young.
    dateBack(1460, y, m, d);
    EXPECT_TRUE(BirthDateGate::IsOldEnough(y, m, d));
    dateBack(1459, y, m, d);
    EXPECT_FALSE(BirthDateGate::IsOldEnough(y, m, d));

    auto text = [](int32_t v) { return ScriptRuntime::NewString(std::to_string(v).c_str()); };
    dateBack(1459, y, m, d);
    // Accept takes day, month, year, the reverse of the order IsOldEnough takes. A refusal must
    // also leave the gate not done.
    EXPECT_FALSE(BirthDateGate::Accept(text(d), text(m), text(y)));
    EXPECT_FALSE(BirthDateGate::IsDone());
    // Old enough, but 2019 had no 29 February, so the calendar check refuses it. The next call
    // fails because its day is not a number.
    EXPECT_FALSE(BirthDateGate::Accept(ScriptRuntime::NewString("29"), ScriptRuntime::NewString("2"), ScriptRuntime::NewString("2019")));
    EXPECT_FALSE(BirthDateGate::Accept(ScriptRuntime::NewString("x"), ScriptRuntime::NewString("2"), ScriptRuntime::NewString("2019")));
    dateBack(1460, y, m, d);
    EXPECT_TRUE(BirthDateGate::Accept(text(d), text(m), text(y)));
    EXPECT_TRUE(BirthDateGate::IsDone());
    EXPECT_EQ(PrefInt("BirthYear", 0), y);
    EXPECT_TRUE(Kavrim::AgePrompt::IsPending()) << "the gate's answer does not skip the age prompt";
}
} // namespace age_tests
} // namespace
