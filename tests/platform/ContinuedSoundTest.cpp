// A game taken back to a moment sounds as it sounded the first time, sample
// for sample, whichever way the moment was kept: by rewind, as the whole
// machine the C interface gives (what link play and the online catch-up
// move), or in a state file. The games play FM, square waves and the DAC on
// the Z80, one of them on the add-on with its PWM too.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace continued_sound
{

enum class Way
{
    Rewind,
    MachineState,
    StateFile,
};

struct Case
{
    const char* name;
    const char* folder;
    const char* cartridge;
    Way way;
};

// Rewind keeps a state every 60 frames, five of them at capacity 4: after
// 900 frames the oldest is the one taken after frame 601.
constexpr int32_t kRewindCapacity = 4;
constexpr int kFrames = 900;
constexpr int kMoment = 601;

std::vector<int16_t> frameSamples()
{
    const int16_t* samples = EmuHost().SoundFrame();
    return {samples, samples + 2 * EmuHost().SamplesPerFrame()};
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ContinuedSound : public testing::TestWithParam<Case>
{
};

TEST_P(ContinuedSound, EverySampleAfterTheMomentIsTheStraightRuns)
{
    const Case& c = GetParam();
    testsupport::TempFolder folder("continued-sound");
    const std::string stateFile = folder.path("moment.state");
    const std::vector<uint8_t> rom = testsupport::readFile(testsupport::builtCartridge(c.folder, c.cartridge));
    ASSERT_FALSE(rom.empty());
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    ASSERT_EQ(EmuLoadRawGame(rom.data(), static_cast<int32_t>(rom.size()), 0, nullptr), 1);
    if (c.way == Way::Rewind) EmuRewindCreate(kRewindCapacity);

    std::vector<std::vector<int16_t>> straight(kFrames + 1);
    std::vector<uint8_t> machine;
    for (int frame = 1; frame <= kFrames; ++frame)
    {
        EmuRunFrameUnpaced();
        straight[size_t(frame)] = frameSamples();
        if (frame != kMoment) continue;
        if (c.way == Way::MachineState)
        {
            machine.resize(size_t(EmuGetMachineStateSize()));
            ASSERT_EQ(EmuGetMachineState(machine.data(), int32_t(machine.size())), int32_t(machine.size()));
        }
        if (c.way == Way::StateFile)
        {
            ASSERT_EQ(EmuSaveStateFile(stateFile.c_str()), 1);
        }
    }

    switch (c.way)
    {
    case Way::Rewind:
    {
        std::vector<uint8_t> rgb(size_t(kFramePixels) * 3);
        while (EmuRewindPopFrame(rgb.data(), kFrameWidth)) {}
        EmuRewindRestore();
        break;
    }
    case Way::MachineState: ASSERT_EQ(EmuSetMachineState(machine.data(), int32_t(machine.size())), 1); break;
    case Way::StateFile: ASSERT_EQ(EmuLoadStateFile(stateFile.c_str(), 0), 1); break;
    }
    ASSERT_EQ(EmuHost().Console().frameCounter, uint32_t(kMoment));

    size_t differing = 0, heard = 0;
    int firstFrame = 0;
    for (int frame = kMoment + 1; frame <= kFrames; ++frame)
    {
        EmuRunFrameUnpaced();
        const std::vector<int16_t> got = frameSamples();
        const std::vector<int16_t>& want = straight[size_t(frame)];
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            heard += want[i] != 0;
            if (got[i] == want[i]) continue;
            ++differing;
            if (firstFrame == 0) firstFrame = frame;
        }
    }
    EmuShutdown();
    EXPECT_GT(heard, 0u) << "the game was silent: nothing to compare";
    EXPECT_EQ(differing, 0u) << "samples that differ from the straight run's, the first in frame " << firstFrame;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ContinuedSound,
    testing::Values(Case{"MusicRewound", "sound", "music", Way::Rewind},
                    Case{"MusicFromTheMachineState", "sound", "music", Way::MachineState},
                    Case{"MusicFromAStateFile", "sound", "music", Way::StateFile},
                    Case{"StreamRewound", "sound", "stream", Way::Rewind},
                    Case{"StreamFromTheMachineState", "sound", "stream", Way::MachineState},
                    Case{"AddOnRewound", "mox", "mox_layers", Way::Rewind},
                    Case{"AddOnFromTheMachineState", "mox", "mox_layers", Way::MachineState},
                    Case{"AddOnFromAStateFile", "mox", "mox_layers", Way::StateFile}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace continued_sound
