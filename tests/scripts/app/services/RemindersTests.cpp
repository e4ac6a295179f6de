// Reminders: fire times past and within the hour, the switch that schedules
// nothing when off, a pause that reschedules once until the app resumes;
// the notifications go to the local layer in a data folder of the test's own.
#include <cstdlib>

#include "Classes/Voror/HostFolders.h"
#include "Classes/Voror/Notifications.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppSettings.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
namespace reminder_tests
{
using Kavrim::LocalNotificationScheduler;
using ScriptRuntime::DateTime;

// The result is whole days times ticks per day, plus the seconds since midnight times ticks per
// second, marked as local time. Nothing is range-checked: a month outside 1 to 12 would read past
// the table below.
DateTime LocalAt(int y, int mo, int d, int h, int mi, int s)
{
    // Days from 0001-01-01, as the class library counts them.
    auto days = [](int year, int month, int day) {
        // Days before each month in a common year; the leap day is added apart, and only from
        // March on.
        static const int cumulative[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
        const int64_t yy = year - 1;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // For 10 March 2026, yy is 2025: 739125 + 506 - 20 + 5 gives 739616 days before the year,
        // then 59 + 0 + 10 - 1 makes 739684.
        return yy * 365 + yy / 4 - yy / 100 + yy / 400 + cumulative[month - 1] + (leap && month > 2 ? 1 : 0) + day - 1;
    };
    return DateTime::Make(days(y, mo, d) * ScriptRuntime::kTicksPerDay + (int64_t(h) * 3600 + mi * 60 + s) * ScriptRuntime::kTicksPerSecond,
                          ScriptRuntime::kDateLocal);
}

class Reminders : public ServicesTest
{
protected:
    void SetUp() override
    {
        // The variable comes first, so that folders looked up after the two resets are looked up
        // under the test's own folder.
        environment.Set("XDG_DATA_HOME", folder.root().string());
        HostResetFolders();
        HostResetNotifications();
        ServicesTest::SetUp();
        ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
        ScriptRuntime::RunClassConstructor(AppClass("Localization"));
        // Two reminders are given and five are null, which is where the count of 2 in the tests
        // below comes from.
        Kavrim::AppConfig::LoadFrom(ScriptRuntime::NewString(
            R"({"watchAddress": "0", "reminder1": "2-days-9:30:0", "reminder2": "30-minutes-0:0:0", "reminder3": null,
                "reminder4": null, "reminder5": null, "reminder6": null, "reminder7": null})"));
        settings = static_cast<Kavrim::AppSettings*>(world.AddComponent(world.NewGameObject("Settings"), AppClass("AppSettings")));
    }
    void TearDown() override
    {
        // The services go down while the test's folder is still in force. The folders are reset
        // last, after the variable has its old value back, so a later lookup does not find this
        // test's folder.
        ServicesTest::TearDown();
        HostResetNotifications();
        environment.Restore();
        HostResetFolders();
    }
    size_t Scheduled() { return HostNotificationApplication().Scheduled().size(); }

    // Declared before the environment, so it is destroyed after it: the variable never outlives
    // the folder it names.
    testsupport::TempFolder folder{"reminder-data"};
    testsupport::ScopedEnvironment environment;
    Kavrim::AppSettings* settings = nullptr;
};

TEST_F(Reminders, FireTimesWithinAndPastTheHour)
{
    struct Case
    {
        DateTime base;
        int64_t delay;
        int32_t hour, minute;
        DateTime fire;
    };
    // Up to 3600 seconds the delay is simply added and the hour and minute are ignored: 21:00 plus
    // 3600 is 22:00. From 3601 on, the delay only picks the day and the clock time is then set on
    // it. So 3601 stays on 10 March and gives 9:30, earlier than the base, while 7200 from 23:00
    // on 31 December lands on 1 January at 8:05.
    const Case cases[] = {
        {LocalAt(2026, 3, 10, 21, 0, 0), 86400, 9, 30, LocalAt(2026, 3, 11, 9, 30, 0)},
        {LocalAt(2026, 3, 10, 21, 0, 0), 3600, 9, 30, LocalAt(2026, 3, 10, 22, 0, 0)},
        {LocalAt(2026, 3, 10, 21, 0, 0), 3601, 9, 30, LocalAt(2026, 3, 10, 9, 30, 0)},
        {LocalAt(2026, 12, 31, 23, 0, 0), 7200, 8, 5, LocalAt(2027, 1, 1, 8, 5, 0)},
    };
    for (const Case& c : cases)
    {
        const DateTime fire = LocalNotificationScheduler::FireTime(c.base, c.delay, c.hour, c.minute, 0);
        EXPECT_EQ(fire.Ticks(), c.fire.Ticks()) << Kavrim::FormatDateTime(fire, "%Y-%m-%d %H:%M:%S") << " for delay " << c.delay;
    }
}

TEST_F(Reminders, TheSwitchDecidesWhatIsScheduled)
{
    EXPECT_TRUE(Kavrim::AppSettings::GetFlagDefaultOn()) << "a fresh install counts as on";
    settings->OnApplicationFocus(false);
    ASSERT_EQ(Scheduled(), 2u);
    EXPECT_EQ(HostNotificationApplication().Scheduled()[0].alertBody.value_or(""), "reminder_body_1");

    // A stored 2 rather than 0 shows that the flag is compared with 1 and not just taken as
    // nonzero.
    platform.prefs["NotificationsOn"] = 2;
    EXPECT_FALSE(Kavrim::AppSettings::GetFlagDefaultOn()) << "only 1 is on";
    settings->OnApplicationFocus(false);
    EXPECT_EQ(Scheduled(), 0u) << "off: what was scheduled is cancelled and nothing new";
}

TEST_F(Reminders, PausingTwiceReschedulesOnceUntilResumed)
{
    settings->Start();
    settings->OnApplicationPause(true);
    ASSERT_EQ(Scheduled(), 2u);
    // The list is emptied by hand, so a count of 0 after the second pause can only mean that
    // nothing was scheduled again. The two left over would hide that.
    HostNotificationApplication().CancelAll();
    settings->OnApplicationPause(true);
    EXPECT_EQ(Scheduled(), 0u) << "a second pause does nothing";
    settings->OnApplicationPause(false);
    settings->OnApplicationPause(true);
    EXPECT_EQ(Scheduled(), 2u) << "after a resume the next pause reschedules";
}
} // namespace reminder_tests
} // namespace
