// The player's render step draws every display the host knows that it shows,
// and the host shows only its main display. A scene with a camera on each of
// two displays runs through the host on the software rasteriser: with the
// main screen alone, with a second screen connected as the host connects one,
// and with it disconnected again.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "tests/support/Files.h"
#include "tests/tools/voror-player/InProcessPlayer.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace render_displays
{
namespace
{
// The main display's camera clears to green; the second display's, drawn
// after it, to red.
const char* const kData = R"(file globalgamemanagers
object 1 PlayerSettings
  m_ShowVororSplashScreen 0
object 2 InputManager
object 3 TagManager
object 7 GraphicsSettings
object 8 TimeManager
object 9 DelayedCallManager
object 11 BuildSettings
  scenes Assets/Scenes/Main.voror
  m_Version 5.6.3p4
object 12 QualitySettings
object 20 RuntimeInitializeOnLoadManager

file globalgamemanagers.assets
object 1 PreloadData

file level0
object 1 GameObject
  m_Name Main Camera
  m_IsActive true
  m_Component @2
  m_Component @3
object 2 Transform
object 3 Camera
  m_Enabled true
  m_ClearFlags 2
  m_BackGroundColor 0 1 0 1
  m_Depth 0
  m_TargetDisplay 0
object 4 GameObject
  m_Name Second Camera
  m_IsActive true
  m_Component @5
  m_Component @6
object 5 Transform
object 6 Camera
  m_Enabled true
  m_ClearFlags 2
  m_BackGroundColor 1 0 0 1
  m_Depth 1
  m_TargetDisplay 1

file sharedassets0.assets
)";

// What one frame drew, by display.
struct Drawn
{
    std::vector<std::string> cameras;
    std::vector<int> overlays;
    std::vector<int> guiRepaints;
};

Drawn& ThisFrame()
{
    static Drawn drawn;
    return drawn;
}

void CameraRendered(Camera& camera)
{
    ThisFrame().cameras.push_back(camera.GetGameObject().GetName());
}

// The canvases' own overlay hook, heard on its way.
PlayerDisplayHook s_CanvasOverlays = nullptr;
void OverlaysDrawn(int display)
{
    ThisFrame().overlays.push_back(display);
    s_CanvasOverlays(display);
}

// A GUI behaviour of every display: hears each repaint.
class RepaintListener : public IGUIBehaviour
{
public:
    int DisplayMask() const override { return 0xff; }
    bool UsesLayout() const override { return false; }
    bool DoGUI(GUIDisplayState& state, bool) override
    {
        if (state.Event().type == kGUIRepaint)
            ThisFrame().guiRepaints.push_back(state.Event().displayIndex);
        return false;
    }
};

class PlayerDisplaysTest : public GLESDeviceTest
{
protected:
    void TearDown() override
    {
        GetGUIDispatcher().Unregister(&listener);
        SetCameraRenderedHook(nullptr);
        player.reset();
        SetScreenManager(nullptr);
        EngineResetHostInterface();
        GLESDeviceTest::TearDown();
    }

    std::array<int, 3> Corner()
    {
        const std::vector<uint8_t> pixels = ReadMain();
        const uint8_t* p = &pixels[(size_t(4) * kSize + 4) * 4];
        return { p[0], p[1], p[2] };
    }

    SquareScreen screen{ kSize };
    RepaintListener listener;
    std::unique_ptr<InProcessPlayer> player = std::make_unique<InProcessPlayer>();
};
} // namespace

TEST_F(PlayerDisplaysTest, OnlyTheMainDisplayIsDrawnWhateverScreensTheHostKnows)
{
    testsupport::TempFolder folder("player-displays");
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(kData, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;

    ManualClock clock;
    SetScreenManager(&screen);
    ASSERT_TRUE(player->Start(folder.root().string(), device.get()));
    EngineLoadFirstScene();
    SetCameraRenderedHook(&CameraRendered);
    s_CanvasOverlays = GetPlayerLoopCallbacks().overlayDisplay;
    ASSERT_NE(s_CanvasOverlays, nullptr) << "the canvases draw their overlays";
    GetPlayerLoopCallbacks().overlayDisplay = &OverlaysDrawn;
    GetGUIDispatcher().Register(&listener);

    HostScreen second;
    second.pixelSize = [](int* w, int* h) { *w = 32, *h = 24; };
    enum Change { kNone, kConnect, kDisconnect };
    const struct
    {
        const char* screens;
        Change change;
        int displays;
    } rows[] = {
        { "the main screen", kNone, 1 },
        { "a second screen connected", kConnect, 2 },
        { "the second screen disconnected", kDisconnect, 1 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.screens);
        if (row.change == kConnect)
            DisplayManager::Instance().screenDidConnect(&second);
        else if (row.change == kDisconnect)
            DisplayManager::Instance().screenDidDisconnect(&second);
        EXPECT_EQ(HostDisplayCount(), row.displays);
        for (int frame = 0; frame < 2; ++frame)
        {
            ThisFrame() = Drawn();
            clock.Advance(0.1);
            EnginePlayerLoop();
            EXPECT_EQ(ThisFrame().cameras, std::vector<std::string>{ "Main Camera" }) << "frame " << frame;
            EXPECT_EQ(ThisFrame().overlays, std::vector<int>{ 0 }) << "frame " << frame;
            EXPECT_EQ(ThisFrame().guiRepaints, std::vector<int>{ 0 }) << "frame " << frame;
            EXPECT_EQ(Corner(), (std::array<int, 3>{ 0, 255, 0 })) << "the main display's picture, frame " << frame;
        }
    }
}
} // namespace render_displays
