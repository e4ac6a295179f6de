// The music cartridges' 68000 waits (the V-blank on the status port closed by
// a word branch, a DBF to itself that paces the stream) are charged to the
// end of each run at once; interpreted pass by pass they must give the same
// console: every frame's picture, state and sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CartridgeConsole.h"
#include "tests/support/Hashes.h"
#include "tests/support/Player.h"

namespace
{

using namespace testsupport;

constexpr int kFrames = 180;
// 44,100 Hz at 60 frames a second, stereo.
constexpr size_t kSoundWords = 735 * 2;

struct FrameHashes
{
    uint64_t picture = 0, state = 0, sound = 0;
    bool operator==(const FrameHashes&) const = default;
};

std::vector<FrameHashes> play(const char* rom, bool skipWaits)
{
    CartridgeConsole c(builtCartridge("sound", rom));
    EXPECT_TRUE(c.loaded && c.initialised) << rom;
    c.console->setBusyWaitSkip(skipWaits);
    std::vector<uint8_t> state(consolestate::kRecordSize);
    std::vector<FrameHashes> frames;
    for (int i = 0; i < kFrames && c.initialised; ++i)
    {
        c.runFrames(1);
        c.console->getState(state.data());
        frames.push_back({fnv1a(c.console->getFrameBuffer(), kFramePixels * sizeof(uint32_t)),
                          fnv1a(state.data(), state.size()), fnv1a(c.sound.data(), kSoundWords * sizeof(int16_t))});
    }
    return frames;
}

class MusicWaits : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MusicWaits, SkippedGiveEveryFrameAsInterpreted)
{
    const std::vector<FrameHashes> interpreted = play(GetParam(), false);
    const std::vector<FrameHashes> skipped = play(GetParam(), true);
    ASSERT_EQ(interpreted.size(), size_t(kFrames));
    ASSERT_EQ(skipped.size(), interpreted.size());
    for (size_t i = 0; i < skipped.size(); ++i)
    {
        // The first difference says the most; later frames follow from it.
        ASSERT_EQ(skipped[i].picture, interpreted[i].picture) << GetParam() << ": the picture of frame " << i + 1;
        ASSERT_EQ(skipped[i].sound, interpreted[i].sound) << GetParam() << ": the sound of frame " << i + 1;
        ASSERT_EQ(skipped[i].state, interpreted[i].state) << GetParam() << ": the state after frame " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Sound, MusicWaits, ::testing::Values("music", "stream", "music_busy"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

} // namespace
