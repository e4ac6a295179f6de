// The scene of rendertexture.txt, written by mkplayerdata and played by the
// probe player: a camera draws a red ball into a render texture that a quad
// in front of the main camera shows, its material naming the texture alone.
// The ball is in the picture's middle, the texture camera's clear colour
// around it and the main camera's grey outside the quad, whatever the
// texture's size and depth buffer, the cameras' culling masks and order, and
// the rendering path.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"

namespace
{
namespace render_texture_scene
{
std::string RgbAt(const testsupport::Picture& picture, uint32_t x, uint32_t y)
{
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    const auto level = [](uint8_t v) { return v > 200 ? "1" : v < 30 ? "0" : v > 100 && v < 160 ? "h" : "?"; };
    return std::string(level(p[0])) + level(p[1]) + level(p[2]);
}
} // namespace render_texture_scene
} // namespace

using namespace render_texture_scene;

TEST(PlayerRenderTextureScene, ACameraDrawsItsObjectsIntoItsTargetTexture)
{
    struct Case
    {
        const char* what;
        int path;
        int width, height, depthBits;
        const char* mainMask;
        const char* textureMask;
        int mainDepth, textureDepth;
    };
    const Case cases[] = {
        { "64 by 64, 24-bit depth, before the main camera", 1, 64, 64, 2, "0x1", "0x100", 0, -1 },
        { "256 by 128, no depth buffer", 1, 256, 128, 0, "0x1", "0x100", 0, -1 },
        { "17 by 33, 16-bit depth, after the main camera", 1, 17, 33, 1, "0x1", "0x100", 0, 1 },
        { "a texture camera that sees every layer", 1, 64, 64, 2, "0x1", "0xFFFFFFFF", 0, -1 },
        { "a main camera that sees every layer but the ball's", 1, 64, 64, 2, "0xFFFFFEFF", "0x100", 0, -1 },
        { "the vertex-lit path, equal depths", 0, 128, 128, 0, "0x1", "0x100", 1, 1 },
        { "the deferred path", 3, 64, 64, 2, "0x1", "0x100", 0, -1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder("voror-player-render-texture");
        ASSERT_TRUE(WriteDescribedData("rendertexture.txt", folder.root().string(),
            { { "@PATH@", std::to_string(c.path) }, { "@WIDTH@", std::to_string(c.width) }, { "@HEIGHT@", std::to_string(c.height) },
                { "@DEPTHBITS@", std::to_string(c.depthBits) }, { "@MAINMASK@", c.mainMask }, { "@RTMASK@", c.textureMask },
                { "@MAINDEPTH@", std::to_string(c.mainDepth) }, { "@RTDEPTH@", std::to_string(c.textureDepth) } }));
        const PlayedFrame frame = PlayFrames(folder, 4);
        if (HasFailure())
            return;
        EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
        ASSERT_EQ(frame.picture.width, 320u);
        EXPECT_EQ(RgbAt(frame.picture, 160, 120), "100") << "the ball in the texture's middle";
        EXPECT_EQ(RgbAt(frame.picture, 100, 40), "001") << "the texture camera's clear colour";
        EXPECT_EQ(RgbAt(frame.picture, 20, 120), "hhh") << "the main camera's grey beside the quad";
    }
}

// The field takes a kind of depth buffer (0 none, 1 16-bit, 2 24-bit with
// stencil, the rows above), not its bits: a bit count is refused when the
// data is written, naming the field and what it takes.
TEST(PlayerRenderTextureScene, ADepthFormatGivenInBitsIsRefusedWhenWritten)
{
    for (const int bits : { 16, 24, 32, -1 })
    {
        SCOPED_TRACE("m_DepthFormat " + std::to_string(bits));
        testsupport::TempFolder folder("voror-player-render-texture-depth");
        const ::testing::AssertionResult written = WriteDescribedData("rendertexture.txt", folder.root().string(),
            { { "@PATH@", "1" }, { "@WIDTH@", "64" }, { "@HEIGHT@", "32" }, { "@DEPTHBITS@", std::to_string(bits) }, { "@MAINMASK@", "0x1" },
                { "@RTMASK@", "0x100" }, { "@MAINDEPTH@", "0" }, { "@RTDEPTH@", "-1" } });
        ASSERT_FALSE(written);
        EXPECT_NE(std::string(written.message())
                      .find("RenderTexture field 'm_DepthFormat' holds " + std::to_string(bits) +
                          "; it takes 0 (no depth buffer), 1 (16-bit depth) or 2 (24-bit depth with stencil)"),
            std::string::npos)
            << written.message();
    }
}
