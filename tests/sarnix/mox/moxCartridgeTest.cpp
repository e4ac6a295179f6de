// The add-on picture cartridges (cartridges/mox/) run by the headless player:
// the SH-2s' picture in each bitmap mode must match its golden PNG pixel for
// pixel, and the slave's PWM square wave must come out at its pitch. To
// refresh a golden after a deliberate change, run the printed command and
// look at the new picture before copying it over.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/Sound.h"

namespace
{

using namespace testsupport;

class MoxCartridge : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MoxCartridge, PictureMatchesGoldenAndThePwmPlaysItsTone)
{
    const std::string name = GetParam();
    const TempFile png("mox-" + name + ".png"), wavFile("mox-" + name + ".wav");
    const RunResult run = runPlayer({builtCartridge("mox", "mox_" + name), "--frames", "30", "--png",
                                     png.path(), "--wav", wavFile.path()});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_TRUE(pngMatchesGolden(png.path(), sourcePath("tests/sarnix/mox/golden/" + name + ".png")))
        << run.command;

    // The last third of a second: a square wave of about 440 Hz, well above silence.
    Wav wav;
    std::string error;
    ASSERT_TRUE(readWav(wavFile.path(), wav, error)) << error;
    ASSERT_GT(wav.rate, 0);
    ASSERT_EQ(wav.channels, 2);
    const size_t third = static_cast<size_t>(wav.rate) / 3;
    ASSERT_GT(wav.frames(), third);
    const std::vector<double> tail = wav.channelSamples(0, wav.frames() - third, third);
    EXPECT_NEAR(estimateFrequency(tail, wav.rate), 440.0, 15.0);
    double mean = 0;
    for (double s : tail)
        mean += s;
    mean /= static_cast<double>(tail.size());
    int loud = 0;
    for (double s : tail)
    {
        if (std::fabs(s - mean) > 4000) ++loud;
    }
    EXPECT_GT(loud, static_cast<int>(tail.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, MoxCartridge, ::testing::Values("packed", "direct", "runs"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

} // namespace
