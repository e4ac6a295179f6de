// An add-on game saved is an add-on game continued: the whole machine (the
// console record and the add-on's block) captured at a frame and loaded into
// a fresh console, or into one already running the add-on, gives the next
// 300 frames' work RAM, SDRAM and picture of the run that saved (the sound
// too but for the phases of the FM and square-wave generators, which the
// console record has no room for). The
// cartridge is shaped like the add-on's games: both SH-2s drawing polygons
// into the frame buffers, the slave mixing PWM, the 68000 playing FM and
// PSG music and drawing the console's own layer under the add-on's; and one
// whose SH-2s run code they rewrite between its runs, in SDRAM and in the
// cache's data array, where a decoded word of the loading console's own run
// must not outlive the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixSoundState.h"
#include "sarnix/sarnixState.h"
#include "tests/support/CartridgeConsole.h"
#include "tests/support/Hashes.h"
#include "tests/support/Player.h"

// Named: the folder's test files are compiled as one unit.
namespace mox_state
{

using testsupport::CartridgeConsole;
using testsupport::fnv1a;

constexpr int kFramesAfter = 300;
constexpr uint32_t kGame = 0x1A7E5000u;

std::unique_ptr<CartridgeConsole> addOnConsole(const char* cartridge = "mox_layers")
{
    ConsoleInitParams params;
    params.addOnGame = true; // its header names the add-on, as the host reads it
    params.gameIdentity = kGame;
    auto c = std::make_unique<CartridgeConsole>(testsupport::readFile(testsupport::builtCartridge("mox", cartridge)),
                                                kRegionOverseas, params);
    EXPECT_TRUE(c->loaded && c->initialised);
    return c;
}

struct FrameHashes
{
    uint64_t workRam, sdram, picture;
};

FrameHashes hashes(const CartridgeConsole& c)
{
    const SarnixConsole& s = *c.console;
    return {fnv1a(s.ram, kWorkRamSize), fnv1a(s.mox.sdram, sizeof s.mox.sdram),
            fnv1a(s.getFrameBuffer(), sizeof(uint32_t) * kFramePixels)};
}

std::vector<FrameHashes> runAndHash(CartridgeConsole& c, int frames)
{
    std::vector<FrameHashes> out;
    for (int i = 0; i < frames; ++i)
    {
        c.runFrames(1);
        out.push_back(hashes(c));
    }
    return out;
}

std::vector<uint8_t> machineState(SarnixConsole& console)
{
    std::vector<uint8_t> state(console.machineStateSize());
    console.getMachineState(state.data());
    return state;
}

struct ResumeCase
{
    const char* name;
    int saveFrame;
    int loaderFramesFirst; // frames the loading console runs on its own first
    const char* cartridge = "mox_layers";
};

class Resume : public testing::TestWithParam<ResumeCase>
{
};

TEST_P(Resume, TheNextFramesAreTheSavingRunsFrames)
{
    const ResumeCase& c = GetParam();
    std::vector<uint8_t> saved;
    std::vector<FrameHashes> expected;
    {
        auto straight = addOnConsole(c.cartridge);
        straight->runFrames(c.saveFrame);
        saved = machineState(*straight->console);
        expected = runAndHash(*straight, kFramesAfter);
    }
    ASSERT_EQ(saved.size(), consolestate::kRecordSize + moxstate::kBlockSize + soundstate::kBlockSize);
    auto resumed = addOnConsole(c.cartridge);
    resumed->runFrames(c.loaderFramesFirst);
    std::string reason;
    ASSERT_TRUE(resumed->console->loadMachineState(saved.data(), saved.size(), reason)) << reason;
    EXPECT_EQ(resumed->console->frameCounter, static_cast<uint32_t>(c.saveFrame));
    const std::vector<FrameHashes> got = runAndHash(*resumed, kFramesAfter);
    for (size_t i = 0; i < got.size(); ++i)
    {
        const int frame = c.saveFrame + 1 + static_cast<int>(i);
        ASSERT_EQ(got[i].workRam, expected[i].workRam) << "work RAM first differs at frame " << frame;
        ASSERT_EQ(got[i].sdram, expected[i].sdram) << "SDRAM first differs at frame " << frame;
        // A console that ran before keeps its last picture where the first
        // frame, in the narrow mode a reset starts in, draws nothing.
        if (i > 0 || c.loaderFramesFirst == 0)
        {
            ASSERT_EQ(got[i].picture, expected[i].picture) << "the picture first differs at frame " << frame;
        }
    }
    // The saved and the loaded machine are one: saving again gives the same bytes.
    auto again = addOnConsole(c.cartridge);
    ASSERT_TRUE(again->console->loadMachineState(saved.data(), saved.size(), reason)) << reason;
    const std::vector<uint8_t> resaved = machineState(*again->console);
    ASSERT_EQ(resaved.size(), saved.size());
    const auto differ = std::mismatch(resaved.begin(), resaved.end(), saved.begin());
    EXPECT_TRUE(differ.first == resaved.end()) << "saved again, byte " << (differ.first - resaved.begin()) << " differs";
}

INSTANTIATE_TEST_SUITE_P(
    SavePoints, Resume,
    testing::Values(ResumeCase{"BeforeTheAddOnIsOn", 0, 0},
                    ResumeCase{"BeforeTheAddOnIsOnIntoARunningAddOn", 0, 200},
                    ResumeCase{"WhileItBoots", 3, 0},
                    ResumeCase{"InPlay", 600, 0},
                    ResumeCase{"InPlayIntoARunningAddOn", 600, 137},
                    ResumeCase{"RewrittenCodeInPlay", 122, 0, "mox_loops"},
                    ResumeCase{"RewrittenCodeIntoItsOwnRun", 122, 77, "mox_loops"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a console refuses of a whole machine's bytes, leaving itself as it was.
TEST(MachineState, RefusalsLeaveTheConsoleAsItWas)
{
    std::vector<uint8_t> good;
    {
        auto c = addOnConsole();
        c->runFrames(120);
        good = machineState(*c->console);
    }
    const std::vector<uint8_t> record(good.begin(), good.begin() + consolestate::kRecordSize);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool addOnGame;
        const char* reason;
    };
    std::vector<uint8_t> flipped = good;
    flipped[consolestate::kRecordSize + moxstate::kBlockSize / 2] ^= 0x20;
    std::vector<uint8_t> short1 = good;
    short1.pop_back();
    std::vector<uint8_t> otherGame = good;
    otherGame[consolestate::kGameIdentityOffset] ^= 1;
    const Case cases[] = {
        {"AddOnStateIntoABaseGame", good, false, "it holds the add-on's part, and this game does not use the add-on"},
        {"BaseStateIntoAnAddOnGame", record, true, "the state has no part of the add-on"},
        {"DamagedAddOnPart", flipped, true, "damaged: the add-on's part fails its checksum"},
        {"ShortByAByte", short1, true, "bytes are no console state"},
        {"AnotherGame", otherGame, true, "the state belongs to another game"},
    };
    for (const Case& c : cases)
    {
        ConsoleInitParams params;
        params.addOnGame = c.addOnGame;
        params.gameIdentity = kGame;
        // A base game: the cartridge never switches the add-on on in its first frames.
        CartridgeConsole console(testsupport::readFile(testsupport::builtCartridge(c.addOnGame ? "mox" : "demo",
                                                                                   c.addOnGame ? "mox_layers" : "demo")),
                                 kRegionOverseas, params);
        console.runFrames(5);
        const std::vector<uint8_t> before = machineState(*console.console);
        std::string reason;
        EXPECT_FALSE(console.console->loadMachineState(c.bytes.data(), c.bytes.size(), reason)) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(machineState(*console.console), before) << c.name << ": half loaded";
    }
}

// A block that passes its checks but holds any bytes (one made by hand) still
// loads into a console that runs on: every field is held to its range.
TEST(MachineState, AnyBlockThatPassesItsChecksRuns)
{
    auto c = addOnConsole();
    c->runFrames(60);
    std::vector<uint8_t> state = machineState(*c->console);
    std::mt19937 rng(0x30C5);
    for (int run = 0; run < 6; ++run)
    {
        uint8_t* block = state.data() + consolestate::kRecordSize;
        for (size_t i = moxstate::kFieldsOffset; i < moxstate::kBlockSize; ++i)
            block[i] = run == 0 ? 0xFF : static_cast<uint8_t>(rng());
        const uint32_t sum = moxstate::BlockChecksum(block, moxstate::kBlockSize);
        std::memcpy(block + moxstate::kChecksumOffset, &sum, sizeof sum);
        std::string reason;
        ASSERT_TRUE(c->console->loadMachineState(state.data(), state.size(), reason)) << reason;
        c->runFrames(10);
    }
}

} // namespace mox_state
