// A game continued from a state file sounds as the run that saved it, sample
// for sample: the FM synthesiser's operators and the square-wave generator's
// tones go on where they stood (the state file's sound part), for a game on
// the console and one on the add-on, saved at several points. A file of an
// earlier version, without the part, still loads and plays.
#include <gtest/gtest.h>

#include <algorithm>

#include "sarnix/sarnixState.h"
#include "tests/support/EarlierStateFiles.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/Sound.h"
#include "utils/StateFile.h"

namespace sound_state
{

constexpr int kOn = 300;

testsupport::Wav Sound(const std::vector<std::string>& args, const std::string& wav)
{
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--wav", wav});
    const testsupport::RunResult run = testsupport::runPlayer(all);
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    testsupport::Wav out;
    std::string error;
    EXPECT_TRUE(testsupport::readWav(wav, out, error)) << error;
    return out;
}

TEST(SoundState, AContinuedGameSoundsAsTheRunThatSavedSampleForSample)
{
    testsupport::TempFolder folder("sound-state");
    // The Z80 driving FM, square waves and the DAC; the add-on game with its PWM too.
    for (const std::string& game : {testsupport::builtCartridge("sound", "music"), testsupport::builtCartridge("mox", "mox_layers_other")})
    {
        SCOPED_TRACE(game);
        for (int saved : {1, 120, 600})
        {
            const std::string state = folder.path("s.state");
            const testsupport::RunResult run = testsupport::runPlayer({game, "--frames", std::to_string(saved), "--save-state", state});
            ASSERT_EQ(run.exitCode, 0) << run.describe();
            const testsupport::Wav straight = Sound({game, "--frames", std::to_string(saved + kOn)}, folder.path("straight.wav"));
            const testsupport::Wav continued = Sound({game, "--frames", std::to_string(kOn), "--load-state", state}, folder.path("continued.wav"));
            ASSERT_EQ(continued.channels, 2);
            ASSERT_GT(continued.interleaved.size(), 0u);
            ASSERT_EQ(straight.interleaved.size() * kOn, continued.interleaved.size() * size_t(saved + kOn));
            const std::vector<int16_t> tail(straight.interleaved.end() - long(continued.interleaved.size()), straight.interleaved.end());
            ASSERT_EQ(tail.size(), continued.interleaved.size());
            size_t first = 0;
            while (first < tail.size() && tail[first] == continued.interleaved[first]) ++first;
            EXPECT_EQ(first, tail.size()) << "saved at " << saved << ": the sound first differs at sample " << first / 2;
        }
    }
}

// The buttons held from each 23rd frame on, every fourth stretch none, as a
// pad script for a run that starts at frame `from` of the straight run.
std::string HeldButtons(int from, int frames)
{
    static const char* const kButtons[] = {"A", "B", "C", "X", "Y", "Z", "START", "MODE", "UP", "DOWN", "LEFT", "RIGHT"};
    std::string script;
    for (int stretch = 0; stretch * 23 < from + frames; ++stretch)
    {
        const int at = std::max(stretch * 23 - from, 0);
        if ((stretch + 1) * 23 <= from) continue; // over before the run starts
        std::string held;
        const uint32_t bits = uint32_t(stretch) * 2654435761u;
        for (int b = 0; b < 12 && stretch % 4 != 3; ++b)
            if ((bits >> (b + 4)) & 1) held += (held.empty() ? "" : "+") + std::string(kButtons[b]);
        script += std::to_string(at) + " 1 " + (held.empty() ? "-" : held) + "\n";
    }
    return script;
}

// A game shaped like real ones (the DAC's address written once and its data
// many times, two voices at an uneven rate paced by the FM's timer, six-button
// pads read across every frame's end, buttons changing): saved through a
// state file and continued, its sound, work RAM and picture are the straight
// run's, from near the start to late in the game.
TEST(SoundState, AGameOnADriverLikeRealOnesContinuesSampleForSample)
{
    testsupport::TempFolder folder("sound-state-stream");
    const std::string game = testsupport::builtCartridge("sound", "stream");
    for (int saved : {37, 370, 1110, 1998})
    {
        SCOPED_TRACE(saved);
        const std::string state = folder.path("s.state"), straightPads = folder.path("straight.pads"), continuedPads = folder.path("continued.pads");
        testsupport::writeText(straightPads, HeldButtons(0, saved + kOn));
        testsupport::writeText(continuedPads, HeldButtons(saved, kOn));
        const testsupport::RunResult run = testsupport::runPlayer({game, "--frames", std::to_string(saved), "--pads", straightPads, "--save-state", state});
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        const testsupport::Wav straight = Sound({game, "--frames", std::to_string(saved + kOn), "--pads", straightPads}, folder.path("straight.wav"));
        const testsupport::RunResult straightRun = testsupport::runPlayer({game, "--frames", std::to_string(saved + kOn), "--pads", straightPads, "--hash"});
        ASSERT_NE(straightRun.output.find("hash: "), std::string::npos) << straightRun.describe();
        const testsupport::RunResult continuedRun = testsupport::runPlayer({game, "--frames", std::to_string(kOn), "--pads", continuedPads, "--load-state", state, "--hash"});
        ASSERT_EQ(continuedRun.exitCode, 0) << continuedRun.describe();
        const auto hashes = [](const std::string& output)
        {
            const size_t at = std::min(output.find("hash: "), output.size());
            return output.substr(at, output.find('\n', at) - at);
        };
        EXPECT_EQ(hashes(continuedRun.output), hashes(straightRun.output)) << "work RAM and picture after the last frame";
        const testsupport::Wav continued = Sound({game, "--frames", std::to_string(kOn), "--pads", continuedPads, "--load-state", state}, folder.path("continued.wav"));
        ASSERT_EQ(straight.interleaved.size() * kOn, continued.interleaved.size() * size_t(saved + kOn));
        const std::vector<int16_t> tail(straight.interleaved.end() - long(continued.interleaved.size()), straight.interleaved.end());
        size_t first = 0;
        while (first < tail.size() && tail[first] == continued.interleaved[first]) ++first;
        EXPECT_EQ(first, tail.size()) << "the sound first differs at sample " << first / 2;
        EXPECT_GT(testsupport::rootMeanSquare(continued.channelSamples(0, 0, continued.frames())), 100.0);
    }
}

// An earlier version's file has only the registers: it loads and plays on.
TEST(SoundState, AnEarlierFileWithoutTheSoundsPartLoadsAndPlays)
{
    testsupport::TempFolder folder("sound-state-earlier");
    const std::string game = testsupport::builtCartridge("sound", "music"), state = folder.path("s.state");
    testsupport::RunResult run = testsupport::runPlayer({game, "--frames", "120", "--save-state", state});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    // The same moment as an earlier version wrote it: the raw image's key and identity.
    std::vector<uint8_t> record(consolestate::kRecordSize);
    std::string error;
    const std::vector<uint8_t> file = testsupport::readFile(state);
    uint32_t keyWord = 0;
    for (int i = 0; i < 4; ++i) keyWord |= uint32_t(file[statefile::kKeyWordOffset + size_t(i)] ^ cipher::kStateFileKeyByte) << (8 * i);
    ASSERT_TRUE(statefile::Read(state.c_str(), record.data(), keyWord, 0, error)) << error;
    testsupport::writeFile(state, testsupport::EarlierStateFile(record.data(), nullptr, keyWord, 1));
    const testsupport::Wav sound = Sound({game, "--frames", "60", "--load-state", state}, folder.path("earlier.wav"));
    EXPECT_GT(testsupport::rootMeanSquare(sound.channelSamples(0, 0, sound.frames())), 100.0);
}

} // namespace sound_state
