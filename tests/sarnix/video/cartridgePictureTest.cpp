// The video test cartridges run by the headless player; each picture must
// match its golden PNG pixel for pixel. To refresh a golden after a
// deliberate change, run the printed command and look at the new picture
// before copying it over.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Pictures.h"
#include "tests/support/Player.h"

namespace
{

using namespace testsupport;

struct Cartridge
{
    const char* name;
    int frames;
};

class CartridgePicture : public ::testing::TestWithParam<Cartridge>
{
};

TEST_P(CartridgePicture, MatchesGolden)
{
    const Cartridge& c = GetParam();
    const std::string name = c.name;
    const TempFile png("video-" + name + ".png");
    const RunResult run = runPlayer({builtCartridge("video", "video_" + name), "--frames",
                                     std::to_string(c.frames), "--png", png.path()});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_TRUE(pngMatchesGolden(png.path(), sourcePath("tests/sarnix/video/golden/" + name + ".png")))
        << run.command;
}

INSTANTIATE_TEST_SUITE_P(Video, CartridgePicture,
                         ::testing::Values(Cartridge{"planes", 60}, Cartridge{"columns", 60},
                                           Cartridge{"window", 60}, Cartridge{"sprites", 60},
                                           Cartridge{"dma", 60}, Cartridge{"interrupts", 60},
                                           Cartridge{"cols32", 60}, Cartridge{"shadow", 60},
                                           Cartridge{"lit", 60}),
                         [](const ::testing::TestParamInfo<Cartridge>& i)
                         { return std::string(i.param.name); });

} // namespace
