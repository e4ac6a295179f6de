// The music cartridges' 68000 waits (the V-blank on the status port closed by
// a word branch, a DBF to itself that paces the stream, a flag in work RAM
// that the V-interrupt sets) are charged to the end of each run at once; interpreted pass by pass they must
// give the same console: after every frame the same picture, state and sound. (The consoles play one after
// the other: the Z80 is one record for the whole process.)
#include <gtest/gtest.h>

#include <algorithm>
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

// One hash a frame of its picture, then the state after it, then its sound.
std::vector<uint64_t> framesOf(const std::string& rom, bool skipWaits)
{
    CartridgeConsole c(builtCartridge("sound", rom));
    EXPECT_TRUE(c.loaded && c.initialised) << rom;
    c.console->setBusyWaitSkip(skipWaits);
    std::vector<uint8_t> state(consolestate::kRecordSize);
    std::vector<uint64_t> frames;
    while (c.initialised && frames.size() < size_t(kFrames))
    {
        c.runFrames(1);
        c.console->getState(state.data());
        uint64_t h = fnv1a(c.console->getFrameBuffer(), kFramePixels * sizeof(uint32_t));
        h = fnv1a(state.data(), state.size(), h);
        frames.push_back(fnv1a(c.sound.data(), kSoundWords * sizeof(int16_t), h));
    }
    return frames;
}

class MusicWaits : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MusicWaits, SkippedGiveEveryFrameAsInterpreted)
{
    const std::vector<uint64_t> interpreted = framesOf(GetParam(), false);
    const std::vector<uint64_t> skipped = framesOf(GetParam(), true);
    ASSERT_EQ(interpreted.size(), size_t(kFrames));
    ASSERT_EQ(skipped.size(), interpreted.size());
    const auto differ = std::mismatch(skipped.begin(), skipped.end(), interpreted.begin());
    EXPECT_TRUE(differ.first == skipped.end())
        << GetParam() << ": frame " << (differ.first - skipped.begin()) + 1 << " and on differ";
}

INSTANTIATE_TEST_SUITE_P(Sound, MusicWaits, ::testing::Values("music", "stream", "music_busy"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

} // namespace
