// The splash drawn into a render texture on the software rasteriser.

#include <gtest/gtest.h>

#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/Splash.h"
#include "Runtime/RenderTargets/SplashDrawing/SplashDrawing.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"

[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gRendererClasses, &gSpriteClasses };

namespace
{
constexpr int64_t kUIDefaultLocalID = 20004;

void RegisterClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
}

class SplashDrawingTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        if (!StartEngine(&RegisterClasses))
            return;
        ASSERT_NE(KeepBuiltinShader(kUIDefaultLocalID), nullptr);
        target = Keep(MakeObject<RenderTexture>());
        target->SetWidth(8);
        target->SetHeight(8);
        ASSERT_TRUE(target->Create());
    }
    void TearDown() override
    {
        renderer.reset();
        EngineGLESTest::TearDown();
    }
    std::vector<uint8_t> DrawAt(Splash& splash, double now)
    {
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        const float black[4] = { 0, 0, 0, 1 };
        device->Clear(7, black, 1.0f, 0);
        EXPECT_TRUE(renderer->Draw(splash, now, 8, 8, false));
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(target->GetTextureID())));
        return ReadTexture(name, 8, 8);
    }
    // A sprite over a whole width × height texture of one colour.
    const Sprite* MakeSprite(int width, int height, const ColorRGBAf& color)
    {
        Texture2D* texture = Keep(Texture2D::CreateFromScript(width, height, 4, false, true, nullptr));
        const std::vector<ColorRGBAf> texels(size_t(width) * height, color);
        texture->SetPixels(0, 0, width, height, width * height, texels.data(), 0, 0);
        texture->Apply(false, false);
        Sprite* s = Keep(static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault)));
        s->Create(*texture, Rectf(0, 0, float(width), float(height)), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0),
            false, 100, -1);
        return s;
    }
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) { return &pixels[(size_t(y) * 8 + size_t(x)) * 4]; }
    std::unique_ptr<SplashRenderer> renderer = std::make_unique<SplashRenderer>();
    RenderTexture* target = nullptr;
};

// A begun splash of a plain red background, nothing else.
Splash RedSplashBegun()
{
    SplashSettings settings;
    settings.enabled = true;
    settings.showEngineLogo = false;
    settings.overlayOpacity = 0.0f;
    settings.backgroundColor = ColorRGBAf(1, 0, 0, 1);
    Splash splash;
    splash.Configure(settings);
    splash.Begin(0.0);
    return splash;
}
} // namespace

TEST_F(SplashDrawingTest, BackgroundShowsThenFadesOut)
{
    Splash splash = RedSplashBegun();
    const std::vector<uint8_t> shown = DrawAt(splash, 0.5);
    EXPECT_EQ(shown[0], 255);
    EXPECT_EQ(shown[size_t(63) * 4], 255); // the whole screen
    splash.BeginFadeOut(1.0);
    const std::vector<uint8_t> half = DrawAt(splash, 1.125); // smoothstep(0.25) = 0.156
    EXPECT_NEAR(half[0], 255 * (1 - 0.15625), 3);
    const std::vector<uint8_t> gone = DrawAt(splash, 1.49);
    EXPECT_LE(gone[0], 1);
}

TEST_F(SplashDrawingTest, LogoAboveTheEngineBand)
{
    SplashSettings settings;
    settings.enabled = true;
    settings.overlayOpacity = 0.0f;
    settings.logos = { { MakeSprite(2, 2, ColorRGBAf(0, 1, 0, 1)), 2.0f } };
    settings.engineLogo = MakeSprite(20, 2, ColorRGBAf(0, 0, 1, 1)); // wide enough to cover a row of the 0.8-pixel band
    Splash splash;
    splash.Configure(settings);
    splash.Begin(0.0);
    ASSERT_TRUE(splash.ShowsEngineBand());
    const std::vector<uint8_t> mid = DrawAt(splash, 1.0);
    EXPECT_EQ(Pixel(mid, 4, 5)[1], 255); // the logo, centred in the upper three quarters
    EXPECT_EQ(Pixel(mid, 4, 5)[2], 0);
    EXPECT_EQ(Pixel(mid, 4, 1)[2], 255); // the band
    EXPECT_EQ(Pixel(mid, 0, 7)[1], 0); // the corner keeps the background
    const std::vector<uint8_t> start = DrawAt(splash, 0.0);
    EXPECT_EQ(Pixel(start, 4, 5)[1], 0); // fully faded in at the phase's start: not drawn
}

TEST_F(SplashDrawingTest, BackgroundPictureCoversTheScreen)
{
    SplashSettings settings;
    settings.enabled = true;
    settings.showEngineLogo = false;
    settings.backgroundColor = ColorRGBAf(1, 0, 0, 1);
    settings.backgroundLandscape = SplashPictureOf(MakeSprite(4, 2, ColorRGBAf(0, 1, 1, 1)));
    Splash splash;
    splash.Configure(settings);
    splash.Begin(0.0);
    const std::vector<uint8_t> shown = DrawAt(splash, 0.5);
    for (const auto& [x, y] : { std::pair{ 0, 0 }, std::pair{ 7, 7 }, std::pair{ 0, 7 } })
    {
        EXPECT_EQ(Pixel(shown, x, y)[0], 0) << x << "," << y; // the picture, untinted, not the colour
        EXPECT_EQ(Pixel(shown, x, y)[1], 255) << x << "," << y;
        EXPECT_EQ(Pixel(shown, x, y)[2], 255) << x << "," << y;
    }
}

// A development build's marker sits in the top-right corner at its own size,
// over whatever the splash draws: nothing once it is finished (here
// disabled), its background while it shows (which clears the screen, so the
// marker comes after it).
TEST_F(SplashDrawingTest, DevelopmentMarkerInTheTopRightCornerOverTheSplash)
{
    SplashSettings disabled;
    disabled.enabled = false;
    disabled.backgroundColor = ColorRGBAf(0, 1, 0, 1);
    const struct
    {
        const char* what;
        bool showing;
        ColorRGBAf marker;
        int inside[2], outside[2]; // red and green
    } cases[] = {
        { "finished splash", false, ColorRGBAf(1, 0, 0, 1), { 255, 0 }, { 0, 0 } },
        { "showing splash", true, ColorRGBAf(0, 1, 0, 1), { 0, 255 }, { 255, 0 } },
    };
    for (const auto& c : cases)
    {
        Splash splash = c.showing ? RedSplashBegun() : Splash();
        if (!c.showing)
            splash.Configure(disabled);
        const Texture* marker = MakeSprite(2, 2, c.marker)->GetTexture();
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        const float black[4] = { 0, 0, 0, 1 };
        device->Clear(7, black, 1.0f, 0);
        ASSERT_TRUE(renderer->DrawOverlays(splash, 0.5, 8, 8, marker)) << c.what;
        const std::vector<uint8_t> pixels = ReadTexture(GLuint(uintptr_t(device->GetNativeTexturePointer(target->GetTextureID()))), 8, 8);
        // x 5..6, rows 3..4 from the bottom (three from the top).
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const int* expected = x >= 5 && x <= 6 && y >= 3 && y <= 4 ? c.inside : c.outside;
                EXPECT_EQ(Pixel(pixels, x, y)[0], expected[0]) << c.what << " " << x << "," << y;
                EXPECT_EQ(Pixel(pixels, x, y)[1], expected[1]) << c.what << " " << x << "," << y;
            }
        if (!c.showing)
        {
            EXPECT_FALSE(renderer->DrawOverlays(splash, 0.5, 8, 8, nullptr));
        }
    }
}

// The overlays clear to the background while the logos show; the fade-out
// draws over what the frame already holds (the first scene's picture), and a
// paused splash holds its fade where the clock stopped.
TEST_F(SplashDrawingTest, TheFadeOutShowsTheFrameBelowAndHoldsWhilePaused)
{
    Splash splash = RedSplashBegun();
    auto overlaysAt = [&](double now) {
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        const float green[4] = { 0, 1, 0, 1 };
        device->Clear(7, green, 1.0f, 0);
        EXPECT_TRUE(renderer->DrawOverlays(splash, now, 8, 8, nullptr));
        const std::vector<uint8_t> pixels = ReadTexture(GLuint(uintptr_t(device->GetNativeTexturePointer(target->GetTextureID()))), 8, 8);
        return std::vector<int>(pixels.begin(), pixels.begin() + 3);
    };
    EXPECT_EQ(overlaysAt(0.5), (std::vector<int>{ 255, 0, 0 }));
    splash.BeginFadeOut(1.0);
    const std::vector<int> half = overlaysAt(1.125); // smoothstep(0.25) = 0.156 of the way
    EXPECT_NEAR(half[0], 255 * (1 - 0.15625), 3);
    EXPECT_NEAR(half[1], 255 * 0.15625, 3) << "the frame below shows through";
    splash.SetPaused(true, 1.125);
    EXPECT_EQ(overlaysAt(1.4), half) << "paused: the fade holds";
    splash.SetPaused(false, 5.0);
    EXPECT_EQ(overlaysAt(5.0), half) << "resumed where it stopped";
}
