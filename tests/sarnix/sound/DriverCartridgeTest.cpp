// A cartridge that loads a Z80 sound driver the way homebrew libraries do:
// it reads the bus-grant bit before asking for the bus, clears Z80 RAM,
// uploads the driver, releases it and polls the driver's ready mark. If any
// step is lost the 68000 waits forever on a red screen in silence; when all
// work it shows "Z80 DRIVER READY" and the driver plays its tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/Sound.h"

namespace
{

using namespace testsupport;

constexpr int kDriverRate = 44100;
constexpr int kDriverFrameSamples = kDriverRate / 60;

TEST(DriverCartridge, LoadsItsZ80DriverShowsReadyAndPlaysTheTone)
{
    const TempFile png("driver-cartridge.png");
    const TempFile wavFile("driver-cartridge.wav");
    const RunResult run = runPlayer(
        {builtCartridge("sound", "driver"), "--frames", "90", "--png", png.path(), "--wav", wavFile.path()});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_TRUE(pngMatchesGolden(png.path(), sourcePath("tests/sarnix/sound/golden/driver.png"))) << run.command;

    Wav wav;
    std::string error;
    ASSERT_TRUE(readWav(wavFile.path(), wav, error)) << error;
    ASSERT_EQ(wav.rate, kDriverRate);
    ASSERT_GE(wav.frames(), static_cast<size_t>(90 * kDriverFrameSamples));
    // The load takes a few frames; from frame 30 on the tone plays.
    const std::vector<double> samples =
        wav.channelSamples(0, static_cast<size_t>(30 * kDriverFrameSamples), static_cast<size_t>(55 * kDriverFrameSamples));
    double peak = 0.0;
    for (double v : samples)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 1000.0);
    // PSG tone 0 with period 428: clock / (32 * period).
    const double expectedHz = 3579545.0 / (32.0 * 428.0);
    EXPECT_NEAR(estimateFrequency(samples, kDriverRate), expectedHz, expectedHz * 0.01);
}

} // namespace
