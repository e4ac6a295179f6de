// The scene of colourspace.txt, written by mkplayerdata and played by the
// probe player: what a project in linear colour space shows equals what the
// same colours show in gamma, to within rounding — the clear colour, a
// material's colour and a texture marked sRGB — while a texture marked
// linear keeps its value as light, shown encoded; headless and in a window,
// on the forward and the deferred path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/XvfbSession.h"
#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"

namespace
{
namespace colour_space_scene
{
// 0.5 as a gamma-space value, and 0.5 as light encoded for the screen.
constexpr int kHalfGamma = 128;
constexpr int kHalfLightEncoded = 188;

std::string Rgb(const testsupport::Picture& picture, uint32_t x, uint32_t y)
{
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

void ExpectGrey(const testsupport::Picture& picture, uint32_t x, uint32_t y, int level, const char* what)
{
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], level, 2) << what << ": " << Rgb(picture, x, y);
}
} // namespace colour_space_scene
} // namespace

using namespace colour_space_scene;

TEST(PlayerColourSpaceScene, ALinearProjectShowsItsColoursAsGammaDoes)
{
    testsupport::TempFolder sessionFolder("voror-player-colour-space-window");
    testsupport::XvfbSession session{ "640x480x24", sessionFolder.path("xvfb.txt") };
    VR_REQUIRE_XVFB_SESSION(session);
    for (bool window : { false, true })
        for (int space : { 0, 1 })
            for (int path : { 1, 3 })
            {
                SCOPED_TRACE(std::string(space == 1 ? "linear" : "gamma") + (path == 1 ? ", forward path" : ", deferred path") +
                    (window ? ", in a window" : ", headless"));
                testsupport::TempFolder folder("voror-player-colour-space");
                ASSERT_TRUE(WriteDescribedData("colourspace.txt", folder.root().string(),
                    { { "@SPACE@", std::to_string(space) }, { "@PATH@", std::to_string(path) } }));
                const PlayedFrame frame = PlayFrames(folder, 3, window);
                if (HasFailure())
                    return;
                EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
                ASSERT_EQ(frame.picture.width, 320u);
                ExpectGrey(frame.picture, 160, 20, kHalfGamma, "the clear colour");
                ExpectGrey(frame.picture, 40, 120, kHalfGamma, "the material's colour");
                ExpectGrey(frame.picture, 160, 120, kHalfGamma, "the texture marked sRGB");
                ExpectGrey(frame.picture, 280, 120, space == 1 ? kHalfLightEncoded : kHalfGamma, "the texture marked linear");
            }
}
