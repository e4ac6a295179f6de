/*
 * Tests the splash's timing, settings and geometry without drawing anything. A Splash is given its
 * settings by Configure and its start time by Begin, after which the times passed to Advance and
 * IsFinished move it through the logos and the fade-out. No real clock is involved, so times are
 * exact and have to rise within a test. The fixture's sprites lie on textures of 256 × 128, which
 * makes the expected texture coordinates plain fractions.
 */
#include <gtest/gtest.h>

#include "Runtime/RenderTargets/Splash.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Sprites/Sprite.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

// Keeps the references to the renderer and sprite classes in the program, so that Object::Produce
// can make a Sprite.
[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gRendererClasses, &gSpriteClasses };

namespace
{
    class SplashTest : public TextureTest
    {
    protected:
        const Sprite* MakeSprite(float width, float height)
        {
            // The texture is larger than the sprite's rectangle, so coordinates relative to the
            // sprite and to the texture cannot be mixed up unnoticed.
            Texture2D* texture = Make(256, 128, 4);
            Sprite* s = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            made.push_back(s);
            s->Create(*texture, Rectf(0, 0, width, height), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 100,
                -1);
            return s;
        }

        // The logo index shown at each whole second until the splash ends.
        std::vector<int> Timeline(Splash& splash, double until)
        {
            std::vector<int> shown;
            // IsFinished also moves the splash on to t, and it runs before the state is read; no
            // other call here passes the time. Steps of 0.25 are exact in binary, so the test for
            // whole seconds below is reliable.
            for (double t = 0; t < until && !splash.IsFinished(t); t += 0.25)
                if (t == double(int(t)))
                    shown.push_back(splash.GetState() == Splash::kShowingLogos ? splash.GetLogoIndex() : -1);
            return shown;
        }
    };
}

TEST_F(SplashTest, ShortLogosLastTwoSecondsThenTheScreenFades)
{
    SplashSettings settings;
    settings.enabled = true;
    settings.showEngineLogo = false;
    settings.logos = { { MakeSprite(64, 32), 1.0f }, { MakeSprite(32, 32), 3.0f } };
    Splash splash;
    splash.Configure(settings);
    EXPECT_FALSE(splash.IsFinished(0)); // enabled and not started
    splash.Begin(0);
    // The first logo's 1 s is raised to the minimum of 2, and 2 + 3 makes 5.
    EXPECT_EQ(splash.GetTotalLogoTime(), 5.0f);
    // The first sprite is 64 × 32, an aspect of 2, and covers 64 of the texture's 256 texels
    // across, which is 0.25.
    EXPECT_EQ(splash.GetCurrentAspect(), 2.0f);
    ASSERT_NE(splash.GetCurrentTexture(), nullptr);
    EXPECT_EQ(splash.GetCurrentUV().width, 0.25f);
    // Logo 0 for 2 s, logo 1 for 3 s, then the half-second fade.
    EXPECT_EQ(Timeline(splash, 10), (std::vector<int>{ 0, 0, 1, 1, 1, -1 }));
    // The fade runs from 5.0 to 5.5, so the timeline has a sample at 5 but none at 6.
    EXPECT_TRUE(splash.IsFinished(6.0));
}

TEST_F(SplashTest, PausingDoesNotShortenALogo)
{
    SplashSettings settings;
    settings.enabled = true;
    settings.showEngineLogo = false;
    settings.logos = { { MakeSprite(32, 32), 2.0f }, { MakeSprite(32, 32), 2.0f } };
    Splash splash;
    splash.Configure(settings);
    splash.Begin(0);
    splash.Advance(1.0);
    splash.SetPaused(true, 1.0);
    splash.Advance(11.0); // nothing moves while paused
    splash.SetPaused(false, 11.0);
    // One second was shown before the pause and half a second after it, so logo 0 still has half a
    // second left. It ends at 12.0 instead of 2.0, moved by the ten seconds paused.
    splash.Advance(11.5);
    EXPECT_EQ(splash.GetLogoIndex(), 0);
    splash.Advance(12.0);
    EXPECT_EQ(splash.GetLogoIndex(), 1);
}

TEST_F(SplashTest, TheEngineLogoInTheListOrAlone)
{
    const Sprite* engine = MakeSprite(100, 50);
    SplashSettings settings;
    settings.enabled = true;
    settings.engineLogo = engine;
    settings.drawStyle = 0;
    settings.logos = { { MakeSprite(32, 32), 2.0f }, { engine, 2.0f } };
    Splash listed;
    listed.Configure(settings);
    listed.Begin(0);
    // The engine logo is an entry of the list itself, so it gets a turn of its own and no band.
    EXPECT_FALSE(listed.ShowsEngineBand());
    listed.Advance(2.0);
    EXPECT_EQ(listed.GetLogoIndex(), 1);
    // The second entry is the engine logo, and with draw style 0 the current colour is this dark
    // one while it shows.
    EXPECT_EQ(listed.GetCurrentColor(), ColorRGBAf(34.0f / 255, 44.0f / 255, 54.0f / 255, 1));

    settings.logos.clear();
    Splash alone;
    alone.Configure(settings);
    alone.Begin(0);
    EXPECT_FALSE(alone.ShowsEngineBand());
    // With an empty list the engine logo becomes the only phase and lasts 2 s; after that the fade
    // begins.
    EXPECT_EQ(alone.GetPhaseDuration(), 2.0f);
    EXPECT_EQ(alone.GetCurrentAspect(), 2.0f);
    alone.Advance(2.0);
    EXPECT_EQ(alone.GetState(), Splash::kFadingOut);

    settings.logos = { { MakeSprite(32, 32), 2.0f } };
    Splash banded;
    banded.Configure(settings);
    banded.Begin(0);
    // The band appears when other logos are listed and the engine logo is not among them.
    EXPECT_TRUE(banded.ShowsEngineBand());
}

TEST_F(SplashTest, DisabledIsFinishedAtOnceAndAFadeOutEndsEarly)
{
    Splash off;
    // A splash that was never configured counts as disabled and is finished from the start.
    EXPECT_TRUE(off.IsFinished(0));
    SplashSettings settings;
    settings.enabled = true;
    settings.showEngineLogo = false;
    settings.logos = { { MakeSprite(32, 32), 10.0f } };
    Splash splash;
    splash.Configure(settings);
    splash.Begin(0);
    // Cuts into a logo of 10 s. The fade takes its half second from this moment, so it ends at
    // 1.5.
    splash.BeginFadeOut(1.0);
    EXPECT_TRUE(splash.IsFadingOrFinished());
    EXPECT_FALSE(splash.IsFinished(1.25));
    EXPECT_TRUE(splash.IsFinished(1.5));
}

TEST(SplashLayout, AreasFadesAndColours)
{
    const SplashLayout plain = ComputeSplashLayout(800, 600, false);
    // A sixteenth of the width, 50 pixels, is left free on each side.
    EXPECT_EQ(plain.logo.x, 50.0f);
    EXPECT_EQ(plain.logo.y, 0.0f);
    EXPECT_EQ(plain.logo.width, 700.0f);
    EXPECT_EQ(plain.logo.height, 600.0f);
    const SplashLayout band = ComputeSplashLayout(800, 600, true);
    // y counts from the bottom. The lowest quarter, 150 pixels, is kept free of logos, and the
    // band fills its top 60, from 90 to 150.
    EXPECT_EQ(band.logo.y, 150.0f);
    EXPECT_EQ(band.logo.height, 450.0f);
    EXPECT_FLOAT_EQ(band.band.y, 90.0f);
    EXPECT_FLOAT_EQ(band.band.height, 60.0f);

    // The phase runs from 0 to 2: the logo is half visible at 0.4, fully at 1.0, and gone once the
    // phase is over.
    EXPECT_EQ(SplashLogoAlpha(0.4, 0, 2), 0.5f);
    EXPECT_EQ(SplashLogoAlpha(1.0, 0, 2), 1.0f);
    EXPECT_EQ(SplashLogoAlpha(2.5, 0, 2), 0.0f);

    // 0.8 of the width is 80, an aspect of 2 makes the height 40, and centring leaves (100 - 40) /
    // 2 = 30 below.
    const Rectf wide = FitSplashPicture(Rectf(0, 0, 100, 100), 0.8f, 2.0f);
    EXPECT_FLOAT_EQ(wide.width, 80.0f);
    EXPECT_FLOAT_EQ(wide.height, 40.0f);
    EXPECT_FLOAT_EQ(wide.y, 30.0f);
    // Takes the zoom, the total time and the elapsed time. The result scales the part of the
    // picture shown, so smaller means closer: all of it at the start, a fifth at the end.
    EXPECT_FLOAT_EQ(SplashBackgroundShrink(20.0f, 4.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(SplashBackgroundShrink(20.0f, 4.0f, 4.0f), 1.0f / 5.0f);
    const Rectf marker = SplashMarkerRect(800, 600, 100, 20);
    // The marker keeps its own size, one pixel from the right edge (800 - 100 - 1) and three from
    // the top (600 - 20 - 3).
    EXPECT_EQ(marker.x, 699.0f);
    EXPECT_EQ(marker.y, 577.0f);
    EXPECT_EQ(marker.width, 100.0f);
    EXPECT_EQ(marker.height, 20.0f);

    // A light background moves away from the white engine logo.
    SplashSettings settings;
    settings.backgroundColor = ColorRGBAf(1, 1, 1, 1);
    // The opacity sets how far the colour is moved: at 1 white drops to 0.5, at 0 it stays as
    // configured.
    settings.overlayOpacity = 1.0f;
    Splash splash;
    splash.Configure(settings);
    EXPECT_EQ(splash.GetBackgroundColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    settings.overlayOpacity = 0.0f;
    splash.Configure(settings);
    EXPECT_EQ(splash.GetBackgroundColor(), ColorRGBAf(1, 1, 1, 1));
}

// The background picture fills the screen: cropped on its overflowing side,
// the portrait one on a tall screen, zooming in over the logos' time.
TEST_F(SplashTest, BackgroundPictureIsCroppedChosenByShapeAndZooms)
{
    SplashSettings settings;
    settings.enabled = true;
    settings.animationMode = 1; // background zoom 0.2
    settings.logos = { { MakeSprite(32, 32), 2.0f } };
    const Sprite* portrait = MakeSprite(50, 100);
    settings.backgroundPortrait = SplashPictureOf(portrait);
    Splash splash;
    splash.Configure(settings);
    splash.Begin(0);
    Rectf uv;
    EXPECT_EQ(nullptr, splash.GetBackgroundPicture(100, 100, 0, uv)); // a portrait picture alone is no background
    EXPECT_NE(splash.GetBackgroundColor(), ColorRGBAf(1, 1, 1, 1));

    const Sprite* landscape = MakeSprite(200, 100);
    settings.backgroundLandscape = SplashPictureOf(landscape);
    splash.Configure(settings);
    splash.Begin(0);
    // With a picture the background colour turns white, so the picture is not tinted by the
    // configured colour.
    EXPECT_EQ(splash.GetBackgroundColor(), ColorRGBAf(1, 1, 1, 1));
    ASSERT_EQ(landscape->GetTexture(), splash.GetBackgroundPicture(100, 100, 0, uv));
    // 200 x 100 pixels of a 256 x 128 texture on a square screen: the middle 100 x 100.
    EXPECT_FLOAT_EQ(uv.x, 50.0f / 256);
    EXPECT_FLOAT_EQ(uv.width, 100.0f / 256);
    EXPECT_FLOAT_EQ(uv.y, 0.0f);
    EXPECT_FLOAT_EQ(uv.height, 100.0f / 128);
    // On a wider screen the top and bottom go instead.
    splash.GetBackgroundPicture(400, 100, 0, uv);
    EXPECT_FLOAT_EQ(uv.width, 200.0f / 256);
    // A screen four times as wide as high keeps all 200 pixels across and 200 / 4 = 50 down,
    // cropping 25 at the bottom and at the top.
    EXPECT_FLOAT_EQ(uv.height, 50.0f / 128);
    EXPECT_FLOAT_EQ(uv.y, 25.0f / 128);
    // At the end of the logos the picture has zoomed in about its centre, and holds there.
    const float u = SplashBackgroundShrink(0.2f, 2.0f, 2.0f);
    // The logos end at 2.0 and 2.4 lies within the fade, so the elapsed time must be capped at the
    // logos' total for both to match.
    for (double now : { 2.0, 2.4 })
    {
        splash.GetBackgroundPicture(100, 100, now, uv);
        EXPECT_FLOAT_EQ(uv.width, 100.0f / 256 * u);
        EXPECT_FLOAT_EQ(uv.x + uv.width / 2, 100.0f / 256);
    }
    // A screen higher than it is wide picks the portrait picture, now that a landscape one is set
    // as well.
    EXPECT_EQ(portrait->GetTexture(), splash.GetBackgroundPicture(100, 200, 0, uv));
}

#include "Runtime/Misc/PlayerSettings.h"

// The splash reads its settings from the player settings' splash record: the
// logo list with its sprites, the background pictures with their stored
// rectangles, the colour and the modes.
TEST_F(SplashTest, SettingsComeFromThePlayerSettings)
{
    PlayerSettingsSplashScreen stored;
    stored.m_ShowVororSplashScreen = true;
    stored.m_ShowVororSplashLogo = false;
    stored.m_SplashScreenLogoStyle = 0;
    stored.m_SplashScreenAnimation = 2;
    stored.m_SplashScreenBackgroundAnimationZoom = 3.0f;
    stored.m_SplashScreenLogoAnimationZoom = 4.0f;
    stored.m_SplashScreenOverlayOpacity = -1.0f; // read as 0
    stored.m_SplashScreenBackgroundColor = ColorRGBASetting{ 0.25f, 0.5f, 0.75f, 1.0f };
    const Sprite* logo = MakeSprite(64, 32);
    // The record stores the sprite by instance ID; MakeSplashSettings turns it back into the
    // pointer checked below, so the sprite has to be alive at that point.
    stored.m_SplashScreenLogos.push_back(SplashScreenLogo{ PPtr<Sprite>(logo->GetInstanceID()), 3.5f });
    Texture2D* landscape = Make(8, 4, 4);
    stored.m_SplashScreenBackgroundLandscape = PPtr<Texture2D>(landscape->GetInstanceID());
    // Half the width of an 8 × 4 texture is 4 × 4 texels, which agrees with the aspect of 1 stored
    // below.
    stored.m_SplashScreenBackgroundLandscapeUvs = RectfSetting{ 0.25f, 0, 0.5f, 1 };
    stored.m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    stored.m_SplashScreenBackgroundPortraitAspect = 0.0f; // no portrait picture; a flat aspect reads as 1

    const SplashSettings settings = MakeSplashSettings(stored);
    EXPECT_TRUE(settings.enabled);
    EXPECT_FALSE(settings.showEngineLogo);
    EXPECT_EQ(settings.drawStyle, 0);
    EXPECT_EQ(settings.animationMode, 2);
    EXPECT_EQ(settings.backgroundZoom, 3.0f);
    EXPECT_EQ(settings.logoZoom, 4.0f);
    EXPECT_EQ(settings.overlayOpacity, 0.0f);
    EXPECT_EQ(settings.backgroundColor, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    ASSERT_EQ(settings.logos.size(), 1u);
    EXPECT_EQ(settings.logos[0].sprite, logo);
    EXPECT_EQ(settings.logos[0].duration, 3.5f);
    EXPECT_EQ(settings.backgroundLandscape.texture, landscape);
    EXPECT_EQ(settings.backgroundLandscape.uv.x, 0.25f);
    EXPECT_EQ(settings.backgroundLandscape.uv.width, 0.5f);
    EXPECT_EQ(settings.backgroundPortrait.texture, nullptr);
    EXPECT_EQ(settings.backgroundPortrait.aspect, 1.0f);

    // The stored rectangle is the part cropped to the screen: half the texture on a square screen is all of it.
    Splash splash;
    splash.Configure(settings);
    splash.Begin(0);
    Rectf uv;
    EXPECT_EQ(splash.GetBackgroundPicture(100, 100, 0, uv), landscape);
    // The total time is the one logo's 3.5 s. At time 0 nothing is zoomed yet, so the width is the
    // stored 0.5.
    EXPECT_FLOAT_EQ(uv.width, 0.5f * SplashBackgroundShrink(3.0f, 3.5f, 0.0f));
}
