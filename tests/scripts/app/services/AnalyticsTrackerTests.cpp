// The analytics tracker on a clock moved by hand: batches of queued events,
// flushes on pause, sessions ended by idleness and by UTC midnight, sessions
// recovered after a kill, launches and the offline report.
#include <string>
#include <vector>

#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "shims/ServiceLayer/Analytics.h"
#include "tests/scripts/app/services/ServicesFixture.h"

namespace
{
namespace analytics_tracker_tests
{
using Kavrim::AnalyticsTracker;

// 2026-03-02 12:00:00 UTC, in ms.
constexpr int64_t kNoon = 1772452800000;
constexpr int64_t kMinute = 60'000;
// SetAppClock takes a plain function, which can carry no state of its own, so the time it returns
// has to live here. The tests move it, and SetUp puts it back to noon.
int64_t g_Now = kNoon;
int64_t ManualNow() { return g_Now; }

// Runs the tracker against a hand-moved clock and a recording analytics layer. Tests call Start,
// Update and the pause handler by name, so nothing happens between two steps of the clock.
class Tracker : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        g_Now = kNoon;
        Kavrim::SetAppClock(&ManualNow);
        analytics::Clear();
    }
    void TearDown() override
    {
        // The clock and the record are shared by all tests, so both are reset before the base
        // fixture goes.
        Kavrim::SetAppClock(nullptr);
        analytics::Clear();
        ServicesTest::TearDown();
    }
    AnalyticsTracker* NewTracker()
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Analytics");
        return static_cast<AnalyticsTracker*>(world.AddComponent(go, AppClass("AnalyticsTracker")));
    }
    // A tracker past its start: a session running, the first ten seconds over.
    AnalyticsTracker* RunningTracker()
    {
        AnalyticsTracker* t = NewTracker();
        // With one launch already stored, Start counts the second launch and not the first, which
        // is the one case that reports nothing.
        platform.prefs["LaunchCount"] = 1;
        Call(AppClass("AnalyticsTracker"), "Start", t);
        g_Now += 11'000;
        Update(t);
        analytics::Clear();
        // Empties whatever is still queued, so a test starts with a QueuedCount of zero. The Clear
        // after it drops what this flush itself recorded.
        Call(AppClass("AnalyticsTracker"), "Flush", t);
        analytics::Clear();
        return t;
    }
    void Update(AnalyticsTracker* t) { Call(AppClass("AnalyticsTracker"), "Update", t); }
    static std::vector<std::string> Events(analytics::CallKind kind = analytics::CallKind::Event)
    {
        std::vector<std::string> names;
        // Queued events all share one event name and carry their own name in the parameter field,
        // so that field is read for them. The other kinds are told apart by the call's name.
        for (const analytics::Call& c : analytics::Recorded())
            if (c.kind == kind) names.push_back(kind == analytics::CallKind::Event ? c.parameter : c.name);
        return names;
    }
    static std::string Param(const analytics::Call& c, const std::string& key)
    {
        for (const auto& [k, v] : c.parameters)
            if (k == key) return v;
        // A missing key gives a text no expected value equals, so the comparison fails and shows
        // it.
        return "(none)";
    }
};
} // namespace analytics_tracker_tests
} // namespace

using Kavrim::AnalyticsTracker;
using analytics_tracker_tests::g_Now;
using analytics_tracker_tests::kMinute;
using analytics_tracker_tests::Tracker;

TEST_F(Tracker, FourEventsGoTogetherTenSecondsAfterTheFourthAndAFifthFlushesFive)
{
    AnalyticsTracker* t = RunningTracker();
    for (int i = 0; i < 4; ++i)
    {
        t->ReportStartupStep();
        g_Now += 2'000;
    }
    // The loop also moved the clock after the fourth event. Taking the two seconds back sets it to
    // the moment of that event, from which the ten seconds are measured.
    g_Now -= 2'000;
    EXPECT_EQ(t->QueuedCount(), 4);
    g_Now += 10'000; // exactly ten seconds after the fourth: not yet
    Update(t);
    EXPECT_TRUE(Events().empty());
    // The deadline has to be passed, not just reached, so one more millisecond sends the batch.
    g_Now += 1;
    Update(t);
    EXPECT_EQ(Events(), std::vector<std::string>(4, "startupstep"));
    EXPECT_EQ(t->QueuedCount(), 0);

    analytics::Clear();
    for (int i = 0; i < 4; ++i)
        t->ReportStartupStep();
    EXPECT_TRUE(Events().empty());
    // The fifth event fills the batch and sends all five at once, with the clock standing still
    // since the first of them.
    t->ReportAdOutcome(1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"startupstep", "startupstep", "startupstep", "startupstep", "adoutcomeb"}));
    // A deadline of -1 means no flush is waiting. A stale one here would set off another flush
    // later with nothing to send.
    EXPECT_EQ(t->flushDeadline, -1);
    // Every event carries the one event name and its parameters as JSON.
    const analytics::Call first = analytics::Recorded().front();
    // Position 1 comes right after the opening brace, so the session id must be the first
    // parameter in the JSON.
    EXPECT_EQ(first.value.find("\"session_id\":\"s1-"), 1u) << first.value;
}

TEST_F(Tracker, APauseFlushesAtOnceEvenAnEmptyQueue)
{
    AnalyticsTracker* t = RunningTracker();
    t->ReportAge(30, false, false);
    t->ReportAd28(2);
    ASSERT_EQ(t->QueuedCount(), 2);
    bool paused = true;
    // The argument is passed by address, as the runtime takes value types when a method is called
    // by name.
    Call(AppClass("AnalyticsTracker"), "OnApplicationPause", t, {&paused});
    EXPECT_EQ(Events(), (std::vector<std::string>{"age", "adend"}));
    EXPECT_EQ(PrefText("AnalyticsPauseTime"), std::to_string(g_Now));
    EXPECT_EQ(t->flushDeadline, -1);
    // A deadline is set by hand while the queue is empty. The second pause must still clear it,
    // and the event count stays at two because there was nothing to send.
    t->flushDeadline = g_Now + 5;
    Call(AppClass("AnalyticsTracker"), "OnApplicationPause", t, {&paused});
    EXPECT_EQ(t->flushDeadline, -1);
    EXPECT_EQ(Events().size(), 2u);
}

TEST_F(Tracker, ThirtyIdleMinutesEndTheSessionWithItsLengthAndANewOneFollows)
{
    AnalyticsTracker* t = RunningTracker();
    const std::string firstId = PrefText("AnalyticsSessionId");
    // Read from the stored text, since the session began at Start and the clock has moved 11 s
    // since then.
    const int64_t started = std::stoll(PrefText("AnalyticsSessionStart"));
    g_Now = started + 30 * kMinute; // the deadline itself is not past yet
    Update(t);
    EXPECT_EQ(t->sessionDeadline, started + 30 * kMinute);
    g_Now += 1;
    Update(t);
    // An ended session leaves no deadline, and its stored start becomes 0, so a later launch does
    // not take it for one to recover.
    EXPECT_EQ(t->sessionDeadline, -1);
    EXPECT_EQ(PrefText("AnalyticsSessionStart"), "0");
    const std::vector<analytics::Call> calls = analytics::Recorded();
    // The end of a session goes straight to attribution as two events in this order, without
    // waiting for the batch.
    ASSERT_EQ(Events(analytics::CallKind::AttributionRichEvent), (std::vector<std::string>{"sessionend", "sessionactions"}));
    for (const analytics::Call& c : calls)
        if (c.kind == analytics::CallKind::AttributionRichEvent && c.name == "sessionend")
        {
            // The length is in whole seconds: 1,800,001 ms divided by 1000 gives 1800, the odd
            // millisecond being cut off.
            EXPECT_EQ(Param(c, "duration"), std::to_string((30 * kMinute + 1) / 1000));
            EXPECT_EQ(Param(c, "session_id"), firstId);
        }
    EXPECT_EQ(t->QueuedCount(), 1) << "the end also waits for the analytics batch";

    // The new session is due one second after the old one ended, and here too the time must be
    // passed and not just reached. Until then the old id stays stored.
    g_Now += 1'000;
    Update(t);
    EXPECT_EQ(PrefText("AnalyticsSessionId"), firstId) << "one second later is not past the restart time yet";
    g_Now += 1;
    Update(t);
    EXPECT_NE(PrefText("AnalyticsSessionId"), firstId);
    EXPECT_EQ(PrefText("AnalyticsSessionStart"), std::to_string(g_Now));
}

TEST_F(Tracker, ASessionExtendedNearMidnightEndsAtMidnight)
{
    AnalyticsTracker* t = RunningTracker();
    const int64_t midnight = analytics_tracker_tests::kNoon + 12 * 60 * kMinute;
    g_Now = midnight - 10 * kMinute; // 23:50
    // Started at 23:50, the session gets its full 30 minutes and a deadline of 00:20, past
    // midnight.
    t->StartSession(0);
    EXPECT_EQ(t->sessionDeadline, g_Now + 30 * kMinute) << "a start is not clamped";
    g_Now = midnight - 5 * kMinute; // 23:55
    // At 23:55 the full 30 minutes would reach 00:25, so the deadline is cut to midnight.
    t->Touch();
    EXPECT_EQ(t->sessionDeadline, midnight);
    // The clock goes back to 23:20. Touch works the deadline out afresh, so it moves earlier, from
    // midnight to 23:50, which needs no cut.
    g_Now = midnight - 40 * kMinute;
    t->Touch();
    EXPECT_EQ(t->sessionDeadline, g_Now + 30 * kMinute);
}

TEST_F(Tracker, TheFirstLaunchReportsNothingTheSecondKind15AndAChangedIdentifierKind16)
{
    AnalyticsTracker* t = NewTracker();
    // The first launch is counted but neither queued nor given a stored identifier, so the next
    // launch has nothing older to compare with.
    Call(AppClass("AnalyticsTracker"), "Start", t);
    EXPECT_EQ(PrefInt("LaunchCount", -1), 1);
    EXPECT_EQ(t->QueuedCount(), 0);
    EXPECT_FALSE(HasPref("AnalyticsLastAppId"));

    t->CountLaunch();
    EXPECT_EQ(PrefInt("LaunchCount", -1), 2);
    ASSERT_EQ(t->QueuedCount(), 1);
    EXPECT_EQ(static_cast<Kavrim::AnalyticsEvent*>(ScriptRuntime::ListElementAddress(t->queue, 0))->Kind, 15);
    // The same identifier as last time: no kind 16; another one: kind 16.
    t->CountLaunch();
    EXPECT_EQ(t->QueuedCount(), 2);
    // Plants a different identifier as the last one seen. The launch below then queues kind 15
    // and, after it, kind 16.
    platform.prefs["AnalyticsLastAppId"] = std::string("com.kavrim.older");
    t->CountLaunch();
    // Three launches past the first gave three of kind 15, and the changed identifier one of kind
    // 16. Four is still below the batch size of five, so all of them are there to be read.
    ASSERT_EQ(t->QueuedCount(), 4);
    EXPECT_EQ(static_cast<Kavrim::AnalyticsEvent*>(ScriptRuntime::ListElementAddress(t->queue, 3))->Kind, 16);
    // Each counted launch also sets the user properties.
    EXPECT_EQ(Events(analytics::CallKind::UserProperty).size(), 6u);
}

// The count stops at its largest; every launch past the first is still reported.
TEST_F(Tracker, TheLaunchCountSaturatesAtItsLargest)
{
    struct Case
    {
        int32_t stored, counted;
    };
    // INT32_MAX - 1 may still go up by one. At INT32_MAX another step would overflow a signed
    // integer, so the count stays, and the launch is reported all the same.
    for (const Case& c : {Case{2, 3}, Case{INT32_MAX - 1, INT32_MAX}, Case{INT32_MAX, INT32_MAX}})
    {
        SCOPED_TRACE(c.stored);
        platform.prefs["LaunchCount"] = c.stored;
        // A new tracker for each row starts with an empty queue, so one queued event means this
        // launch was reported.
        AnalyticsTracker* t = NewTracker();
        t->CountLaunch();
        EXPECT_EQ(PrefInt("LaunchCount", -1), c.counted);
        ASSERT_EQ(t->QueuedCount(), 1);
        EXPECT_EQ(static_cast<Kavrim::AnalyticsEvent*>(ScriptRuntime::ListElementAddress(t->queue, 0))->Kind, 15);
    }
}

// The action and spare counts stop at their largest too: a damaged or
// long-lived preferences file may hold any count.
TEST_F(Tracker, TheActionCountsSaturateAtTheirLargest)
{
    struct Case
    {
        const char* key;
        // The counters are static and work on the preferences alone, so a plain function pointer
        // will do and no tracker is made.
        void (*count)();
        int32_t stored, counted;
    };
    for (const Case& c : {Case{"AnalyticsActionCount", &AnalyticsTracker::CountAction, 2, 3},
                          Case{"AnalyticsActionCount", &AnalyticsTracker::CountAction, INT32_MAX, INT32_MAX},
                          Case{"AnalyticsSpareCount", &AnalyticsTracker::CountSpare, INT32_MAX - 1, INT32_MAX},
                          Case{"AnalyticsSpareCount", &AnalyticsTracker::CountSpare, INT32_MAX, INT32_MAX}})
    {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        platform.prefs[c.key] = c.stored;
        c.count();
        EXPECT_EQ(PrefInt(c.key, -1), c.counted);
    }
}

TEST_F(Tracker, ARestartAfterTheDeadlineEndsTheOldSessionAtItsPause)
{
    struct Case
    {
        int64_t deadlineOffset; // against now
        bool reported;
    };
    // In the first row the stored deadline passed a minute ago, so Start ends the old session and
    // begins a new one now. In the second it lies a minute ahead, so the old session goes on.
    for (const Case& c : {Case{-kMinute, true}, Case{kMinute, false}})
    {
        SCOPED_TRACE(c.reported);
        analytics::Clear();
        const int64_t start = g_Now - 90 * kMinute;
        const int64_t paused = start + 7 * kMinute + 4'000;
        // The stored values are written again for each row, because Start in the row before may
        // have changed them.
        platform.prefs["LaunchCount"] = 3;
        platform.prefs["AnalyticsSessionStart"] = std::to_string(start);
        platform.prefs["AnalyticsPauseTime"] = std::to_string(paused);
        platform.prefs["AnalyticsSessionDeadline"] = std::to_string(g_Now + c.deadlineOffset);
        AnalyticsTracker* t = NewTracker();
        Call(AppClass("AnalyticsTracker"), "Start", t);
        std::vector<analytics::Call> ends;
        for (const analytics::Call& call : analytics::Recorded())
            if (call.kind == analytics::CallKind::AttributionRichEvent && call.name == "sessionend") ends.push_back(call);
        if (c.reported)
        {
            ASSERT_EQ(ends.size(), 1u);
            // The old session is taken to have ended at its pause, 7 minutes and 4 seconds after
            // its start, which makes 424 s. Counting up to now would give 5400.
            EXPECT_EQ(Param(ends[0], "duration"), "424");
            EXPECT_EQ(PrefText("AnalyticsSessionStart"), std::to_string(g_Now));
        }
        else
        {
            EXPECT_TRUE(ends.empty());
            EXPECT_EQ(PrefText("AnalyticsSessionStart"), std::to_string(start)) << "the stored start stays";
        }
    }
}

TEST_F(Tracker, LosingTheConnectionTwiceKeepsOnlyTheSecondReport)
{
    AnalyticsTracker* t = RunningTracker();
    // The stored session id is changed before each call, so the id in a report tells which call it
    // was made from.
    platform.prefs["AnalyticsSessionId"] = std::string("first");
    t->OnConnectivityChanged(false);
    platform.prefs["AnalyticsSessionId"] = std::string("second");
    t->OnConnectivityChanged(false);
    // While offline nothing is sent; the report waits for the connection, and the second loss
    // replaces the one from the first.
    EXPECT_TRUE(analytics::Recorded().empty());
    platform.prefs["AnalyticsSessionId"] = std::string("third");
    t->OnConnectivityChanged(true);
    const std::vector<analytics::Call> calls = analytics::Recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "offline");
    // The offline report keeps the session id from the moment of the loss, while the online one
    // carries the id current at the reconnection.
    EXPECT_EQ(Param(calls[0], "session_id"), "second");
    EXPECT_EQ(calls[1].name, "online");
    EXPECT_EQ(Param(calls[1], "session_id"), "third");
    t->OnConnectivityChanged(true);
    // The second reconnection adds only another online report, so the total goes from two to
    // three.
    EXPECT_EQ(analytics::Recorded().size(), 3u) << "the offline report went once";
}

TEST_F(Tracker, TheDeveloperKeyIsASettingThatNoRecordOrLogShows)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Analytics");
    auto* t = static_cast<AnalyticsTracker*>(world.AddComponent(go, AppClass("AnalyticsTracker")));
    t->developerKey = ScriptRuntime::NewString("dev-key-31337");
    // The callback receiver is there already: Awake keeps it.
    auto* callbacks = static_cast<VororEngine::Component*>(world.AddComponent(go, AppClass("AttributionCallbacks")));
    t->attributionCallback = callbacks;
    // Capturing covers Awake alone, the step that hands the key over, so any log line that held it
    // would be in this text.
    testing::internal::CaptureStdout();
    Call(AppClass("AnalyticsTracker"), "Awake", t);
    const std::string out = testing::internal::GetCapturedStdout();
    // The analytics layer answers only whether a key was given, which lets the test prove the
    // hand-over without the key being readable there.
    EXPECT_TRUE(analytics::AttributionHasDeveloperKey()) << out;
    EXPECT_EQ(out.find("31337"), std::string::npos);
    for (const analytics::Call& c : analytics::Recorded())
        EXPECT_EQ((c.name + c.parameter + c.value).find("31337"), std::string::npos);
    EXPECT_EQ(t->attributionCallback, callbacks);
    const std::vector<analytics::Call> calls = analytics::Recorded();
    // The order matters as well as the count: the debug setting, the key and the app id all come
    // before the launch is tracked, so tracking starts with its settings in place.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, analytics::CallKind::AttributionDebug);
    EXPECT_EQ(calls[0].value, "false");
    EXPECT_EQ(calls[1].kind, analytics::CallKind::AttributionDeveloperKey);
    EXPECT_EQ(calls[2].kind, analytics::CallKind::AttributionAppId);
    EXPECT_EQ(calls[3].kind, analytics::CallKind::AttributionTrackLaunch);
}
