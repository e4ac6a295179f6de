// The game's sound in the app: the emulator's own output through OpenAL Soft,
// here its wave writer. The demo plays a steady tone; the app plays it at the
// emulator's pitch, is silent while the game is paused and sounds again when
// it resumes, and stays silent with the sound switch off. Runs are paced: the
// writer keeps the device's real time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/Sound.h"
#include "tests/tools/kavrim-play/GameRuns.h"

namespace
{
constexpr double kWindowSeconds = 0.1;
constexpr double kToneRms = 500, kSilentRms = 30;

// The loudness of each tenth of a second of the left channel.
std::vector<double> Loudness(const testsupport::Wav& wav)
{
    std::vector<double> windows;
    const size_t step = size_t(wav.rate * kWindowSeconds);
    for (size_t at = 0; at + step <= wav.frames(); at += step) windows.push_back(testsupport::rootMeanSquare(wav.channelSamples(0, at, step)));
    return windows;
}

// Stretches of loud (1) and silent (0) windows, in order, with their lengths;
// windows between the two levels end neither kind of run.
struct Stretch
{
    int kind;
    size_t first, length;
};
std::vector<Stretch> Stretches(const std::vector<double>& loudness)
{
    std::vector<Stretch> runs;
    for (size_t i = 0; i < loudness.size(); ++i)
    {
        const int kind = loudness[i] > kToneRms ? 1 : loudness[i] < kSilentRms ? 0 : -1;
        if (kind < 0) continue;
        if (!runs.empty() && runs.back().kind == kind && runs.back().first + runs.back().length == i)
            ++runs.back().length;
        else
            runs.push_back({kind, i, 1});
    }
    return runs;
}

class KavrimPlaySound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string conf = person.path("alsoft.conf");
        testsupport::writeText(conf, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " + mix + "\n");
        // The player's OpenAL output picks its back end from the environment it inherits.
        sound.Set("ALSOFT_CONF", conf);
        sound.Set("ALSOFT_DRIVERS", "wave");
        ASSERT_FALSE(person.Prepare(gameruns::DemoRom(), &product).empty());
        person.ChooseBefore(product, false);
    }

    void Play(const std::string& input)
    {
        const testsupport::RunResult run = person.Play(gameruns::DemoRom(), {"--headless", "--frames", "5000"}, input);
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        std::string error;
        ASSERT_TRUE(testsupport::readWav(mix, wav, error)) << error << "\n" << run.output;
    }

    gameruns::Person person{"kavrim-play-sound"};
    testsupport::ScopedEnvironment sound;
    std::string mix = person.path("mix.wav"), product;
    testsupport::Wav wav;
};

TEST_F(KavrimPlaySound, TheToneSoundsAtTheEmulatorsPitchAndIsSilentWhilePaused)
{
    // The emulator's own tone, from its headless run.
    const std::string emulated = person.path("emulator.wav");
    const testsupport::RunResult headless = testsupport::runPlayer({gameruns::DemoRom(), "--frames", "120", "--wav", emulated});
    ASSERT_EQ(headless.exitCode, 0) << headless.describe();
    testsupport::Wav reference;
    std::string error;
    ASSERT_TRUE(testsupport::readWav(emulated, reference, error)) << error;
    const double pitch = testsupport::estimateFrequency(reference.channelSamples(0, size_t(reference.rate / 2), reference.frames()), reference.rate);
    ASSERT_GT(pitch, 100.0);

    // Escape pauses the game and, from the pause menu, resumes it.
    ASSERT_NO_FATAL_FAILURE(Play(gameruns::QuickPlay("+90 key Escape\n+150 key Escape\n+90 quit\n")));
    ASSERT_EQ(wav.rate, 44100);
    const std::vector<Stretch> runs = Stretches(Loudness(wav));
    // Tone, a silence of the pause's two and a half seconds (at least one and
    // a half of them here, whatever the machine's load), tone again.
    size_t pause = 0;
    for (size_t i = 1; i + 1 < runs.size(); ++i)
        if (runs[i].kind == 0 && runs[i].length >= size_t(1.5 / kWindowSeconds) && runs[i - 1].kind == 1 && runs[i + 1].kind == 1) pause = i;
    ASSERT_NE(pause, 0u) << "no silence between two stretches of the tone";
    for (const Stretch& tone : {runs[pause - 1], runs[pause + 1]})
    {
        ASSERT_GE(tone.length, size_t(0.5 / kWindowSeconds));
        const size_t step = size_t(wav.rate * kWindowSeconds);
        const double heard = testsupport::estimateFrequency(wav.channelSamples(0, tone.first * step, tone.length * step), wav.rate);
        EXPECT_NEAR(heard, pitch, pitch * 0.01) << "the tone from " << tone.first * kWindowSeconds << " s";
    }
}

TEST_F(KavrimPlaySound, WithTheSoundSwitchOffTheGameIsSilent)
{
    // The title's Options (the sound switch is its first row), switched off,
    // closed; then quick play.
    ASSERT_NO_FATAL_FAILURE(Play("1 wait-scene Title\n+30 key Down\n+10 key Return\n+40 key Return\n+20 key Escape\n+40 key Return\n+30 key Return\n"
                                 "+1 wait-scene Game\n+90 quit\n"));
    const std::vector<double> loudness = Loudness(wav);
    // The game opened its output (so the file is there) and ran its second and a half.
    ASSERT_GE(loudness.size(), size_t(1.2 / kWindowSeconds));
    for (size_t i = 0; i < loudness.size(); ++i) EXPECT_LT(loudness[i], kSilentRms) << "at " << i * kWindowSeconds << " s";
}
} // namespace
