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
#include "tests/tools/voror-player/InProcessPlayer.h"

namespace render_displays
{
namespace
{
// The main display's camera clears to green; the second display's, drawn
// after it, to red.
const std::string kData = InProcessPlayerData("  m_ShowVororSplashScreen 0\n",
    InProcessCamera(1, "Main Camera", "0 1 0 1", "  m_Depth 0\n  m_TargetDisplay 0\n") +
        InProcessCamera(4, "Second Camera", "1 0 0 1", "  m_Depth 1\n  m_TargetDisplay 1\n"));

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

class PlayerDisplaysTest : public InProcessPlayerTest
{
protected:
    void TearDown() override
    {
        GetGUIDispatcher().Unregister(&listener);
        SetCameraRenderedHook(nullptr);
        InProcessPlayerTest::TearDown();
    }

    RepaintListener listener;
};
} // namespace

TEST_F(PlayerDisplaysTest, OnlyTheMainDisplayIsDrawnWhateverScreensTheHostKnows)
{
    ManualClock clock;
    ASSERT_TRUE(StartPlayer(kData));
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
