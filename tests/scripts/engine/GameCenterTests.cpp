// The script social platform over the engine's natives and a local game
// service of the test's own (available, unavailable or failing): answers at
// once and through the per-frame queue, all of them on the main thread,
// records split and joined, the achievement cache, leaderboard ranges and the
// stored state.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Voror/GameServices.h"
#include "Classes/Voror/HostFolders.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Scripting/PendingScriptCallback.h"
#include "scripts/engine/EngineGameCenter.h"
#include "shims/GameServices/GameServices.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"

using gameservices::GameServices;
using VororEngine::SocialPlatforms::Leaderboard;
using VororEngine::SocialPlatforms::LocalUser;
using VororEngine::SocialPlatforms::Score;
using Platform = VororEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

namespace
{
namespace game_center_tests
{
// The service's clock stands still at this second, so the dates of stored scores can be checked
// exactly.
constexpr int64_t kNow = 1'800'000'000;
// The state Use restores when a test brings none. The alias is the same word as the loginName set
// there, and tests expect it back as the user name.
constexpr const char* kSignedInBefore = "voror-game-services 2\nplayer\tN:0123456789abcdef0123456789abcdef\nalias\ttester\n";

// What script callbacks received, as text and in order of arrival. Tests compare the whole list,
// so an extra or missing answer fails as well as a wrong one.
std::vector<std::string> g_GameCenterHeard;
// The log keeps only an array's length; this keeps the array, so that a test can look at its
// elements after Settle.
ScriptRuntime::Array* g_LastArray = nullptr;
bool g_HeardOffTheMainThread = false;

// Every callback of Listener reports through here. The thread flag only ever goes from false to
// true, so one call off the main thread is remembered whatever follows.
void Heard(std::string what)
{
    g_HeardOffTheMainThread = g_HeardOffTheMainThread || !ScriptRuntime::IsMainThread();
    g_GameCenterHeard.push_back(std::move(what));
}

struct Listener : ScriptRuntime::Object
{
    void OnSuccess(bool success) { Heard(success ? "true" : "false"); }
    void OnSignIn(bool success, ScriptRuntime::String* error)
    {
        // A missing error text is written as "null", so a successful sign-in logs "true null" and
        // a failed one "false " and the text.
        Heard(std::string(success ? "true" : "false") + " " + (error ? ScriptRuntime::StringToUtf8(error) : "null"));
    }
    void OnArray(ScriptRuntime::Array* array)
    {
        g_LastArray = array;
        Heard("array " + std::to_string(ScriptRuntime::GetArrayLength(array)));
    }
};

void DefineGameCenterTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Listener>("GameCenterTests", "Listener")
        .Method<&Listener::OnSuccess>("OnSuccess", {"success"})
        .Method<&Listener::OnSignIn>("OnSignIn", {"success", "error"})
        .Method<&Listener::OnArray>("OnArray", {"array"});
}

// Does nothing. Its parameters have to match those of the engine call it is bound to, as the
// double is made from the function's type.
void NoTexture(ScriptRuntime::Object*, int32_t, int32_t, int32_t, bool, bool, void*) {}

// Gives each test a fresh platform object over a service with a fixed clock and a player who
// signed in before. Answers go from the service's worker to the pending queue and from there to
// Listener; WaitIdle covers the first step and DeliverPendingScriptCallback the second. Tests call
// the two apart to look at the state in between, or use Settle for both.
class GameCenterTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        ScriptRuntime::RegisterModule("GameCenterTests.dll", &DefineGameCenterTests);
        EngineApiTest::SetUp();
        // The local user's own picture needs no engine texture here.
        BindEngineCallDoubles({{"VororEngine.Texture2D::Internal_Create", EngineDouble::Double<&NoTexture>()}});
        GameCenterSetImageMaker(nullptr);
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "GameCenterTests.dll");
        ASSERT_NE(m_Tests, nullptr);
        Use(GameServices::Mode::Available);
        g_GameCenterHeard.clear();
        g_LastArray = nullptr;
        g_HeardOffTheMainThread = false;
        m_Platform = static_cast<Platform*>(ScriptRuntime::NewObject(EngineApiClassOf("VororEngine.SocialPlatforms.GameCenter", "GameCenterPlatform")));
    }
    void TearDown() override
    {
        // The service, the local user and the stored callback are static and would outlive the
        // test. They are dropped before the base tear-down, so that the next test does not meet
        // objects of this one.
        GameCenterResetServices(nullptr);
        Platform::m_LocalUser = nullptr;
        Platform::s_AuthenticateCallback = nullptr;
        EngineApiTest::TearDown();
    }

    ScriptRuntime::Class* EngineApiClassOf(const char* ns, const char* name) { return ScriptRuntime::FindClass(m_Image, ns, name); }

    // A new service of the test's own in place of the one in use.
    GameServices& Use(GameServices::Mode mode, const std::string& restored = std::string())
    {
        GameServices::Options o;
        o.mode = mode;
        o.loginName = "tester";
        o.clock = [] { return kNow; };
        // Keeps the latest state the service wrote. The function holds the fixture's address, so
        // the service must be replaced before the fixture goes, as TearDown does.
        o.save = [this](const std::string& bytes) { m_Saved = bytes; };
        // The title that the leaderboard range test expects to read back for "board".
        o.catalog.leaderboardTitles["board"] = "High scores";
        auto services = std::make_shared<GameServices>(std::move(o));
        // A home where the player signed in before (the sign-in sheet is the app's): Authenticate needs no screen.
        const std::string state = restored.empty() ? std::string(kSignedInBefore) : restored;
        std::string reason;
        EXPECT_TRUE(services->Restore(reinterpret_cast<const uint8_t*>(state.data()), state.size(), &reason)) << reason;
        GameCenterResetServices(services);
        // The local user is kept in a static. Without this, get_localUser could return the user
        // signed in with the service just replaced.
        Platform::m_LocalUser = nullptr;
        return *services;
    }

    // The number of types picks both the delegate class and the method's parameter count: Boolean
    // and String give an Action`2 on the two-parameter OnSignIn. Just one or two types fit. Each
    // callback gets a Listener of its own, and all of them report to the same log.
    ScriptRuntime::DelegateObject* Callback(const char* method, std::vector<ScriptRuntime::Class*> types)
    {
        ScriptRuntime::Class* listener = ScriptRuntime::FindClass(m_Tests, "GameCenterTests", "Listener");
        const char* action = types.size() == 1 ? "Action`1" : "Action`2";
        ScriptRuntime::Class* klass =
            ScriptRuntime::GetGenericInstance(ScriptRuntime::FindCorlibClass("System", action), types.data(), int(types.size()));
        return ScriptRuntime::NewDelegate(klass, ScriptRuntime::NewObject(listener), ScriptRuntime::FindMethod(listener, method, int(types.size())));
    }
    ScriptRuntime::Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }
    ScriptRuntime::DelegateObject* OnSuccess() { return Callback("OnSuccess", {Corlib("Boolean")}); }
    ScriptRuntime::DelegateObject* OnSignIn() { return Callback("OnSignIn", {Corlib("Boolean"), Corlib("String")}); }
    // Typed as Object, since any script array can be passed as one. The same callback thus serves
    // achievements, scores and users.
    ScriptRuntime::DelegateObject* OnArray() { return Callback("OnArray", {Corlib("Object")}); }

    // Waits for the service's answers, then runs frames until the queue is empty.
    void Settle()
    {
        // The order matters: an answer still on the worker is not yet counted as pending, and the
        // loop would stop before it arrived. One delivery may leave callbacks for the next frame,
        // hence the loop; its limit of 16 keeps a queue that refills itself from hanging the test.
        GameCenterServices().WaitIdle();
        for (int frame = 0; frame < 16 && GetPendingScriptCallbackCount() > 0; ++frame)
            DeliverPendingScriptCallback();
    }

    // Expects an empty log on entry, because it compares the whole list with one answer, and
    // leaves it empty for the test. A failed ASSERT here returns from this helper only; the
    // calling test goes on.
    void SignIn()
    {
        m_Platform->AuthenticateWithError(m_Platform->get_localUser(), OnSignIn());
        Settle();
        ASSERT_EQ(g_GameCenterHeard, (std::vector<std::string>{"true null"}));
        ASSERT_TRUE(m_Platform->get_localUser()->get_authenticated());
        g_GameCenterHeard.clear();
    }

    ScriptRuntime::String* Str(const char* s) { return ScriptRuntime::NewString(s); }

    ScriptRuntime::Image* m_Tests = nullptr;
    Platform* m_Platform = nullptr;
    std::string m_Saved;
};
} // namespace game_center_tests
} // namespace

using namespace game_center_tests;

TEST_F(GameCenterTest, AuthenticatingTwiceAnswersTheSecondTimeAtOnce)
{
    m_Platform->AuthenticateWithError(m_Platform->get_localUser(), OnSignIn());
    EXPECT_TRUE(g_GameCenterHeard.empty()) << "the sign-in answers through the queue";
    // Waits for the worker without running a frame, so that the answer can be seen sitting in the
    // queue.
    GameCenterServices().WaitIdle();
    ASSERT_EQ(GetPendingScriptCallbackCount(), 1);
    DeliverPendingScriptCallback();
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"true null"}));
    LocalUser* user = m_Platform->get_localUser();
    EXPECT_EQ(ScriptRuntime::StringToUtf8(user->get_userName()), "tester");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(user->get_id()), GameCenterServices().LocalPlayer().playerID);

    // The user is signed in by now, so the callback runs inside the call: the log grows without a
    // frame and nothing is left pending.
    m_Platform->AuthenticateWithError(user, OnSignIn());
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"true null", "true null"}));
    EXPECT_EQ(GetPendingScriptCallbackCount(), 0);
}

// The worker's answers wait for the player loop's step near the end of the
// frame, past the frame's collection: the error text is still whole, and the
// call made at once runs first, as it came first.
TEST_F(GameCenterTest, WorkerAnswersReachScriptCodeAtThePlayerLoopStepInOrderWithTheirTexts)
{
    Use(GameServices::Mode::Failing);
    ::GameCenterPlatform::LoadAchievements(OnArray()); // answered with an empty array at once
    m_Platform->AuthenticateWithError(m_Platform->get_localUser(), OnSignIn()); // answered through the queue
    GameCenterServices().WaitIdle();
    EXPECT_TRUE(g_GameCenterHeard.empty()) << "nothing reaches script code off the main thread";
    ASSERT_EQ(GetPendingScriptCallbackCount(), 2);

    // The frame's collection, then new strings of the text's size in what it freed.
    ASSERT_TRUE(ScriptRuntime::CollectGarbage());
    ScriptRuntime::SafePoint();
    // As long as the error text, so that these strings would likely land in its memory had the
    // collection freed it. The comparison below would then find '#' in place of the message.
    const std::string filler(std::strlen(gameservices::kFailingError), '#');
    for (int i = 0; i < 4000; ++i)
        ScriptRuntime::NewString(filler.c_str());

    // Registering fills a global table. A copy is put back once the one step has been read from
    // it, so other tests see the table as it was.
    const PlayerLoopCallbacks saved = GetPlayerLoopCallbacks();
    RegisterPlayerLoopCallbacks();
    const PlayerLoopCallback step = GetPlayerLoopCallbacks().fields[105];
    GetPlayerLoopCallbacks() = saved;
    ASSERT_NE(step, nullptr);
    // Stands for the frame reaching this step. One call delivers both waiting answers, in the
    // order they were asked for.
    step();
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"array 0", std::string("false ") + gameservices::kFailingError}));
    EXPECT_FALSE(g_HeardOffTheMainThread);
    EXPECT_EQ(GetPendingScriptCallbackCount(), 0);
}

TEST_F(GameCenterTest, WithoutGameServicesAuthenticationFailsAtOnceWithTheNotSupportedText)
{
    Use(GameServices::Mode::Unavailable);
    m_Platform->AuthenticateWithError(m_Platform->get_localUser(), OnSignIn());
    // Checked without Settle: the answer has to come during the call, with no worker and no frame
    // involved.
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"false GameCenter is not supported"}));
    EXPECT_FALSE(m_Platform->get_localUser()->get_authenticated());
    EXPECT_EQ(GetPendingScriptCallbackCount(), 0);
}

TEST_F(GameCenterTest, AFailingSignInPassesTheErrorTextAndTheCallbackIsUsedOnce)
{
    Use(GameServices::Mode::Failing);
    m_Platform->AuthenticateWithError(m_Platform->get_localUser(), OnSignIn());
    Settle();
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{std::string("false ") + gameservices::kFailingError}));

    // The wrapper with result 0 reaches a stored callback with false and the text.
    g_GameCenterHeard.clear();
    Platform::s_AuthenticateCallback = OnSignIn();
    Platform::AuthenticateCallbackWrapper(0, Str("x"));
    // Were the callback still stored, this second answer would add "true null" to the log. The
    // single "false x" shows that the first one cleared it.
    Platform::AuthenticateCallbackWrapper(1, nullptr); // forgotten after the first answer
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"false x"}));
}

TEST_F(GameCenterTest, AScoreBeforeSignInCallsBackFalseAndStoresNothing)
{
    m_Platform->ReportScore(5, Str("board"), OnSuccess());
    // Comes from within ReportScore, ahead of any waiting. The lines below check that nothing was
    // sent to the service either: no callback follows, and the stored state has no score record.
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"false"}));
    GameCenterServices().WaitIdle();
    EXPECT_EQ(GetPendingScriptCallbackCount(), 0);
    EXPECT_EQ(GameCenterServices().Serialize().find("score"), std::string::npos);
}

TEST_F(GameCenterTest, A64BitScoreCrossesInTwoHalvesAndReadsBackWhole)
{
    SignIn();
    // 4294967301, one more than 32 bits can hold by a margin of 5: it splits into a high half of 1
    // and a low half of 5. Losing the high half would give back 5.
    const int64_t value = (int64_t(1) << 32) + 5;
    m_Platform->ReportScore(value, Str("board"), OnSuccess());
    Settle();
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"true"}));

    m_Platform->LoadScores(Str("board"), OnArray());
    Settle();
    ASSERT_EQ(ScriptRuntime::GetArrayLength(g_LastArray), 1);
    auto* score = ScriptRuntime::ArrayAt<Score*>(g_LastArray, 0);
    EXPECT_EQ(score->get_value(), 4'294'967'301);
    EXPECT_EQ(score->get_rank(), 1);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(score->get_formattedValue()), "4294967301");
    // Script dates count ticks of 100 nanoseconds, ten million to the second. The service's Unix
    // seconds are scaled by that and moved by the tick count of the Unix epoch.
    EXPECT_EQ(score->get_date().Ticks(), 621355968000000000 + kNow * 10000000);

    // The low half is unsigned and the high half signed.
    struct Case
    {
        // The value is high * 2^32 plus the low half read as unsigned. For -12 and -1 that is
        // 4294967284 - 4294967296 = -12; for -1 and 0 it is 4294967295, where a signed low half
        // would give -1.
        int32_t low, high;
        int64_t value;
    } cases[] = {{5, 1, 4'294'967'301}, {-1, 0, 4'294'967'295}, {-12, -1, -12}, {0, INT32_MIN, INT64_MIN}};
    for (const Case& c : cases)
    {
        // The braces zero all other fields, so the cases differ only in the two halves.
        GcScoreData data{};
        data.m_ValueLow = c.low;
        data.m_ValueHigh = c.high;
        EXPECT_EQ(VororEngine::SocialPlatforms::GameCenter::ToScore(data)->get_value(), c.value) << c.low << " " << c.high;
    }
}

TEST_F(GameCenterTest, ProgressNotAboveTheCachedPercentFailsAndACompletedOneSurvivesARestart)
{
    SignIn();
    m_Platform->ReportProgress(Str("first"), 60, OnSuccess());
    Settle();
    // 50 is below the 60 just accepted, so the callback gets false. The saved state then still has
    // 60 and no trace of 50.
    m_Platform->ReportProgress(Str("first"), 50, OnSuccess());
    Settle();
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"true", "false"}));
    // The tabs on both sides make this match a whole field, not digits that happen to occur inside
    // an identifier or a time.
    EXPECT_NE(m_Saved.find("\t60\t"), std::string::npos) << m_Saved;
    EXPECT_EQ(m_Saved.find("\t50\t"), std::string::npos) << "nothing was written for 50";

    m_Platform->ReportProgress(Str("first"), 100, OnSuccess());
    Settle();
    // A copy, because the service started below saves into m_Saved too.
    const std::string stored = m_Saved;

    // A new start from the stored state.
    Use(GameServices::Mode::Available, stored);
    // The log still has the answers to the three reports, and SignIn accepts only an empty one.
    g_GameCenterHeard.clear();
    SignIn();
    m_Platform->LoadAchievements(OnArray());
    Settle();
    ASSERT_EQ(ScriptRuntime::GetArrayLength(g_LastArray), 1);
    auto* a = ScriptRuntime::ArrayAt<VororEngine::SocialPlatforms::Achievement*>(g_LastArray, 0);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(a->get_id()), "first");
    EXPECT_TRUE(a->get_completed());
    EXPECT_EQ(a->get_percentCompleted(), 100.0);
}

TEST_F(GameCenterTest, NoAchievementsGiveAnEmptyArrayAndTheEmptyResultLog)
{
    SignIn();
    // Set up after the sign-in, so that only what loading the achievements prints is counted.
    ConsoleCapture console;
    m_Platform->LoadAchievements(OnArray());
    GameCenterServices().WaitIdle();
    EXPECT_TRUE(g_GameCenterHeard.empty()) << "the answer waits for the main thread";
    DeliverPendingScriptCallback();
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"array 0"})) << "at the next frame";
    EXPECT_EQ(console.Count("No achievements returned"), 1u) << console.Get();
    EXPECT_EQ(GetPendingScriptCallbackCount(), 0);
}

TEST_F(GameCenterTest, ALeaderboardRangeGivesItsPositionsTheMaximumAndTheTitle)
{
    SignIn();
    // Three scores in falling order give "a", "b" and "c" the ranks 1, 2 and 3.
    GameCenterServices().AddScores({{"board", 30, kNow - 5, "", "a", 0}, {"board", 20, kNow - 5, "", "b", 0}, {"board", 10, kNow - 5, "", "c", 0}});
    auto* board = static_cast<Leaderboard*>(m_Platform->CreateLeaderboard());
    board->set_id(Str("board"));
    VororEngine::SocialPlatforms::Range range{};
    // Starts at position 2 and takes two entries: ranks 2 and 3, the scores of "b" and "c". The
    // maximum range still counts all three.
    range.Construct(2, 2);
    board->set_range(range);
    m_Platform->LoadScoresOfBoard(board, OnSuccess());
    GameCenterServices().WaitIdle();
    EXPECT_TRUE(m_Platform->GetLoading(board)) << "until the main thread's next frame fills the board";
    DeliverPendingScriptCallback();
    EXPECT_FALSE(m_Platform->GetLoading(board));
    ASSERT_EQ(ScriptRuntime::GetArrayLength(board->get_scores()), 2);
    EXPECT_EQ(ScriptRuntime::ArrayAt<Score*>(board->get_scores(), 0)->get_rank(), 2);
    EXPECT_EQ(ScriptRuntime::ArrayAt<Score*>(board->get_scores(), 1)->get_rank(), 3);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<Score*>(board->get_scores(), 1)->get_userID()), "c");
    EXPECT_EQ(board->get_maxRange(), 3u);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(board->get_title()), "High scores");
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"true"})) << "the loaded callback in the same frame";

    // A range that starts before the first position loads nothing.
    range.Construct(0, 2);
    board->set_range(range);
    m_Platform->LoadScoresOfBoard(board, OnSuccess());
    Settle();
    // The two scores from the first load are replaced by an empty array, while the maximum stays
    // at 3.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(board->get_scores()), 0);
    EXPECT_EQ(board->get_maxRange(), 3u);
}

// The main thread reads the platform's static state while the service
// answers on its worker: the answer changes it only at the next frame.
TEST_F(GameCenterTest, AnEmptyFriendsListClearsTheFriendsThenTriggersOnTheMainThread)
{
    SignIn();
    // Runs the static constructor now, so that whatever it sets is in place before the loop writes
    // s_friends.
    ScriptRuntime::RunClassConstructor(EngineApiClassOf("VororEngine.SocialPlatforms.GameCenter", "GameCenterPlatform"));
    // A write from the worker would show only with the right timing, so the same exchange is tried
    // twenty times.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        g_GameCenterHeard.clear();
        // Two entries, so that clearing shows as a change of length from 2 to 0.
        Platform::s_friends = ScriptRuntime::NewArray(EngineApiClassOf("VororEngine.SocialPlatforms.Impl", "UserProfile"), 2);
        m_Platform->LoadFriends(m_Platform->get_localUser(), OnSuccess());
        // Reads the static over and over while the worker may be answering. The loop ends once
        // both callbacks are queued, and the poll limit ends it if they never are; WaitIdle then
        // covers a slow worker.
        for (int poll = 0; poll < 100000 && GetPendingScriptCallbackCount() < 2; ++poll)
            ASSERT_EQ(ScriptRuntime::GetArrayLength(Platform::s_friends), 2) << "an answer changed the script side off the main thread";
        GameCenterServices().WaitIdle();
        EXPECT_EQ(ScriptRuntime::GetArrayLength(Platform::s_friends), 2) << "the answer waits for the main thread";
        EXPECT_TRUE(g_GameCenterHeard.empty());
        ASSERT_EQ(GetPendingScriptCallbackCount(), 2) << "ClearFriends (0), then the trigger";
        // One frame runs both: the friends are cleared first, so script code called by the trigger
        // already finds the empty list.
        DeliverPendingScriptCallback();
        EXPECT_EQ(ScriptRuntime::GetArrayLength(Platform::s_friends), 0);
        EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"true"}));
        EXPECT_EQ(m_Platform->get_localUser()->get_friends(), Platform::s_friends);
    }
}

TEST_F(GameCenterTest, TwoQueuedCallbacksReachScriptCodeInTwoFrames)
{
    SignIn();
    m_Platform->ReportScore(1, Str("board"), OnSuccess());
    m_Platform->ReportProgress(Str("first"), 10, OnSuccess());
    GameCenterServices().WaitIdle();
    ScriptRuntime::CollectGarbage(); // the queued callbacks are held while they wait
    ASSERT_EQ(GetPendingScriptCallbackCount(), 2);
    // One frame delivers one of the two callbacks. The third delivery below meets an empty queue
    // and must change nothing.
    DeliverPendingScriptCallback();
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"true"}));
    DeliverPendingScriptCallback();
    EXPECT_EQ(g_GameCenterHeard, (std::vector<std::string>{"true", "true"}));
    DeliverPendingScriptCallback();
    EXPECT_EQ(g_GameCenterHeard.size(), 2u);
}

TEST_F(GameCenterTest, UsersByIdAreTheLocalPlayerOnlyAndScreensAreNotAvailable)
{
    SignIn();
    // One unknown identifier and the player's own. The unknown one is left out of the result
    // rather than returned as an empty entry, so the array has length 1.
    ScriptRuntime::Array* ids = ScriptRuntime::NewArray(Corlib("String"), 2);
    ScriptRuntime::ArraySetRef(ids, 0, Str("someone"));
    ScriptRuntime::ArraySetRef(ids, 1, Str(GameCenterServices().LocalPlayer().playerID.c_str()));
    m_Platform->LoadUsers(ids, OnArray());
    Settle();
    ASSERT_EQ(g_GameCenterHeard, (std::vector<std::string>{"array 1"}));
    auto* user = ScriptRuntime::ArrayAt<VororEngine::SocialPlatforms::UserProfile*>(g_LastArray, 0);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(user->get_userName()), "tester");
    EXPECT_FALSE(user->get_isFriend());

    ConsoleCapture console;
    m_Platform->ShowAchievementsUI();
    m_Platform->ShowLeaderboardUI();
    // Each of the two calls prints the message once.
    EXPECT_EQ(console.Count("screen is not available"), 2u) << console.Get();
}

TEST_F(GameCenterTest, ADamagedStoreIsSetAsideAndTheServiceStartsEmpty)
{
    testsupport::TempFolder folder("game-center");
    testsupport::ScopedEnvironment environment("XDG_DATA_HOME", folder.root().string());
    // Makes the host look its folders up again. It has to follow the change of XDG_DATA_HOME and
    // precede the path below, which would otherwise not point into the temporary folder.
    HostResetFolders();
    const std::string path = HostGameServicesFilePath();
    // Opening a file for writing does not create its folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before the service reads it. The score record has words where its fields should be.
    std::ofstream(path) << "voror-game-services 1\nscore\tnot a number\n";
    // Drops the fixture's service. The next GameCenterServices call starts one from the file
    // instead.
    GameCenterResetServices(nullptr);
    {
        // The capture has to exist before the first GameCenterServices call in this block, as that
        // is when the file is read and the damage reported.
        ConsoleCapture console;
        EXPECT_TRUE(GameCenterServices().Available());
        EXPECT_NE(console.Get().find("damaged"), std::string::npos) << console.Get();
    }
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
    EXPECT_EQ(GameCenterServices().Serialize().find("score"), std::string::npos);
    // A sign-in keeps the new state in the file.
    GameCenterServices().SignIn("tester", "the tests' passphrase", [](gameservices::Error) {});
    // The sign-in is answered on the worker, so the file can be looked for only once the worker is
    // idle.
    GameCenterServices().WaitIdle();
    EXPECT_TRUE(std::filesystem::exists(path));
    // Order matters here: the service goes while its folder still exists, then the variable is put
    // back, and only then are the folders looked up again. Left to its destructor, the variable
    // would be restored after that lookup.
    GameCenterResetServices(nullptr);
    environment.Restore();
    HostResetFolders();
}
