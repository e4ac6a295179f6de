// The renderers of rendereranim.txt, written by mkplayerdata and played by
// the probe player at a fixed frame time, judged by the picture of a frame
// at the clip's start and one after it ends: the animated material colour
// turns the left cube from red to blue, curves on two of a white material's
// channels turn the bottom cube red (the others keep the material's), the object curve swaps the red square
// sprite in the middle for a blue one twice as wide (its pictures load with
// the clip, as the scene loads, and are drawn), and the cube on the right
// that its script moves to a layer the camera leaves out is no longer drawn;
// on the forward path and on the vertex-lit one alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/tools/voror-player/DescribedData.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/tools/voror-player/PlayedFrames.h"
#include "tools/mkplayerdata/ClipExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

[[gnu::used]] static ModuleClassRegistrar* const* const kRendererSceneClipExtras = &gPlayerDataClipExtras;

namespace
{
namespace renderer_scene
{
// The player's output and last picture after `frames` frames of 0.02 s, the
// cameras on the rendering path `path`.
PlayedFrame PlayRendererFrames(int frames, int path)
{
    testsupport::TempFolder folder("voror-player-renderers-" + std::to_string(frames) + "-path" + std::to_string(path));
    EXPECT_TRUE(WriteDescribedData("rendereranim.txt", folder.root().string(), { { "renderingPath 1", "renderingPath " + std::to_string(path) } }));
    return PlayFrames(folder, frames);
}

bool IsBackground(const uint8_t* p)
{
    return std::abs(int(p[0]) - 128) < 6 && std::abs(int(p[1]) - 128) < 6 && std::abs(int(p[2]) - 128) < 6;
}

// The pixel's channel `dominant` (0 red, 1 green, 2 blue) well above the
// other two; -1: the pixel is the grey background.
void ExpectHue(const testsupport::Picture& picture, const char* what, uint32_t x, uint32_t y, int dominant)
{
    ASSERT_LT(x, picture.width);
    ASSERT_LT(y, picture.height);
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    const std::string got = std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    if (dominant < 0)
    {
        EXPECT_TRUE(IsBackground(p)) << what << ": " << got;
        return;
    }
    for (int c = 0; c < 3; ++c)
        if (c != dominant)
        {
            EXPECT_GT(int(p[dominant]), 2 * int(p[c]) + 20) << what << ": " << got;
        }
}
// Each channel of the pixel lit ('+') or dark ('-'), as in "+--" for red.
void ExpectChannels(const testsupport::Picture& picture, const char* what, uint32_t x, uint32_t y, const char* channels)
{
    ASSERT_LT(x, picture.width);
    ASSERT_LT(y, picture.height);
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    const std::string got = std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    for (int c = 0; c < 3; ++c)
        if (channels[c] == '+')
        {
            EXPECT_GT(int(p[c]), 50) << what << ": " << got;
        }
        else
        {
            EXPECT_LT(int(p[c]), 15) << what << ": " << got;
        }
}
} // namespace renderer_scene
} // namespace

using namespace renderer_scene;

TEST(PlayerRendererScene, AnimationAndLayersChangeWhatTheCameraDraws)
{
    constexpr int kRed = 0, kGreen = 1, kBlue = 2, kBackground = -1;
    struct Case
    {
        int frames;
        int cube, sprite, spriteEdge, hidden, slot;
        const char* partial;
    };
    for (int path : { 1, 0 })
    for (const Case& c : { Case{ 2, kRed, kRed, kBackground, kGreen, kGreen, "+++" }, Case{ 60, kBlue, kBlue, kBlue, kBackground, kBlue, "+--" } })
    {
        SCOPED_TRACE("frame " + std::to_string(c.frames) + (path == 0 ? ", vertex-lit path" : ", forward path"));
        const PlayedFrame frame = PlayRendererFrames(c.frames, path);
        if (HasFailure())
            return;
        EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
        EXPECT_EQ(frame.output.find("Exception"), std::string::npos) << frame.output;
        ASSERT_EQ(frame.picture.width, 320u);
        // Through the camera: the left cube's front face, the sprite's middle
        // and a point 0.75 units right of it (outside the square, inside the
        // wide picture), the right cube.
        ExpectHue(frame.picture, "left cube (material colour curves)", 77, 120, c.cube);
        ExpectHue(frame.picture, "sprite's middle", 160, 120, c.sprite);
        ExpectHue(frame.picture, "sprite's right (object curve)", 191, 120, c.spriteEdge);
        ExpectHue(frame.picture, "right cube (layer switched at frame 30)", 243, 120, c.hidden);
        ExpectHue(frame.picture, "top cube (material slot curve)", 160, 46, c.slot);
        ExpectChannels(frame.picture, "bottom cube (curves on green and blue)", 80, 191, c.partial);
        EXPECT_EQ(frame.output.find("LayerSwitch frame=30 layer=8") != std::string::npos, c.frames > 30) << frame.output;
    }
}
