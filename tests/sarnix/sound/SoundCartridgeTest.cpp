// The sound test cartridge played headless: its WAV holds an FM note, a PSG tone
// and a DAC square wave one after another, each at the pitch its registers ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/sarnix/sound/frequency.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kFrameSamples = kRate / 60;

struct Wav {
    std::vector<int16_t> interleaved;
    int rate = 0;
    int channels = 0;
};

bool readWav(const std::string& path, Wav& wav)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    wav.channels = bytes[22] | (bytes[23] << 8);
    wav.rate = bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | (bytes[27] << 24);
    wav.interleaved.resize((bytes.size() - 44) / 2);
    for (size_t i = 0; i < wav.interleaved.size(); ++i)
        wav.interleaved[i] = static_cast<int16_t>(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8));
    return true;
}

class SoundCartridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string out = (fs::temp_directory_path() / ("sound-cart-" + std::to_string(::getpid()) + ".wav")).string();
        const std::string command = std::string(VR_BINARY_DIR) + "/tools/sarnix-run/sarnix-run " + VR_BINARY_DIR +
                                    "/cartridges/sound/sound.bin --frames 125 --wav " + out + " > /dev/null 2>&1";
        ran = std::system(command.c_str()) == 0 && readWav(out, wav);
        std::remove(out.c_str());
    }
    // Left channel of frames [from, to).
    static std::vector<double> frames(int from, int to)
    {
        return leftChannel(wav.interleaved.data() + 2 * from * kFrameSamples,
                           static_cast<size_t>((to - from) * kFrameSamples));
    }
    static inline bool ran = false;
    static inline Wav wav;
};

struct Segment {
    const char* name;
    int from, to;  // frames, well inside the 40 frames each sound lasts
    double expectedHz;
};

class SoundCartridgeSegments : public SoundCartridgeTest, public ::testing::WithParamInterface<Segment> {};

TEST_P(SoundCartridgeSegments, PitchWithinOnePercent)
{
    ASSERT_TRUE(ran) << "sarnix-run did not produce a WAV";
    ASSERT_EQ(wav.rate, kRate);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_GE(wav.interleaved.size(), static_cast<size_t>(2 * 120 * kFrameSamples));
    const Segment& s = GetParam();
    std::vector<double> samples = frames(s.from, s.to);
    double peak = 0.0;
    for (double v : samples) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 1000.0);
    EXPECT_NEAR(estimateFrequency(samples, kRate), s.expectedHz, s.expectedHz * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, SoundCartridgeSegments,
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
    ASSERT_TRUE(ran);
    for (double v : frames(121, 125)) ASSERT_EQ(v, 0.0);
}

}  // namespace
