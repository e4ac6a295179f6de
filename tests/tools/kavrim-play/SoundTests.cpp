// The game's sound in the app: the emulator's own output through OpenAL Soft,
// here its wave writer. The demo plays a steady tone; the app plays the
// emulator's own wave of it (at its pitch, frame for frame), is silent while
// the game is paused and sounds again when it resumes, and stays silent with
// the sound switch off. The menus' music and the game's tone go to the one
// output, one file. Runs are paced: the writer keeps the device's real time.
#include <gtest/gtest.h>

#include <algorithm>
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

// How closely one frame's worth of the app's sound (from `first`) follows
// the emulator's own at the best offset into it: the correlation of the two,
// each less its mean, 1 for the same wave at any loudness. A late frame's gap
// on a busy machine spoils the stretch it falls in, not the others: the best
// window along the whole stretch counts, each half a frame on from the last,
// so that any whole frame between two gaps is found.
// The tone is steady: offsets within its first few periods find its phase.
double BestMatch(const testsupport::Wav& app, size_t first, size_t last, const std::vector<double>& emulator, size_t frameSamples)
{
    constexpr size_t kPhaseSearch = 4096;
    const size_t offsets = std::min(emulator.size() - std::min(emulator.size(), frameSamples), kPhaseSearch);
    // Each offset's mean and energy are the emulator's alone: worked out once,
    // not again for every window of the app's (the test's own code runs
    // unoptimised, and this was most of the program's time).
    std::vector<double> means, owns;
    for (size_t o = 0; o <= offsets && o + frameSamples <= emulator.size(); ++o)
    {
        double sum = 0, own = 0;
        for (size_t i = 0; i < frameSamples; ++i) sum += emulator[o + i];
        const double m = sum / double(frameSamples);
        for (size_t i = 0; i < frameSamples; ++i)
        {
            const double e = emulator[o + i] - m;
            own += e * e;
        }
        means.push_back(m);
        owns.push_back(own);
    }
    double best = 0;
    for (size_t at = first; at + frameSamples <= last && best < 0.99; at += frameSamples / 2)
    {
        std::vector<double> chunk = app.channelSamples(0, at, frameSamples);
        double mean = 0, energy = 0;
        for (double v : chunk) mean += v / double(chunk.size());
        for (double& v : chunk)
        {
            v -= mean;
            energy += v * v;
        }
        for (size_t o = 0; o < means.size() && energy > 0; ++o)
        {
            const double m = means[o];
            double cross = 0;
            for (size_t i = 0; i < frameSamples; ++i) cross += (emulator[o + i] - m) * chunk[i];
            if (owns[o] > 0) best = std::max(best, cross / std::sqrt(owns[o] * energy));
        }
    }
    return best;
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

    // A second of the emulator's own tone, once it plays, from its headless run.
    void EmulatorTone(std::vector<double>& tone)
    {
        const std::string emulated = person.path("emulator.wav");
        const testsupport::RunResult headless = testsupport::runPlayer({gameruns::DemoRom(), "--frames", "120", "--wav", emulated});
        ASSERT_EQ(headless.exitCode, 0) << headless.describe();
        testsupport::Wav reference;
        std::string error;
        ASSERT_TRUE(testsupport::readWav(emulated, reference, error)) << error;
        ASSERT_EQ(reference.rate, 44100);
        tone = reference.channelSamples(0, size_t(reference.rate / 2), size_t(reference.rate));
    }

    gameruns::Person person{"kavrim-play-sound"};
    testsupport::ScopedEnvironment sound;
    std::string mix = person.path("mix.wav"), product;
    testsupport::Wav wav;
};

TEST_F(KavrimPlaySound, TheToneSoundsAtTheEmulatorsPitchAndIsSilentWhilePaused)
{
    std::vector<double> tone;
    ASSERT_NO_FATAL_FAILURE(EmulatorTone(tone));
    const size_t frameSamples = size_t(44100 / 60);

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
    const size_t step = size_t(wav.rate * kWindowSeconds);
    for (const Stretch& heard : {runs[pause - 1], runs[pause + 1]})
    {
        ASSERT_GE(heard.length, size_t(0.5 / kWindowSeconds));
        EXPECT_GT(BestMatch(wav, heard.first * step, (heard.first + heard.length) * step, tone, frameSamples), 0.98)
            << "the tone from " << heard.first * kWindowSeconds << " s";
    }
}

// The title's music, then the game's tone: both in the one file the output
// writes (whole, its header counting every sample), the music still at its
// start after the game has started and played.
TEST_F(KavrimPlaySound, TheMenusMusicAndTheGamesToneLandInOneFile)
{
    std::vector<double> tone;
    ASSERT_NO_FATAL_FAILURE(EmulatorTone(tone));
    const size_t frameSamples = size_t(44100 / 60);
    // Two seconds on the title, then quick play, and two seconds of the game.
    ASSERT_NO_FATAL_FAILURE(Play("1 wait-scene Title\n+120 key Return\n+30 key Return\n+1 wait-scene Game\n+120 quit\n"));
    ASSERT_EQ(wav.rate, 44100);
    const std::vector<Stretch> runs = Stretches(Loudness(wav));
    const size_t step = size_t(wav.rate * kWindowSeconds);
    // The first sound is the music: loud, and not the tone.
    const auto first = std::find_if(runs.begin(), runs.end(), [](const Stretch& r) { return r.kind == 1; });
    ASSERT_NE(first, runs.end()) << "no sound at all";
    const Stretch& music = *first;
    EXPECT_GE(music.length, size_t(1.5 / kWindowSeconds)) << "the title's music, from the start";
    EXPECT_LT(BestMatch(wav, music.first * step, (music.first + std::min(music.length, size_t(1.0 / kWindowSeconds))) * step, tone, frameSamples), 0.9)
        << "the title's music";
    // Then the game's tone, at the emulator's pitch.
    double game = 0;
    for (const Stretch& heard : runs)
        if (heard.kind == 1 && heard.length >= size_t(0.5 / kWindowSeconds))
            game = std::max(game, BestMatch(wav, heard.first * step, (heard.first + heard.length) * step, tone, frameSamples));
    EXPECT_GT(game, 0.98) << "the game's tone after the music";
}

TEST_F(KavrimPlaySound, WithTheSoundSwitchOffTheGameIsSilent)
{
    // The title's Options (the sound switch is its first row), switched off,
    // closed; then quick play.
    ASSERT_NO_FATAL_FAILURE(Play("1 wait-scene Title\n+30 key Down\n+10 key Return\n+40 key Return\n+20 key Escape\n+40 key Return\n+30 key Return\n"
                                 "+1 wait-scene Game\n+90 quit\n"));
    const std::vector<double> loudness = Loudness(wav);
    // The title's music plays until the switch; from there on nothing sounds:
    // the rest of the menus, and the game's second and a half.
    const auto music = std::find_if(loudness.begin(), loudness.end(), [](double l) { return l > kToneRms; });
    const auto switched = std::find_if(music, loudness.end(), [](double l) { return l < kSilentRms; });
    const size_t off = music == loudness.end() ? 0 : size_t(switched - loudness.begin());
    ASSERT_GE(loudness.size() - off, size_t(1.2 / kWindowSeconds)) << "the game opened its output and ran its second and a half";
    for (size_t i = off; i < loudness.size(); ++i) EXPECT_LT(loudness[i], kSilentRms) << "at " << i * kWindowSeconds << " s";
}
} // namespace
