// The player's quit with scene loads under way, through the host in this
// process on the software rasteriser. A single load held at its activation
// has been taken by the loading thread; an additive load queued behind it,
// which a coroutine waits on, never was (the collection the single load
// queued holds the thread back until the held load completes). At the quit
// the held load is finished and its objects go with the rest; the queued one
// is let go: its waiter's cleanup runs once and its callback never, and no
// scene is left loading. The quit reads as the scripts' own quit request
// does, and the screen, which had the pointer on it, lets the cursor lock go.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Voror/TouchInput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Export/InputServices.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "tests/support/Eventually.h"
#include "tests/support/ManualClock.h"
#include "tests/tools/voror-player/InProcessPlayer.h"

namespace player_quit
{
namespace
{
const std::string kData = InProcessPlayerData("  m_ShowVororSplashScreen 0\n", InProcessCamera(1, "Main Camera", "0 0 1 1"));

// What the coroutine waiting on the queued load heard.
struct Waiter
{
    int resumed = 0;
    int cleanups = 0;
};
Waiter s_Waiter;

std::shared_ptr<LoadSceneOperation> s_Held, s_Queued;

// The scene manager and the loads when the quit was told (right after the
// player's quit steps), and the held scene's roots once the clean-up had
// destroyed what it destroys.
struct AtQuit
{
    bool told = false;
    bool heldDone = false;
    int loadingScenes = -1;
    int cleanups = -1;
    std::vector<int32_t> heldRoots;
    int rootsLeft = -1;
    // The host's two quit requests (quit, stop the frames), and the screen's
    // pointer and focus, which the cursor lock follows.
    bool quitRequested = false;
    bool framesStopRequested = false;
    bool pointerOnScreen = true;
    bool cursorLockAllowed = true;
};
AtQuit s_AtQuit;

void QuitTold()
{
    s_AtQuit.told = true;
    s_AtQuit.heldDone = s_Held->IsDone();
    RuntimeSceneManager& scenes = GetSceneManager();
    s_AtQuit.loadingScenes = 0;
    for (size_t i = 0; i < scenes.GetSceneCount(); ++i)
        s_AtQuit.loadingScenes += scenes.GetSceneAt(i).GetLoadingState() == VororScene::kLoading ? 1 : 0;
    s_AtQuit.cleanups = s_Waiter.cleanups;
    if (s_AtQuit.heldDone)
        s_AtQuit.heldRoots = s_Held->GetScene().GetRoots();
    const EngineServices& services = EngineGetServices();
    s_AtQuit.quitRequested = services.quitRequested(0);
    s_AtQuit.framesStopRequested = services.quitRequested(1);
    s_AtQuit.pointerOnScreen = GetScreenManagerPtr()->GetPointerFlag();
    s_AtQuit.cursorLockAllowed = GetScreenManagerPtr()->GetFocusFlag();
}

void RemainingObjectsGo()
{
    s_AtQuit.rootsLeft = 0;
    for (int32_t id : s_AtQuit.heldRoots)
        s_AtQuit.rootsLeft += Object::IDToPointer(id) != nullptr ? 1 : 0;
}

class PlayerQuitTest : public InProcessPlayerTest
{
protected:
    void SetUp() override
    {
        InProcessPlayerTest::SetUp();
        GlobalCallbacks::Get()[kPlayerQuitList].Register(&QuitTold);
        GlobalCallbacks::Get()[kWillDeleteRemainingObjectsList].Register(&RemainingObjectsGo);
    }
    void TearDown() override
    {
        InProcessPlayerTest::TearDown();
        GlobalCallbacks::Get()[kPlayerQuitList].Unregister(&QuitTold);
        GlobalCallbacks::Get()[kWillDeleteRemainingObjectsList].Unregister(&RemainingObjectsGo);
        ASSERT_TRUE(s_AtQuit.told);
        EXPECT_TRUE(s_AtQuit.heldDone) << "the load the thread took was finished";
        EXPECT_FALSE(s_AtQuit.heldRoots.empty());
        EXPECT_EQ(s_AtQuit.rootsLeft, 0) << "the finished scene's objects were destroyed";
        EXPECT_EQ(s_AtQuit.loadingScenes, 0) << "no scene is left loading";
        EXPECT_EQ(s_AtQuit.cleanups, 1) << "the waiter was let go by the quit";
        EXPECT_EQ(s_Waiter.cleanups, 1) << "once";
        EXPECT_EQ(s_Waiter.resumed, 0) << "the load never completed";
        EXPECT_FALSE(s_Queued->IsDone());
        const struct
        {
            const char* what;
            bool atQuit, expected;
        } kAtQuit[] = {
            { "the host's quit request", s_AtQuit.quitRequested, true },
            { "the host's request to stop the frames", s_AtQuit.framesStopRequested, true },
            { "the pointer on the screen", s_AtQuit.pointerOnScreen, false },
            { "the cursor lock allowed", s_AtQuit.cursorLockAllowed, false },
        };
        for (const auto& row : kAtQuit)
            EXPECT_EQ(row.atQuit, row.expected) << row.what;
        s_Held.reset();
        s_Queued.reset();
    }

    ManualClock clock;

    void Frame()
    {
        clock.Advance(0.1);
        EnginePlayerLoop();
    }
};
} // namespace

TEST_F(PlayerQuitTest, AQuitFinishesTheLoadsTheThreadTookAndLetsGoOfTheOthers)
{
    ASSERT_TRUE(StartPlayer(kData));
    // The input the player program feeds, and the pointer resting on the screen.
    InstallInputServices(EngineGetServices());
    HostMousePointer(4.0f, 4.0f);
    EngineLoadFirstScene();
    Frame();
    ASSERT_TRUE(GetScreenManagerPtr()->GetPointerFlag());
    ASSERT_TRUE(GetScreenManagerPtr()->GetFocusFlag());
    ASSERT_FALSE(EngineGetServices().quitRequested(0));
    s_Held = GetSceneManager().LoadSceneAsync(0, kLoadSceneSingle);
    ASSERT_NE(s_Held, nullptr);
    s_Held->SetAllowSceneActivation(false);
    s_Queued = GetSceneManager().LoadSceneAsync(0, kLoadSceneAdditive);
    ASSERT_NE(s_Queued, nullptr);
    // As a coroutine that yields the load waits on it, owned by the camera's object.
    Object* owner = GetSceneManager().GetActiveScene() != nullptr ? Object::IDToPointer(GetSceneManager().GetActiveScene()->GetRoots().at(0)) : nullptr;
    ASSERT_NE(owner, nullptr);
    s_Queued->SetCompletionCallback(
        [](Object*, void* waiter) {
            ++static_cast<Waiter*>(waiter)->resumed;
            return 1;
        },
        owner, &s_Waiter, [](void* waiter) { ++static_cast<Waiter*>(waiter)->cleanups; });
    ASSERT_TRUE(testsupport::Eventually([&] {
        Frame();
        return s_Held->GetState() == PreloadManagerOperation::kStateLoaded;
    }));
    Frame();
    EXPECT_FALSE(s_Held->IsDone()) << "held";
    EXPECT_EQ(s_Queued->GetState(), PreloadManagerOperation::kStateQueued);
    EXPECT_EQ(s_Waiter.cleanups, 0);
    // The host quits the player in the tear-down.
}
} // namespace player_quit
