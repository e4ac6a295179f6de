// The moving video cartridges (scrolling planes and window, shadow/highlight
// with operator sprites, a crowd of sprites, two per-line H-interrupt
// scrolls, two main loops waiting on the status port) and the busy music player replayed frame by frame: every frame's picture, console state and sound
// must hash as recorded in tests/sarnix/video/motion/<name>.txt. With
// VR_MOTION_RECORD=1 the test writes those files instead (after a deliberate
// change to what the console shows, and only then).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CartridgeConsole.h"
#include "tests/support/Hashes.h"
#include "tests/support/Player.h"

namespace
{

using namespace testsupport;

constexpr int kFrames = 240;
// 44,100 Hz at 60 frames a second, stereo.
constexpr size_t kSoundWords = 735 * 2;

struct FrameHashes
{
    uint64_t picture = 0, state = 0, sound = 0;
    bool operator==(const FrameHashes&) const = default;
};

// A cartridge's folder under cartridges/ and its name there; `name` names
// its recording.
struct Moving
{
    const char* folder;
    const char* rom;
    const char* name;
};

// `reference`: the console's fast paths off (the busy-wait and status-wait skips, the Z80's
// direct RAM, the FM's batched samples), which must give the same frames.
std::vector<FrameHashes> replay(const Moving& cartridge, bool reference)
{
    const std::string name = cartridge.name;
    CartridgeConsole c(builtCartridge(cartridge.folder, cartridge.rom));
    EXPECT_TRUE(c.loaded && c.initialised) << name;
    if (reference)
    {
        c.console->setBusyWaitSkip(false);
        c.console->setZ80RamDirect(false);
        c.console->sound.setFmBatched(false);
    }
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

std::string fixturePath(const std::string& name)
{
    return sourcePath("tests/sarnix/video/motion/" + name + ".txt");
}

std::vector<FrameHashes> readFixture(const std::string& path)
{
    std::vector<FrameHashes> frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int frame = 0;
        FrameHashes h;
        fields >> frame >> std::hex >> h.picture >> h.state >> h.sound;
        if (!fields || frame != int(frames.size()) + 1) break; // a damaged file compares short
        frames.push_back(h);
    }
    return frames;
}

void writeFixture(const std::string& path, const std::vector<FrameHashes>& frames)
{
    std::ofstream out(path);
    out << "# frame, then FNV-1a hashes of the picture, the console state and the sound\n";
    for (size_t i = 0; i < frames.size(); ++i)
    {
        char text[80];
        std::snprintf(text, sizeof text, "%zu %016llx %016llx %016llx\n", i + 1,
                      static_cast<unsigned long long>(frames[i].picture),
                      static_cast<unsigned long long>(frames[i].state),
                      static_cast<unsigned long long>(frames[i].sound));
        out << text;
    }
}

class MotionRecord : public ::testing::TestWithParam<Moving>
{
};

void expectAsRecorded(const std::string& name, const std::vector<FrameHashes>& frames)
{
    const std::vector<FrameHashes> expected = readFixture(fixturePath(name));
    ASSERT_EQ(expected.size(), frames.size()) << fixturePath(name) << " is missing or damaged";
    for (size_t i = 0; i < frames.size(); ++i)
    {
        // The first difference says the most; later frames follow from it.
        ASSERT_EQ(frames[i].picture, expected[i].picture) << name << ": the picture of frame " << i + 1;
        ASSERT_EQ(frames[i].sound, expected[i].sound) << name << ": the sound of frame " << i + 1;
        ASSERT_EQ(frames[i].state, expected[i].state) << name << ": the state after frame " << i + 1;
    }
}

TEST_P(MotionRecord, EveryFrameAsRecorded)
{
    const std::string name = GetParam().name;
    const std::vector<FrameHashes> frames = replay(GetParam(), false);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    if (const char* record = std::getenv("VR_MOTION_RECORD"); record && std::string(record) == "1")
    {
        writeFixture(fixturePath(name), frames);
        GTEST_SKIP() << "recorded " << fixturePath(name);
    }
    expectAsRecorded(name, frames);
}

TEST_P(MotionRecord, EveryFrameAsRecordedWithTheFastPathsOff)
{
    const std::vector<FrameHashes> frames = replay(GetParam(), true);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    expectAsRecorded(GetParam().name, frames);
}

// The Z80 is one record for every console of the process: a console made
// after another has played music must start as the first one did.
TEST(MotionRecordConsoles, StartTheSameAfterAnotherHasRun)
{
    auto firstFrameState = []
    {
        CartridgeConsole c(builtCartridge("video", "video_scroll"));
        std::vector<uint8_t> state(consolestate::kRecordSize);
        c.runFrames(1);
        c.console->getState(state.data());
        return state;
    };
    const std::vector<uint8_t> before = firstFrameState();
    {
        CartridgeConsole music(builtCartridge("sound", "music_busy"));
        music.runFrames(30);
    }
    EXPECT_TRUE(firstFrameState() == before);
}

INSTANTIATE_TEST_SUITE_P(Video, MotionRecord,
                         ::testing::Values(Moving{"video", "video_scroll", "scroll"},
                                           Moving{"video", "video_operators", "operators"},
                                           Moving{"video", "video_crowd", "crowd"},
                                           Moving{"video", "video_linescroll", "linescroll"},
                                           Moving{"video", "video_linescroll_busy", "linescroll_busy"},
                                           Moving{"video", "video_platform", "platform"},
                                           Moving{"video", "video_shadow_busy", "shadow_busy"},
                                           Moving{"sound", "music_busy", "music_busy"}),
                         [](const ::testing::TestParamInfo<Moving>& i) { return std::string(i.param.name); });

} // namespace
