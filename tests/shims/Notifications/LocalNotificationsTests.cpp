// The application's scheduled notifications: firing, repeating, the
// start-up drop and the stored form, damaged copies included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shims/Notifications/LocalNotifications.h"
#include "tests/support/DamagedBytes.h"

using notifications::LocalNotificationApplication;
using notifications::PlatformLocalNotification;
using notifications::PlatformValue;

namespace
{
// The byte container handed to the damage helper. Despite its name, resize_uninitialized
// zero-fills the bytes it adds, because it forwards to the ordinary resize.
struct Bytes : std::vector<uint8_t>
{
    using std::vector<uint8_t>::vector;
    void resize_uninitialized(size_t n) { resize(n); }
};

// A repeat of 0 means the notification fires once. Fields not named here keep their defaults.
PlatformLocalNotification At(double fireDate, const char* body, uint32_t repeat = 0)
{
    PlatformLocalNotification n;
    n.fireDate = fireDate;
    n.alertBody = body;
    n.repeatInterval = repeat;
    return n;
}

// A list with every field and every kind of value in use.
LocalNotificationApplication FullList()
{
    LocalNotificationApplication app;
    PlatformLocalNotification n = At(1000.5, "full", notifications::kCalendarUnitDay);
    n.timeZone = "Europe/Lisbon";
    n.repeatCalendar = "hebrew";
    n.alertAction = "Open";
    n.hasAction = false;
    n.alertLaunchImage = "launch.png";
    // Differs from the application's own badge number of 3 set below, so a stored form that mixed
    // up the two would show.
    n.applicationIconBadgeNumber = 9;
    n.soundName = "bell";
    PlatformValue list = PlatformValue::NewArray();
    list.items = {PlatformValue::Boolean(true), PlatformValue::Single(0.5f), PlatformValue::Int64(-7), PlatformValue::Data("\x00\x01")};
    PlatformValue info = PlatformValue::NewDictionary();
    info.Set(PlatformValue::String("list"), list);
    // The fractions used here, 0.5 and -3.25, are exact in binary, so the round trip can be
    // compared for equality.
    info.Set(PlatformValue::String("when"), PlatformValue::Date(-3.25));
    info.Set(PlatformValue::String("d"), PlatformValue::Double(1e300));
    info.Set(PlatformValue::String("i"), PlatformValue::Int32(42));
    n.userInfo = info;
    app.Schedule(n);
    // A notification left at its defaults is stored beside the full one, so unset fields have to
    // survive as well.
    app.Schedule(PlatformLocalNotification());
    app.SetIconBadgeNumber(3);
    return app;
}
} // namespace

TEST(LocalNotifications, DueOnesComeOutOnceEarliestFirst)
{
    LocalNotificationApplication app;
    app.Schedule(At(20, "second"));
    app.Schedule(At(10, "first"));
    app.Schedule(At(30, "later"));
    // Asking too early takes nothing and leaves the list as it was. The limit itself counts as
    // due: at 20 the notification set for 20 comes out.
    EXPECT_TRUE(app.TakeDue(9.999).empty());
    const std::vector<PlatformLocalNotification> due = app.TakeDue(20);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].alertBody, "first");
    EXPECT_EQ(due[1].alertBody, "second");
    // A notification that fires once leaves the list when it is taken, so asking again at the same
    // time gives nothing.
    EXPECT_TRUE(app.TakeDue(20).empty());
    ASSERT_EQ(app.Scheduled().size(), 1u);
    EXPECT_TRUE(app.Cancel(app.Scheduled()[0].id));
    EXPECT_FALSE(app.Cancel(12345));
}

TEST(LocalNotifications, RepeatingOnesMoveOnByTheirUnit)
{
    struct Case
    {
        uint32_t unit;
        double from, next;
    };
    // 2001-01-31 00:00 UTC; a month on is 2001-02-31, which the calendar carries to 2001-03-03.
    const double jan31 = 30 * 86400.0;
    // A year from 0 is 365 days, as 2001 is no leap year. The era unit and a unit of 0 give the
    // date back unchanged, which a caller must not take for a later firing.
    for (const Case& c : {Case{notifications::kCalendarUnitSecond, 5, 6}, Case{notifications::kCalendarUnitHour, 5, 3605},
                          Case{notifications::kCalendarUnitWeek, 0, 7 * 86400.0}, Case{notifications::kCalendarUnitYear, 0, 365 * 86400.0},
                          Case{notifications::kCalendarUnitMonth, jan31, jan31 + 31 * 86400.0}, Case{notifications::kCalendarUnitEra, 5, 5},
                          Case{0, 5, 5}})
        EXPECT_EQ(notifications::NextFireDate(c.from, c.unit), c.next) << c.unit;

    LocalNotificationApplication app;
    app.Schedule(At(100, "tick", notifications::kCalendarUnitMinute));
    EXPECT_EQ(app.TakeDue(100).size(), 1u);
    EXPECT_EQ(*app.Scheduled()[0].fireDate, 160);
    // After a long absence it comes once, then at its next firing after now.
    EXPECT_EQ(app.TakeDue(100000).size(), 1u);
    // The next firing is strictly after now. From 160, steps of 60 land exactly on 100000, which
    // is the time asked about, so the date moves on to 100060.
    EXPECT_EQ(*app.Scheduled()[0].fireDate, 100060);
}

TEST(LocalNotifications, WhatFellDueWhileNothingRanIsDropped)
{
    LocalNotificationApplication app;
    app.Schedule(At(10, "missed"));
    app.Schedule(At(50, "coming"));
    app.Schedule(At(10, "daily", notifications::kCalendarUnitDay));
    // The count covers both overdue entries, though only the one without a repeat is removed. The
    // daily one stays and moves a day on, to 86410, without being handed out.
    EXPECT_EQ(app.DropMissed(40), 2u);
    ASSERT_EQ(app.Scheduled().size(), 2u);
    EXPECT_EQ(app.Scheduled()[0].alertBody, "coming");
    EXPECT_EQ(*app.Scheduled()[1].fireDate, 10 + 86400.0);
}

TEST(LocalNotifications, TheStoredFormKeepsEverything)
{
    const LocalNotificationApplication app = FullList();
    const std::string stored = app.Serialize();
    LocalNotificationApplication back;
    std::string error;
    ASSERT_TRUE(back.Parse(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), &error)) << error;
    EXPECT_EQ(back.Scheduled(), app.Scheduled());
    EXPECT_EQ(back.IconBadgeNumber(), 3);
    // Ids go on from where the stored list left them.
    EXPECT_EQ(back.Schedule(PlatformLocalNotification()), 3u);
}

TEST(LocalNotifications, DamagedStoredFormsAreRefusedWithoutChangingTheList)
{
    const std::string stored = FullList().Serialize();
    const Bytes bytes(stored.begin(), stored.end());
    size_t refused = 0;
    testsupport::ForEachDamagedCopy(bytes, "VR_NOTIFICATION_FUZZ_RUNS", 400, 7u, [&](const Bytes& damaged) {
        LocalNotificationApplication app;
        // An entry that is in the list before the load shows whether a refused Parse left anything
        // half done.
        app.Schedule(At(1, "kept"));
        std::string error;
        // Some damage still gives a readable form, for instance a changed letter in a text, so a
        // successful Parse is no failure here. Only refusals are examined.
        if (!app.Parse(damaged.data(), damaged.size(), &error))
        {
            ++refused;
            EXPECT_FALSE(error.empty());
            ASSERT_EQ(app.Scheduled().size(), 1u);
            EXPECT_EQ(app.Scheduled()[0].alertBody, "kept");
        }
    });
    // Guards the loop above: if no copy were refused, its checks would never have run.
    EXPECT_GT(refused, 0u);

    // Nesting past the limit is refused, not followed.
    PlatformValue deep = PlatformValue::NewDictionary();
    // Each pass puts the dictionary so far inside a new one. Starting from one, this ends with
    // kMaxValueDepth + 3 levels, clearly past the limit.
    for (int i = 0; i < notifications::kMaxValueDepth + 2; ++i)
    {
        PlatformValue outer = PlatformValue::NewDictionary();
        outer.Set(PlatformValue::String("d"), std::move(deep));
        deep = std::move(outer);
    }
    LocalNotificationApplication nested;
    PlatformLocalNotification n;
    n.userInfo = deep;
    nested.Schedule(n);
    // Serialize writes the deep value out in full; the limit is applied when the form is read.
    const std::string tooDeep = nested.Serialize();
    std::string error;
    EXPECT_FALSE(LocalNotificationApplication().Parse(reinterpret_cast<const uint8_t*>(tooDeep.data()), tooDeep.size(), &error));
    // The exact text shows that the depth was the reason, and not some other fault found in the
    // bytes.
    EXPECT_EQ(error, "user information nested too deeply");
}
