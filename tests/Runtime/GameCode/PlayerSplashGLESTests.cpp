// The player loop's drawing step on the software rasteriser: a development
// build shows the built-in marker in the top-right corner of the screen.

#include <gtest/gtest.h>

#include "Runtime/GameCode/Player.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GameCode/PlayerSplash.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/RenderTargets/Splash.h"
#include "Runtime/RenderTargets/SplashDrawing/SplashDrawing.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"

// The splash's sprites are in this program (the player links them through its module list).
[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gSpriteClasses };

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
        // The built-in shaders outside the resource table stay loaded after
        // that; the next test's lookups by name must not find these.
        dynamic_array<Object*> shaders;
        Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
        for (Object* shader : shaders)
            Object::DestroySingle(shader);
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

// The engine's logo over a white background: its edges blend the logo's own
// colours with the background, never with the black of its transparent
// texels nor with its opposite edge. The logo's top four rows hold only its top face's colour (0.85,
// 0.87, 0.9) and transparent texels, so no pixel there is darker than that.
TEST_F(PlayerSplashTest, TheEngineLogoHasNoDarkFringe)
{
    const Sprite* logo = dynamic_object_cast<Sprite>(GetBuiltinResourceManager().GetResource(TypeOf<Sprite>(), "VororSplash-cube.png"));
    ASSERT_NE(logo, nullptr);
    SplashSettings settings;
    settings.enabled = true;
    settings.animationMode = 0; // no zoom: the logo at 0.8 of the screen
    settings.overlayOpacity = 0.0f;
    settings.backgroundColor = ColorRGBAf(1, 1, 1, 1);
    settings.engineLogo = logo;
    Splash splash;
    splash.Configure(settings);
    splash.Begin(0.0);
    SplashRenderer renderer;
    ASSERT_TRUE(renderer.Draw(splash, 1.0, kSize, kSize, true));
    device->EndFrame();
    const std::vector<uint8_t> frame = ReadMain();
    // 16 texels over 0.8 of 64 pixels from 6.4: 3.2 pixels a texel; row 3's
    // centre lies 11.2 pixels below the logo's top.
    const uint8_t top[3] = { 216, 221, 229 };
    int logoPixels = 0;
    for (int y = 0; y <= 17; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* p = At(frame, x, y);
            logoPixels += p[0] < 250;
            for (int c = 0; c < 3; ++c)
                ASSERT_GE(p[c], top[c] - 2) << x << "," << y << " channel " << c;
        }
    EXPECT_GT(logoPixels, 100) << "the logo's top face shows";
}
