// The sound test cartridge played headless: its WAV holds an FM note, a PSG tone
// and a DAC square wave one after another, each at the pitch its registers ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/Player.h"
#include "tests/support/Sound.h"

namespace
{

using namespace testsupport;

constexpr int kRate = 44100;
constexpr int kFrameSamples = kRate / 60;

class SoundCartridgeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const TempFile out("sound-cartridge.wav");
        const RunResult run =
            runPlayer({builtCartridge("sound", "sound"), "--frames", "125", "--wav", out.path()});
        std::string error;
        if (run.exitCode != 0)
            failure = run.describe();
        else if (!readWav(out.path(), wav, error))
            failure = error;
        else
            failure.clear();
    }
    // Left channel of frames [from, to).
    static std::vector<double> frames(int from, int to)
    {
        return wav.channelSamples(0, static_cast<size_t>(from * kFrameSamples),
                                  static_cast<size_t>((to - from) * kFrameSamples));
    }
    static inline std::string failure = "not run";
    static inline Wav wav;
};

struct Segment
{
    const char* name;
    int from, to; // frames, well inside the 40 frames each sound lasts
    double expectedHz;
};

class SoundCartridgeSegments : public SoundCartridgeTest, public ::testing::WithParamInterface<Segment>
{
};

TEST_P(SoundCartridgeSegments, PitchWithinOnePercent)
{
    ASSERT_EQ(failure, "") << "sarnix-run did not produce a WAV";
    ASSERT_EQ(wav.rate, kRate);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_GE(wav.frames(), static_cast<size_t>(120 * kFrameSamples));
    const Segment& s = GetParam();
    std::vector<double> samples = frames(s.from, s.to);
    double peak = 0.0;
    for (double v : samples)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 1000.0);
    EXPECT_NEAR(estimateFrequency(samples, kRate), s.expectedHz, s.expectedHz * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundCartridgeSegments,
                         ::testing::Values(
                             // F-number 0x269, block 5, multiple 1: fnum * (clock / 144) * 2^block / 2^21.
                             Segment{"fm_note", 8, 36, 0x269 * (7670453.0 / 144.0) * 32.0 / 2097152.0},
                             // Period 254: clock / (32 * period).
                             Segment{"psg_tone", 48, 76, 3579545.0 / (32.0 * 254.0)},
                             // 400 DAC samples a frame, 20 per period: 20 periods a frame.
                             Segment{"dac_square", 88, 116, 20.0 * 60.0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SoundCartridgeTest, SilentAfterTheLastSound)
{
    ASSERT_EQ(failure, "");
    const std::vector<double> tail = frames(121, 125);
    ASSERT_EQ(tail.size(), static_cast<size_t>(4 * kFrameSamples));
    for (double v : tail)
        ASSERT_EQ(v, 0.0);
}

} // namespace
