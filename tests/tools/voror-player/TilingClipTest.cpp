// The quads of tilinganim.txt, written by mkplayerdata and played by the
// probe player: a clip on some channels of a texture's scale and offset sets
// those and leaves the others as the material has them, whichever channels
// it names; each animated quad looks like the quad below it, whose own
// material has the scale and offset it should show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"
#include "tools/mkplayerdata/ClipExtras.h"

[[gnu::used]] static ModuleClassRegistrar* const* const kTilingClipExtras = &gPlayerDataClipExtras;

namespace
{
namespace tiling_clip
{
struct Spot
{
    int x, y;
};

const uint8_t* Pixel(const testsupport::Picture& picture, int x, int y) { return &picture.rgb[(size_t(y) * picture.width + size_t(x)) * 3]; }

// Distinct colours among the 40 x 40 pixels around a quad's centre.
size_t DistinctColours(const testsupport::Picture& picture, Spot c)
{
    std::vector<uint32_t> seen;
    for (int dy = -20; dy < 20; ++dy)
        for (int dx = -20; dx < 20; ++dx)
        {
            const uint8_t* p = Pixel(picture, c.x + dx, c.y + dy);
            const uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            if (std::find(seen.begin(), seen.end(), rgb) == seen.end())
                seen.push_back(rgb);
        }
    return seen.size();
}

// Pixels of the 40 x 40 around `c` that differ from those around `reference` by more than 3 in a channel.
size_t DifferentPixels(const testsupport::Picture& picture, Spot c, Spot reference)
{
    size_t different = 0;
    for (int dy = -20; dy < 20; ++dy)
        for (int dx = -20; dx < 20; ++dx)
        {
            const uint8_t* p = Pixel(picture, c.x + dx, c.y + dy);
            const uint8_t* r = Pixel(picture, reference.x + dx, reference.y + dy);
            bool same = true;
            for (int k = 0; k < 3; ++k)
                same = same && std::abs(int(p[k]) - int(r[k])) <= 3;
            different += !same;
        }
    return different;
}
} // namespace tiling_clip
} // namespace

using namespace tiling_clip;

TEST(PlayerTilingClip, ChannelsTheClipLeavesKeepTheMaterialsScaleAndOffset)
{
    testsupport::TempFolder folder("voror-player-tiling-clip");
    ASSERT_TRUE(WriteDescribedData("tilinganim.txt", folder.root().string()));
    const PlayedFrame frame = PlayFrames(folder, 10);
    if (HasFailure())
        return;
    EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
    ASSERT_EQ(frame.picture.width, 320u);
    ASSERT_EQ(frame.picture.height, 240u);
    // Quad i of a row stands 1.2 units right of the one before, from -2.4.
    const auto column = [](int i) { return 160 + 60 * (i - 2); };
    struct Case
    {
        const char* channels;
        int quad;
    };
    const Case cases[] = { { "x", 0 }, { "y", 1 }, { "z", 2 }, { "w", 3 }, { "x and w", 4 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("a clip on _MainTex_ST.") + c.channels);
        const Spot animated{ column(c.quad), 70 }, expected{ column(c.quad), 170 };
        // The texture's tiling shows at least two of its colours: no flat quad.
        EXPECT_GE(DistinctColours(frame.picture, expected), 2u);
        EXPECT_GE(DistinctColours(frame.picture, animated), 2u);
        EXPECT_EQ(DifferentPixels(frame.picture, animated, expected), 0u);
    }
}
