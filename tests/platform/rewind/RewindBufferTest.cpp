// The rewind buffer: how many pictures and states it keeps for a capacity,
// the order it gives them back in, and the host's use of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/EmuWrapper.h"
#include "platform/RewindBuffer.h"
#include "platform/Wrapper.h"
#include "tests/sarnix/ConsoleFixture.h"
#include "tests/support/Hashes.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"

namespace
{

// Every captured picture is filled with its frame number.
struct Rig
{
    explicit Rig(int32_t capacity)
        : picture(kFramePixels + 1), rewind(t.console.get(), capacity)
    {
    }
    void capture(uint32_t frames)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            const uint32_t frame = rewind.FrameCount();
            std::fill(picture.begin(), picture.end(), frame);
            t.console->frameCounter = frame;
            rewind.Capture(picture.data());
        }
    }
    // Pops one picture; returns the frame number it was filled with, or -1.
    int64_t pop()
    {
        std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
        if (!rewind.PopFrameRGB24(rgb.data(), kFrameWidth)) return -1;
        return int64_t{rgb[0]} << 16 | int64_t{rgb[1]} << 8 | rgb[2];
    }

    TestConsole t;
    std::vector<uint32_t> picture;
    RewindBuffer rewind;
};

struct KeptCase
{
    const char* name;
    int32_t capacity;
    uint32_t frames;
    int32_t interval, limit;
    size_t pictures, states;
};

class Kept : public testing::TestWithParam<KeptCase>
{
};

TEST_P(Kept, PicturesAndStatesAfterFrames)
{
    const KeptCase& c = GetParam();
    Rig rig(c.capacity);
    EXPECT_EQ(rig.rewind.PictureInterval(), c.interval);
    EXPECT_EQ(rig.rewind.PictureLimit(), c.limit);
    rig.capture(c.frames);
    EXPECT_EQ(rig.rewind.PicturesKept(), c.pictures);
    EXPECT_EQ(rig.rewind.StatesKept(), c.states);
}

INSTANTIATE_TEST_SUITE_P(Capacities, Kept,
                         testing::Values(KeptCase{"Ten600", 10, 600, 5, 108, 109, 10},
                                         KeptCase{"Ten5000", 10, 5000, 5, 108, 109, 11},
                                         KeptCase{"FourFirstFrame", 4, 1, 2, 90, 1, 1},
                                         KeptCase{"Four400", 4, 400, 2, 90, 91, 5},
                                         KeptCase{"Twelve2000", 12, 2000, 6, 110, 111, 13},
                                         KeptCase{"One1000", 1, 1000, 0, 120, 1, 2},
                                         KeptCase{"Zero1000", 0, 1000, 0, 120, 1, 1},
                                         KeptCase{"NegativeCountsAsZero", -5, 1000, 0, 120, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rewind, PopsNewestFirstThenNothing)
{
    Rig rig(4); // a picture every 2 frames, at most 91 kept
    rig.capture(400);
    for (int64_t frame = 398; frame >= 398 - 90 * 2; frame -= 2)
        ASSERT_EQ(rig.pop(), frame);
    EXPECT_EQ(rig.pop(), -1);
    EXPECT_EQ(rig.pop(), -1);
}

TEST(Rewind, RestoresTheOldestKeptState)
{
    Rig rig(2); // states at most 3: frames 120, 180, 240 of 300
    rig.capture(300);
    rig.t.console->frameCounter = 9999;
    ASSERT_TRUE(rig.rewind.Restore());
    EXPECT_EQ(rig.t.console->frameCounter, 120u);
    // The state stays kept: restoring again lands on the same frame.
    rig.t.console->frameCounter = 9999;
    ASSERT_TRUE(rig.rewind.Restore());
    EXPECT_EQ(rig.t.console->frameCounter, 120u);
}

TEST(Rewind, RestoreWithoutAStateChangesNothing)
{
    Rig rig(10);
    rig.t.console->frameCounter = 77;
    EXPECT_FALSE(rig.rewind.Restore());
    EXPECT_EQ(rig.t.console->frameCounter, 77u);
}

TEST(Rewind, ClearKeepsTheFrameCountAndSettings)
{
    Rig rig(10);
    rig.capture(130);
    rig.rewind.Clear();
    EXPECT_EQ(rig.rewind.PicturesKept(), 0u);
    EXPECT_EQ(rig.rewind.StatesKept(), 0u);
    EXPECT_EQ(rig.rewind.FrameCount(), 130u);
    rig.capture(5); // frames 130 to 134: one picture (130), no state
    EXPECT_EQ(rig.rewind.PicturesKept(), 1u);
    EXPECT_EQ(rig.rewind.StatesKept(), 0u);
}

struct PitchCase
{
    const char* name;
    int32_t pitch;
    int32_t written; // pixels written per row
};

class Pitch : public testing::TestWithParam<PitchCase>
{
};

TEST_P(Pitch, RowsStartAPitchApartAndStayInside)
{
    const PitchCase& c = GetParam();
    Rig rig(4);
    rig.capture(1);
    std::vector<uint8_t> out(static_cast<size_t>(kFrameHeight) * static_cast<size_t>(c.pitch) * 3, 0xEE);
    ASSERT_TRUE(rig.rewind.PopFrameRGB24(out.data(), c.pitch));
    for (int row = 0; row < kFrameHeight; ++row)
        for (int x = 0; x < c.pitch; ++x)
        {
            const uint8_t expected = x < c.written ? 0 : 0xEE; // frame 0 is black
            ASSERT_EQ(out[(static_cast<size_t>(row) * c.pitch + x) * 3], expected) << row << "," << x;
        }
}

INSTANTIATE_TEST_SUITE_P(Pitches, Pitch,
                         testing::Values(PitchCase{"Exact", 320, 320}, PitchCase{"Wide", 400, 320},
                                         PitchCase{"Narrow", 100, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rewind, NoRoomIsNoPop)
{
    Rig rig(4);
    rig.capture(1);
    uint8_t byte = 0;
    EXPECT_FALSE(rig.rewind.PopFrameRGB24(&byte, 0));
    EXPECT_FALSE(rig.rewind.PopFrameRGB24(nullptr, 320));
    EXPECT_EQ(rig.rewind.PicturesKept(), 1u);
}

// Packs the ROM image at `path` and loads it through the C interface.
void loadGame(const char* path, std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> rom;
    std::string error;
    ASSERT_TRUE(ReadCartridgeFile(path, rom, error)) << error;
    ASSERT_TRUE(PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), {}, blob, error)) << error;
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1);
}

// FNV-1a of a picture as the rewind buffer gives it back: 24-bit RGB.
uint64_t rgbHash(const uint8_t* rgb)
{
    return testsupport::fnv1a(rgb, static_cast<size_t>(kFramePixels) * 3);
}
uint64_t rgbHash(const uint32_t* pixels)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
    for (size_t i = 0; i < static_cast<size_t>(kFramePixels); ++i)
    {
        rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return rgbHash(rgb.data());
}

// The host captures after every frame and restores through the C interface.
TEST(RewindHost, WindsBackToTheOldestState)
{
    std::vector<uint8_t> blob;
    ASSERT_NO_FATAL_FAILURE(loadGame(VR_BINARY_DIR "/cartridges/demo/demo.bin", blob));
    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
    EXPECT_EQ(EmuRewindPopFrame(rgb.data(), kFrameWidth), 0) << "no rewind buffer yet";
    EmuRewindRestore(); // nothing to restore into: no effect

    EmuRewindCreate(10);
    EmuRewindCreate(3); // later calls change nothing
    ASSERT_EQ(EmuHost().GetRewind()->Capacity(), 10);
    for (int i = 0; i < 600; ++i)
        EmuRunFrameUnpaced();
    int pictures = 0;
    while (EmuRewindPopFrame(rgb.data(), kFrameWidth))
        ++pictures;
    EXPECT_EQ(pictures, 109);
    EmuRewindRestore();
    // The oldest state was captured after the first frame ran.
    EXPECT_EQ(EmuHost().Console().frameCounter, 1u);
    EmuShutdown();
    EXPECT_EQ(EmuHost().GetRewind(), nullptr) << "the game that could rewind has ended";
}

// Loading another game drops what the rewind buffer kept of the one before.
TEST(RewindHost, LoadingAGameForgetsThePreviousGame)
{
    std::vector<uint8_t> blob;
    ASSERT_NO_FATAL_FAILURE(loadGame(VR_BINARY_DIR "/cartridges/demo/demo.bin", blob));
    EmuRewindCreate(10);
    for (int i = 0; i < 120; ++i)
        EmuRunFrameUnpaced();
    ASSERT_GT(EmuHost().GetRewind()->StatesKept(), 0u);
    ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1);
    EXPECT_EQ(EmuHost().GetRewind()->StatesKept(), 0u);
    EXPECT_EQ(EmuHost().GetRewind()->PicturesKept(), 0u);
    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
    EXPECT_EQ(EmuRewindPopFrame(rgb.data(), kFrameWidth), 0);
    EmuShutdown();
}

// Capture costs nothing where nothing can rewind: a game that never asked for
// a buffer (sarnix-run, link and online play) keeps none whichever frame
// function runs it, and the game after one that rewound starts without one.
// A game that asked keeps one raw state a rewind moment (60 frames), never
// more, and a picture every interval.
TEST(RewindHost, OnlyAGameThatAskedCapturesAndOneStateAMoment)
{
    std::vector<uint8_t> blob;
    ASSERT_NO_FATAL_FAILURE(loadGame(VR_BINARY_DIR "/cartridges/demo/demo.bin", blob));
    EmuShutdown(); // whatever the tests before left
    ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1);
    const struct
    {
        const char* what;
        void (*frame)();
    } frames[] = {
        {"unpaced (sarnix-run, the app on the main thread)", [] { EmuRunFrameUnpaced(); }},
        {"with a period (online play)", [] { EmuRunFrameWithPeriod(0); }},
    };
    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
    for (const auto& f : frames)
    {
        for (int i = 0; i < 130; ++i) f.frame();
        EXPECT_EQ(EmuHost().GetRewind(), nullptr) << f.what;
        EXPECT_EQ(EmuRewindPopFrame(rgb.data(), kFrameWidth), 0) << f.what;
    }

    constexpr int32_t kAppCapacity = 15;
    EmuRewindCreate(kAppCapacity);
    const RewindBuffer* rewind = EmuHost().GetRewind();
    ASSERT_NE(rewind, nullptr);
    const uint32_t interval = static_cast<uint32_t>(rewind->PictureInterval());
    for (uint32_t played = 1; played <= 600; ++played)
    {
        EmuRunFrameUnpaced();
        ASSERT_EQ(rewind->StatesKept(), (played + RewindBuffer::kStateInterval - 1) / RewindBuffer::kStateInterval)
            << "after " << played << " frames";
        ASSERT_EQ(rewind->PicturesKept(), (played + interval - 1) / interval) << "after " << played << " frames";
    }

    EmuShutdown();
    EXPECT_EQ(EmuHost().GetRewind(), nullptr);
    ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1);
    for (int i = 0; i < 130; ++i) EmuRunFrameWithPeriod(0);
    EXPECT_EQ(EmuHost().GetRewind(), nullptr) << "the next game (online play) asked for none";
    EXPECT_EQ(EmuRewindPopFrame(rgb.data(), kFrameWidth), 0);
    EmuShutdown();
}

// A cartridge whose every frame differs, played long enough that both lists
// recycle every entry at least once: each kept picture is the frame it was taken
// at, none lost or left over from an earlier frame, and play wound back runs
// on exactly as it ran the first time. (The buffer lives as long as the
// process: its settings and frame count are whatever the tests before left.)
TEST(RewindHost, EveryKeptStepIsItsOwnFrame)
{
    std::vector<uint8_t> blob;
    ASSERT_NO_FATAL_FAILURE(loadGame(VR_BINARY_DIR "/cartridges/video/video_scroll.bin", blob));
    EmuRewindCreate(10);
    const RewindBuffer& rewind = *EmuHost().GetRewind();
    const uint32_t base = rewind.FrameCount();
    const uint32_t interval = static_cast<uint32_t>(rewind.PictureInterval());
    ASSERT_GT(interval, 0u);
    const int kFrames = 60 * 2 * (rewind.Capacity() + 2);
    // Frame i here is capture base + i. The oldest state kept: the capacity + 1
    // newest of those taken every 60 frames.
    std::vector<int> states;
    for (int i = 0; i < kFrames; ++i)
        if ((base + uint32_t(i)) % RewindBuffer::kStateInterval == 0) states.push_back(i);
    ASSERT_GT(states.size(), 2 * (static_cast<size_t>(rewind.Capacity()) + 1)) << "every state node must recycle";
    const int oldest = states[states.size() - static_cast<size_t>(rewind.Capacity()) - 1];
    constexpr int kAfterRestore = 40;
    std::vector<uint64_t> shown(kFrames); // the pictures the checks below look at
    for (int i = 0; i < kFrames; ++i)
    {
        EmuRunFrameUnpaced();
        if ((base + uint32_t(i)) % interval == 0 || (i > oldest && i <= oldest + kAfterRestore))
            shown[size_t(i)] = rgbHash(EmuHost().GetFrameBuffer());
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
    int popped = 0;
    for (int i = kFrames - 1; i >= 0 && popped <= rewind.PictureLimit(); --i)
    {
        if ((base + uint32_t(i)) % interval != 0) continue;
        ASSERT_TRUE(EmuRewindPopFrame(rgb.data(), kFrameWidth)) << "frame " << i;
        ASSERT_EQ(rgbHash(rgb.data()), shown[size_t(i)]) << "the picture kept at frame " << i;
        ++popped;
    }
    ASSERT_EQ(popped, rewind.PictureLimit() + 1);
    EXPECT_EQ(EmuRewindPopFrame(rgb.data(), kFrameWidth), 0);
    EmuRewindRestore();
    for (int i = oldest + 1; i <= oldest + kAfterRestore; ++i)
    {
        EmuRunFrameUnpaced();
        ASSERT_EQ(rgbHash(EmuHost().GetFrameBuffer()), shown[size_t(i)]) << "frame " << i << " again";
    }
    EmuShutdown();
}

} // namespace

namespace rewind_add_on
{

// Work RAM, SDRAM and picture of the frame just run.
std::string frameHashes()
{
    const SarnixConsole& c = EmuHost().Console();
    char text[96];
    std::snprintf(text, sizeof text, "%016llx %016llx %016llx",
                  static_cast<unsigned long long>(testsupport::fnv1a(c.ram, kWorkRamSize)),
                  static_cast<unsigned long long>(testsupport::fnv1a(c.mox.sdram, sizeof c.mox.sdram)),
                  static_cast<unsigned long long>(testsupport::fnv1a(c.getFrameBuffer(), sizeof(uint32_t) * kFramePixels)));
    return text;
}

// An add-on game (both SH-2s drawing, PWM, the 68000 on FM and the console's
// own layer) wound back goes on from the kept moment as it went the first
// time: ours, and the same under a system name not ours; and a game on a
// sample driver like real ones (the DAC's address written once, the FM's
// timer pacing it, six-button pads read across every frame's end).
class RewindGame : public testing::TestWithParam<const char*>
{
};

TEST_P(RewindGame, GoesOnFromTheKeptMomentAsBefore)
{
    std::vector<uint8_t> blob;
    const std::string game = GetParam();
    ASSERT_NO_FATAL_FAILURE(loadGame((std::string(VR_BINARY_DIR "/cartridges/") + game + ".bin").c_str(), blob));
    EmuRewindCreate(4);
    std::vector<std::string> first(901);
    for (int frame = 1; frame <= 900; ++frame)
    {
        EmuRunFrameUnpaced();
        first[static_cast<size_t>(frame)] = frameHashes();
    }
    ASSERT_EQ(EmuHost().Console().moxMode, game.starts_with("mox/"));
    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
    while (EmuRewindPopFrame(rgb.data(), kFrameWidth)) {}
    EmuRewindRestore();
    // Five moments kept, a state every 60 frames, the first after frame 1.
    ASSERT_EQ(EmuHost().Console().frameCounter, 601u);
    EXPECT_EQ(frameHashes().substr(0, 33), first[601].substr(0, 33)) << "the kept moment's work RAM and SDRAM";
    for (int frame = 602; frame <= 900; ++frame)
    {
        EmuRunFrameUnpaced();
        ASSERT_EQ(frameHashes(), first[static_cast<size_t>(frame)]) << "work RAM, SDRAM, picture first differ at frame " << frame;
    }
    EmuShutdown();
}

INSTANTIATE_TEST_SUITE_P(Games, RewindGame, testing::Values("mox/mox_layers", "mox/mox_layers_other", "sound/stream"),
                         [](const auto& info)
                         {
                             std::string name = info.param;
                             return name.substr(name.find('/') + 1);
                         });

} // namespace rewind_add_on
