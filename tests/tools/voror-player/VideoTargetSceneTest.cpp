// The scene of videotarget.txt, written by mkplayerdata and played by the
// probe player: a movie played into a render texture and shown on a quad
// shows the movie's own colour in a gamma project and a linear one, whether
// the render texture is sRGB or not, of the movie's size (the picture goes
// straight into it) or another (the picture is drawn into it).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"
#include "tools/mkplayerdata/VideoExtras.h"

namespace
{
namespace video_target_scene
{
// The fixture's planes (luma 120, chroma 90 and 180) as the engine's
// conversion turns them into a gamma-encoded colour.
constexpr std::array<int, 3> kMovieColour = { 203, 93, 45 };
} // namespace video_target_scene
} // namespace

using namespace video_target_scene;

TEST(PlayerVideoTargetScene, AMovieInARenderTextureShowsItsColourInEitherColourSpace)
{
    [[gnu::used]] static ModuleClassRegistrar* const videoExtras = &gPlayerDataVideoExtras;
    struct Size
    {
        int width, height;
    };
    for (int space : { 0, 1 })
        for (bool srgb : { false, true })
            for (Size size : { Size{ 64, 48 }, Size{ 32, 24 } })
            {
                SCOPED_TRACE(std::string(space == 1 ? "linear" : "gamma") + (srgb ? ", sRGB" : ", not sRGB") + ", render texture " +
                    std::to_string(size.width) + "x" + std::to_string(size.height));
                testsupport::TempFolder folder("voror-player-video-target");
                ASSERT_TRUE(WriteDescribedData("videotarget.txt", folder.root().string(),
                    { { "@SPACE@", std::to_string(space) }, { "@SRGB@", srgb ? "true" : "false" }, { "@WIDTH@", std::to_string(size.width) },
                        { "@HEIGHT@", std::to_string(size.height) }, { "@MOVIES@", VR_WEBM_FIXTURES } }));
                const PlayedFrame frame = PlayFrames(folder, 1500);
                if (HasFailure())
                    return;
                EXPECT_NE(frame.output.find("VideoProbe centre"), std::string::npos) << frame.output;
                const uint8_t* p = &frame.picture.rgb[(size_t(120) * frame.picture.width + 160) * 3];
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(p[k], kMovieColour[size_t(k)], 3)
                        << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << ", channel " << k << "\n" << frame.output;
            }
}
