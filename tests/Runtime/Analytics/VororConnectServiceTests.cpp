// The analytics session: when a session is continued and when a new one
// starts, what the preferences keep across a restart and a deletion of all
// preferences, and the player's lists that report to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Analytics/VororConnectService.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "tests/support/Files.h"

using namespace VororEngine::Connect;

namespace
{
namespace session_tests
{
// Both clocks stand still unless a test moves them. gNow counts milliseconds and drives the
// elapsed and away times. gMonotonic feeds the id of a new session, which is why the tests move it
// separately.
int64_t gNow = 0;
int64_t gMonotonic = 0;
int64_t Now() { return gNow; }
int64_t Monotonic() { return gMonotonic; }

struct Report
{
    int32_t state;
    uint64_t id;
    int64_t elapsed;
};
// Kept in call order. It outlives a single test, so SetUp empties it.
std::vector<Report> gReports;
void Record(int32_t state, uint64_t id, int64_t elapsed) { gReports.push_back({state, id, elapsed}); }

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlayerPrefsSetPath(folder.path("prefs"));
        gNow = 1700000000000;
        gMonotonic = 12345;
        VororConnectService::SetClocks(&Now, &Monotonic);
        gReports.clear();
        GlobalCallbacks::Get().sessionStateChanged.Register(&Record);
    }
    // The callback list, the clocks and the preferences path are process-wide, so anything left
    // behind would reach the next test. Unregister needs the same function pointer that Register
    // got.
    void TearDown() override
    {
        GlobalCallbacks::Get().sessionStateChanged.Unregister(&Record);
        VororConnectService::SetClocks(nullptr, nullptr);
        PlayerPrefsForget();
    }
    // As a member it is built before SetUp and removed after TearDown, so the folder exists for as
    // long as the preferences path points into it.
    testsupport::TempFolder folder{"connect-session"};
};
} // namespace session_tests
} // namespace

using namespace session_tests;

TEST_F(SessionTest, AwayUpToHalfAnHourContinuesTheSession)
{
    // The limit is inclusive: an absence of exactly the timeout still continues the session, and
    // one millisecond more starts a new one.
    const struct
    {
        int64_t away;
        bool sameSession;
    } cases[] = {{1, true}, {kSessionResumeTimeoutMs, true}, {kSessionResumeTimeoutMs + 1, false}};
    for (const auto& c : cases)
    {
        VororConnectService service;
        // Removes the session that the previous case stored; otherwise this case's start could
        // continue it.
        PlayerPrefs::DeleteAll();
        service.SetSessionState(kSessionStarted);
        const uint64_t first = service.GetSessionId();
        gNow += 5000;
        service.SetSessionState(kSessionPaused);
        EXPECT_EQ(service.GetElapsedTime(), 5000);
        gNow += c.away;
        // A new session draws its id from this clock. With an unchanged reading it would get the
        // first id again, and the third case could not tell the two sessions apart.
        ++gMonotonic;
        service.SetSessionState(kSessionResumed);
        EXPECT_EQ(service.GetSessionId() == first, c.sameSession) << c.away;
        // Time away is not counted: 5000 ms ran before the pause, so a continued session still
        // shows 5000 and a new one shows 0.
        EXPECT_EQ(service.GetElapsedTime(), c.sameSession ? 5000 : 0) << c.away;
        EXPECT_EQ(gReports.back().id, service.GetSessionId());
        EXPECT_EQ(gReports.back().state, kSessionResumed);
    }
}

TEST_F(SessionTest, ARestartSoonAfterContinuesTheStoredSession)
{
    uint64_t id = 0;
    {
        // The inner scope destroys this service before the second one exists, so the second can
        // learn of the session only through the preferences.
        VororConnectService service;
        service.SetSessionState(kSessionStarted);
        id = service.GetSessionId();
        gNow += 700;
        service.SetSessionState(kSessionStopped);
    }
    gNow += 60000;
    ++gMonotonic;
    VororConnectService again;
    again.SetSessionState(kSessionStarted);
    EXPECT_EQ(again.GetSessionId(), id);
    // The 700 ms of the first run carry over; the minute between the runs does not count.
    EXPECT_EQ(again.GetElapsedTime(), 700);
    EXPECT_EQ(PlayerPrefs::GetString("voror.player_sessionid", ""), std::to_string(id));
}

TEST_F(SessionTest, OnlyAStartLeavesTheStoppedState)
{
    VororConnectService service;
    for (int32_t state : {kSessionPaused, kSessionResumed, kSessionStopped})
        service.SetSessionState(state);
    EXPECT_TRUE(gReports.empty());
    // Unreadable stored values read as 0, which starts a new session.
    PlayerPrefs::TrySetSetString("voror.player_sessionid", "12x");
    service.SetSessionState(kSessionStarted);
    ASSERT_EQ(gReports.size(), 1u);
    // A lenient parse would stop at the x and take 12 for the stored id.
    EXPECT_NE(gReports[0].id, 12u);
    service.SetSessionState(kSessionStarted); // the same state again
    EXPECT_EQ(gReports.size(), 1u);
}

TEST_F(SessionTest, DeletingAllPreferencesKeepsTheUserAndTheSession)
{
    VororConnectService service;
    service.SetSessionState(kSessionStarted);
    gNow += 900;
    service.SetSessionState(kSessionPaused);
    PlayerPrefs::TrySetSetString("voror.cloud_userid", "0123456789abcdef0123456789abcdef");
    PlayerPrefs::TrySetInt("other", 1);
    const std::string keys[] = {"voror.cloud_userid", "voror.player_sessionid", "voror.player_session_elapsed_time",
                                "voror.player_session_background_time"};
    std::vector<std::string> before;
    for (const std::string& key : keys)
        before.push_back(PlayerPrefs::GetString(key.c_str(), ""));
    // As the script call does it.
    PlayerPrefsCallDeleteAllListeners(0);
    // The listeners are called with 0 before the deletion and with 1 after it, which gives them
    // one chance to hold their values and one to write them back.
    PlayerPrefs::DeleteAll();
    PlayerPrefsCallDeleteAllListeners(1);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(PlayerPrefs::GetString(keys[i].c_str(), ""), before[i]) << keys[i];
    // An elapsed time that was never written would also compare equal above, so this makes sure
    // there was something to lose.
    EXPECT_NE(before[2], "");
    EXPECT_FALSE(PlayerPrefs::HasKey("other"));
}

TEST_F(SessionTest, ThePlayersPauseAndQuitListsReportToTheService)
{
    VororConnectService service;
    // The test never sets a state itself; every change arrives through the lists, so the service
    // must have hooked itself into them.
    GlobalCallbacks::Get()[kAfterSceneLoadPlayerStepList].Invoke();
    EXPECT_EQ(service.GetSessionState(), kSessionStarted);
    // The pause state belongs to the player and not to the fixture, so it is put back at the end.
    const int32_t pauseState = GetPlayerPauseState();
    SetPlayerPauseState(2);
    GlobalCallbacks::Get()[kPlayerPauseChangedList].Invoke();
    EXPECT_EQ(service.GetSessionState(), kSessionPaused);
    SetPlayerPauseState(0);
    GlobalCallbacks::Get()[kPlayerPauseChangedList].Invoke();
    EXPECT_EQ(service.GetSessionState(), kSessionResumed);
    GlobalCallbacks::Get()[kPlayerQuitList].Invoke();
    EXPECT_EQ(service.GetSessionState(), kSessionStopped);
    SetPlayerPauseState(pauseState);
}

// Only the low 32 bits of the clock count: 0x1234567890abcdef seeds with 0x90abcdef. Three
// multiply-and-add steps give s, and one shift-and-xor step over x and s gives r. For clock 0, s
// runs 0, 1, 1812433254 and then one step further, while t stays 0. Both halves of the id are r,
// the upper one without its top bit, so the id also fits a signed 64-bit value.
TEST(SessionId, ThreeSeedStepsOfTheClockAndAClearTopBit)
{
    for (int64_t clock : {int64_t(0), int64_t(1), int64_t(0x1234567890abcdefLL), int64_t(-1)})
    {
        VororConnectService::SetClocks(nullptr, [] { return int64_t(0); });
        uint32_t x = uint32_t(clock), s = x;
        for (int i = 0; i < 3; ++i)
            s = 1812433253u * s + 1;
        const uint32_t t = x ^ (x << 11);
        const uint32_t r = s ^ (s >> 19) ^ t ^ (t >> 8);
        // Static, so that the lambda can read it without a capture; a capturing lambda would not
        // convert to the plain function pointer of a clock.
        static int64_t current;
        current = clock;
        VororConnectService::SetClocks(nullptr, [] { return current; });
        const uint64_t id = VororConnectService::NewSessionId();
        EXPECT_EQ(uint32_t(id), r) << clock;
        EXPECT_EQ(uint32_t(id >> 32), r & 0x7FFFFFFFu) << clock;
    }
    VororConnectService::SetClocks(nullptr, nullptr);
}
