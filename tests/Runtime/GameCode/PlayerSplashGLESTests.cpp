// The player loop's drawing step on the software rasteriser: a development
// build shows the built-in marker in the top-right corner of the screen.

#include <gtest/gtest.h>

#include "Runtime/GameCode/Player.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GameCode/PlayerSplash.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"

namespace
{
// The marker picture of the built-in resources is 19 x 9 pixels.
constexpr int kMarkerWidth = 19, kMarkerHeight = 9;

// The player's classes, every module's among them.
void LinkPlayerClasses()
{
    (void)&RegisterPlayerClasses;
}

class PlayerSplashTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        if (!StartEngine(&LinkPlayerClasses))
            return;
        GameManagerTable::InitializeClasses();
        CreatePersistentManager().AddPathRedirect("library/voror default resources", VR_BINARY_DIR "/data/voror default resources");
        InitializeBuiltinResources();
        Shader::LoadBuiltinShaders();
        SetScreenManager(&screen);
        build = Keep(static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault)));
        build->Reset();
        SetManagerInTable(kBuildSettingsIndex, build);
    }
    void TearDown() override
    {
        CleanupSplashScreen();
        SetManagerInTable(kBuildSettingsIndex, nullptr);
        SetScreenManager(nullptr);
        GetBuiltinResourceManager().DestroyAllResources();
        EngineGLESTest::TearDown();
        DestroyPersistentManager();
    }
    // The frame's pixel at (x, y) from the top-left.
    static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return &pixels[(size_t(kSize - 1 - y) * kSize + size_t(x)) * 4];
    }
    SquareScreen screen{ kSize };
    BuildSettings* build = nullptr;
};
} // namespace

TEST_F(PlayerSplashTest, ADevelopmentBuildShowsTheMarkerTopRight)
{
    for (const bool development : { true, false })
    {
        build->isDebugBuild = development;
        CleanupSplashScreen();
        const float red[4] = { 1, 0, 0, 1 };
        device->Clear(7, red, 1.0f, 0);
        PlayerRender();
        device->EndFrame();
        const std::vector<uint8_t> frame = ReadMain();
        // The marker's first letter's top-left pixel is white, the plate around it dark and see-through.
        const int left = kSize - kMarkerWidth - 1, top = 3;
        const uint8_t* letter = At(frame, left + 1, top + 1);
        const uint8_t* plate = At(frame, left, top);
        const uint8_t* outside = At(frame, left - 2, top + 4);
        if (development)
        {
            EXPECT_GE(letter[0], 250);
            EXPECT_GE(letter[1], 250);
            EXPECT_GE(letter[2], 250);
            EXPECT_GT(plate[0], 60) << "the plate lets the frame through";
            EXPECT_LT(plate[0], 160) << "the plate darkens it";
            EXPECT_LT(plate[1], 40);
            // The marker's rows end at the top + its height.
            EXPECT_EQ(At(frame, left + 1, top + kMarkerHeight)[1], 0);
        }
        else
            EXPECT_EQ(letter[1], 0) << "no marker in a release build";
        EXPECT_EQ(outside[0], 255);
        EXPECT_EQ(outside[1], 0);
    }
}
