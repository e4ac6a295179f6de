// A game continued from a state file sounds as the run that saved it, sample
// for sample: the FM synthesiser's operators and the square-wave generator's
// tones go on where they stood (the state file's sound part), for a game on
// the console and one on the add-on, saved at several points. A file of an
// earlier version, without the part, still loads and plays.
#include <gtest/gtest.h>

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
