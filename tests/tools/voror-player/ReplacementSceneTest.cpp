// The scene of replacement.txt, written by mkplayerdata and played by the
// probe player: its script renders a camera with Camera.RenderWithShader.
// With a tag, only the objects whose value of that tag (their material's, or
// else their shader's) matches one of the replacement's subshaders are
// drawn, each with that subshader; without a tag every object takes the
// first subshader; a tag no object has draws nothing; without a replacement
// every object draws with its own shader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"

namespace
{
namespace replacement_scene
{
enum Seen
{
    kNothing, // the black background
    kRed,
    kBlue,
    kGreen,
    kGrey, // the Standard shader, lit by the ambient light only
};

const char* NameOf(Seen s)
{
    static const char* const kNames[] = { "nothing", "red", "blue", "green", "grey" };
    return kNames[s];
}

Seen SeenAt(const testsupport::Picture& picture, uint32_t x, uint32_t y)
{
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    const int r = p[0], g = p[1], b = p[2];
    if (r < 12 && g < 12 && b < 12)
        return kNothing;
    if (r > 200 && g < 30 && b < 30)
        return kRed;
    if (b > 200 && r < 30 && g < 30)
        return kBlue;
    if (g > 200 && r < 30 && b < 30)
        return kGreen;
    if (std::abs(r - g) < 12 && std::abs(g - b) < 12)
        return kGrey;
    ADD_FAILURE() << "unexpected colour " << r << " " << g << " " << b << " at " << x << ", " << y;
    return kNothing;
}
} // namespace replacement_scene
} // namespace

using namespace replacement_scene;

TEST(PlayerReplacementScene, ATagChoosesWhichObjectsDrawAndWithWhichSubshader)
{
    struct Case
    {
        const char* what;
        const char* shaderLine;
        const char* tagLine;
        Seen lit, special, untagged, litMadeSpecial;
    };
    const Case cases[] = {
        { "by RenderType", "  shader @globalgamemanagers.assets:3", "  tag RenderType", kRed, kBlue, kNothing, kBlue },
        { "without a tag", "  shader @globalgamemanagers.assets:3", "", kRed, kRed, kRed, kRed },
        { "by a tag no object has", "  shader @globalgamemanagers.assets:3", "  tag NoSuchTag", kNothing, kNothing, kNothing, kNothing },
        { "without a replacement", "", "  tag RenderType", kGrey, kGreen, kGreen, kGrey },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder("voror-player-replacement");
        ASSERT_TRUE(WriteDescribedData("replacement.txt", folder.root().string(),
            { { "@SHADERLINE@", c.shaderLine }, { "@TAGLINE@", c.tagLine } }));
        const PlayedFrame frame = PlayFrames(folder, 3);
        if (HasFailure())
            return;
        EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
        EXPECT_EQ(frame.output.find("Exception"), std::string::npos) << frame.output;
        ASSERT_EQ(frame.picture.width, 320u);
        // The cubes' front faces along the middle row, and the background between them.
        const uint32_t y = 120;
        const struct
        {
            const char* cube;
            uint32_t x;
            Seen expected;
        } points[] = { { "Lit", 65, c.lit }, { "Special", 128, c.special }, { "Untagged", 192, c.untagged },
            { "LitMadeSpecial", 255, c.litMadeSpecial }, { "between", 105, kNothing } };
        for (const auto& point : points)
            EXPECT_STREQ(NameOf(SeenAt(frame.picture, point.x, y)), NameOf(point.expected)) << point.cube;
    }
}
