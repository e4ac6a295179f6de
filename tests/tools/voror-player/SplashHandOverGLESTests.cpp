// The player's start-up through the host with the splash enabled, on the
// software rasteriser: the first scene loads behind the splash, comes in once
// the logos are over, the fade-out runs over its first frames, and input
// passes only when the splash has ended.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Classes/Voror/TouchInput.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "tests/tools/voror-player/InProcessPlayer.h"

namespace
{
// The splash's background is blue; the first scene's camera clears to green.
const std::string kData = InProcessPlayerData(R"(  m_ShowVororSplashScreen 1
  m_ShowVororSplashLogo 1
  m_SplashScreenOverlayOpacity 0
  m_SplashScreenBackgroundColor 0 0 1 1
)",
    R"(object 1 GameObject
  m_IsActive true
  m_Component @2
  m_Component @3
object 2 Transform
object 3 Camera
  m_ClearFlags 2
  m_BackGroundColor 0 1 0 1
)");

// Holds the loading thread until the test opens it: the first scene, queued
// behind it, takes as long as the test likes.
class Gate : public PreloadManagerOperation
{
public:
    void Open() { m_Open.store(true); }

protected:
    void RunOnLoadingThread() override
    {
        while (!m_Open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<bool> m_Open{ false };
};

class SplashHandOverTest : public InProcessPlayerTest
{
protected:
    void TearDown() override
    {
        // A failed check leaves neither the loading thread held nor the player up.
        gate->Open();
        InProcessPlayerTest::TearDown();
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

struct Frame
{
    std::array<int, 3> corner;
    bool inputPassed;
    bool sceneIn;
};
} // namespace

TEST_F(SplashHandOverTest, TheFirstSceneComesInBehindTheSplashsFadeOut)
{
    ManualClock clock;
    ASSERT_TRUE(StartPlayer(kData));
    GetPreloadManager().AddToQueue(gate);
    EngineLoadFirstScene();
    std::shared_ptr<PreloadManagerOperation> firstScene = GetFirstScenePreloadOperation();
    ASSERT_NE(firstScene, nullptr);
    EXPECT_FALSE(firstScene->GetAllowSceneActivation()) << "held until the splash lets it in";

    auto run = [&](int frames) {
        std::vector<Frame> out;
        for (int i = 0; i < frames; ++i)
        {
            clock.Advance(0.1);
            const uint32_t inputFrame = GetInputFrame();
            EnginePlayerLoop();
            EngineProcessInput();
            const VororScene* active = GetSceneManager().GetActiveScene();
            out.push_back({ Corner(), GetInputFrame() != inputFrame, active != nullptr && active->GetRootCount() > 0 });
        }
        return out;
    };

    // Three seconds with the scene still loading: the engine logo's two, then
    // the fade held at its start while the scene comes in.
    for (const Frame& f : run(30))
    {
        EXPECT_EQ(f.corner, (std::array<int, 3>{ 0, 0, 255 })) << "the splash keeps drawing, opaque";
        EXPECT_FALSE(f.inputPassed);
        EXPECT_FALSE(f.sceneIn);
    }
    EXPECT_TRUE(firstScene->GetAllowSceneActivation()) << "the logos are over: the scene may come in";
    EXPECT_FALSE(firstScene->IsDone());

    gate->Open();
    std::vector<Frame> loading;
    for (int i = 0; i < 500 && (loading.empty() || !loading.back().sceneIn); ++i)
    {
        loading.push_back(run(1)[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(loading.back().sceneIn);
    EXPECT_TRUE(firstScene->IsDone());
    // The splash's clock stood still: its fade has not begun to show.
    for (const Frame& f : loading)
    {
        EXPECT_EQ(f.corner, (std::array<int, 3>{ 0, 0, 255 }));
        EXPECT_FALSE(f.inputPassed);
    }

    // The fade's half second runs over the scene's first frames: blue gives way to green.
    const std::vector<Frame> fade = run(8);
    int lastGreen = -1;
    for (size_t i = 0; i < fade.size(); ++i)
    {
        const Frame& f = fade[i];
        EXPECT_TRUE(f.sceneIn);
        EXPECT_GE(f.corner[1], lastGreen) << "frame " << i;
        lastGreen = f.corner[1];
        EXPECT_EQ(f.inputPassed, f.corner == (std::array<int, 3>{ 0, 255, 0 })) << "input passes once the splash has ended, frame " << i;
    }
    EXPECT_GT(fade[1].corner[2], 0) << "the fade still shows the splash over the scene";
    EXPECT_GT(fade[1].corner[1], 0) << "and the scene under it";
    EXPECT_EQ(fade.back().corner, (std::array<int, 3>{ 0, 255, 0 }));
    EXPECT_TRUE(fade.back().inputPassed);
}
