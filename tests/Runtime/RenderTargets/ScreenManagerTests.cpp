/*
 * Tests how the screen manager holds requests until they are applied, using a screen of fixed size
 * that records each resolution instead of changing a display. A setter stores a request, and
 * ApplyRequestedResolution hands it to the virtual ApplyResolution and clears it. Orientation
 * settings and the blit texture, which is created on first use, are checked on the same kind of
 * screen.
 */
#include <gtest/gtest.h>

#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
    struct Applied
    {
        int width, height;
        bool fullScreen;
        int refreshRate;
    };

    class TestScreen : public ScreenManager
    {
    public:
        int GetWidth() const override { return 640; }
        int GetHeight() const override { return 480; }
        ScreenResolution GetCurrentResolution() const override { return { 640, 480, 60 }; }
        bool ApplyResolution(int width, int height, bool fullScreen, int refreshRate) override
        {
            // Records the arguments and reports success, so a test can tell what was passed on and
            // how often.
            applied.push_back({ width, height, fullScreen, refreshRate });
            return true;
        }
        std::vector<Applied> applied;
    };

    // The object model with the texture classes and a recording device.
    class ScreenTextureTest : public TextureTest
    {
    };
}

// Nothing else here refers to this pointer. The attribute keeps it, and with it the link to the
// render target classes that the blit texture needs.
[[gnu::used]] static ModuleClassRegistrar* const kRenderTargets = &gRenderTargetClasses;

TEST(ScreenManager, AFullScreenRequestKeepsTheCurrentSize)
{
    TestScreen screen;
    // Without a request it returns false and does not reach ApplyResolution, as the single record
    // below confirms.
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    screen.SetFullScreenFromScript(true);
    EXPECT_EQ(screen.GetRequestedFullScreen(), 1);
    ASSERT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(screen.applied.size(), 1u);
    // Only the mode was requested; size and refresh rate are filled in from the current
    // resolution.
    EXPECT_EQ(screen.applied[0].width, 640);
    EXPECT_EQ(screen.applied[0].height, 480);
    EXPECT_TRUE(screen.applied[0].fullScreen);
    EXPECT_EQ(screen.applied[0].refreshRate, 60);
    EXPECT_FALSE(screen.ApplyRequestedResolution()); // the request was cleared
    // The current value again is no request.
    screen.SetFullScreenFromScript(false);
    EXPECT_EQ(screen.GetRequestedFullScreen(), -1);
}

TEST(ScreenManager, OrientationsAndFocus)
{
    TestScreen screen;
    // Static, so the listener can change it without a capture.
    static int s_Told = 0;
    screen.SetOrientationSettingsListener([] { ++s_Told; });
    for (int bit : { 1, 2, 4, 8 })
        screen.SetAllowedOrientation(bit, true);
    screen.SetAllowedOrientation(4, false);
    // Orientation n has bit 1 << (n - 1): clearing 4 turns off orientation 3, while 8 leaves
    // orientation 4 on.
    EXPECT_EQ(screen.GetAllowedOrientations(), 1 | 2 | 8);
    EXPECT_FALSE(screen.IsOrientationEnabled(3));
    EXPECT_TRUE(screen.IsOrientationEnabled(4));
    // Four bits set and one cleared make five notifications.
    EXPECT_EQ(s_Told, 5);
    // The last two are crossed: index 2 asks for orientation 4 and index 3 for orientation 3.
    const int expected[] = { 1, 2, 4, 3 };
    for (int index = 0; index < 4; ++index)
    {
        screen.RequestDefaultOrientation(index);
        EXPECT_EQ(screen.GetRequestedOrientation(), expected[index]);
    }
    screen.RequestDefaultOrientation(4);
    EXPECT_EQ(screen.GetRequestedOrientation(), 3); // nothing for other indices
    screen.SetFocusFlag(false);
    EXPECT_FALSE(screen.GetFocusFlag());
}

TEST_F(ScreenTextureTest, TheBlitTextureIsMadeOnce)
{
    TestScreen screen;
    LowerResBlitTexture* first = screen.GetLowerResBlitTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(screen.GetLowerResBlitTexture(), first);
    EXPECT_EQ(first->GetHideFlags(), 61u);
    // The texture was not handed to the fixture, so the test destroys it itself.
    Object::DestroySingle(first);
}
