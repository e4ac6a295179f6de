// State files through the C interface and the headless player: a save made
// with the demo cartridge loads back, refusals leave the game as it was, and
// only a file without the state-file signature is read as an older save.
#include <gtest/gtest.h>

#include <random>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "sarnix/sarnixState.h"
#include "tests/support/Player.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"
#include "utils/GameIdentity.h"
#include "utils/Keystream.h"

namespace
{

const std::string kDemo = testsupport::builtCartridge("demo", "demo");
constexpr uint32_t kFrameCount = 0xFF0000; // the demo's frame counter in work RAM

// The demo, or with `otherGame` another game of the same key: the demo with
// one byte of its code changed (raw images are all packed with one key).
std::vector<uint8_t> demoBlob(uint32_t keyWord, bool otherGame = false)
{
    std::vector<uint8_t> rom, blob;
    std::string error;
    EXPECT_TRUE(ReadCartridgeFile(kDemo, rom, error)) << error;
    if (otherGame) rom.back() ^= 0x5A;
    CartridgePackOptions options;
    options.keyWord = keyWord;
    EXPECT_TRUE(PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), options, blob, error)) << error;
    return blob;
}

// A game's identity as its folders show it: the first 8 digits of the ROM's SHA-256.
std::string ShortHash(const std::string& rom)
{
    const testsupport::RunResult run = testsupport::runProgram("/usr/bin/sha256sum", {rom});
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    return run.output.substr(0, 8);
}

std::vector<uint8_t> currentState()
{
    std::vector<uint8_t> record(consolestate::kRecordSize);
    EmuGetState(record.data());
    return record;
}

class HostState : public testing::Test
{
protected:
    void SetUp() override
    {
        EmuConfigure();
        EmuHost().DisableAudioDevice();
        load(0x1F2E3D4Cu);
    }
    void load(uint32_t keyWord, bool otherGame = false)
    {
        const std::vector<uint8_t> blob = demoBlob(keyWord, otherGame);
        ASSERT_EQ(EmuLoadGame(blob.data(), static_cast<int32_t>(blob.size())), 1);
    }
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            EmuRunFrameUnpaced();
    }
    std::string path(const char* name) const { return folder.path(name); }
    testsupport::TempFolder folder;
};

TEST_F(HostState, ASavedStateLoadsBack)
{
    run(40);
    const uint32_t demoCount = EmuReadMemory(kFrameCount, 0, 0);
    ASSERT_EQ(EmuSaveStateFile(path("s.state").c_str()), 1);
    run(25);
    ASSERT_EQ(EmuLoadStateFile(path("s.state").c_str(), 0xDEADBEEF), 1); // the word is for older saves only
    EXPECT_EQ(EmuHost().Console().frameCounter, 40u);
    EXPECT_EQ(EmuReadMemory(kFrameCount, 0, 0), demoCount);
}

std::string stateRefusal()
{
    char reason[256];
    const int32_t length = EmuGetStateRefusal(reason, sizeof reason);
    EXPECT_LT(length, int32_t(sizeof reason));
    return reason;
}

// Another game's state, however it comes: a file of another key, a file of
// the same key, a record handed over as link and online play hand them.
TEST_F(HostState, AStateOfAnotherGameIsRefusedSayingSoAndChangesNothing)
{
    run(10);
    ASSERT_EQ(EmuSaveStateFile(path("s.state").c_str()), 1);
    const std::vector<uint8_t> demo = currentState();
    const std::string demoIdentity = ShortHash(kDemo);
    ASSERT_EQ(demoIdentity.size(), 8u);

    load(0x0BADC0DE);
    run(5);
    std::vector<uint8_t> before = currentState();
    EXPECT_EQ(EmuLoadStateFile(path("s.state").c_str(), 0), 0);
    EXPECT_EQ(stateRefusal(), "the state belongs to another game (it was saved with another cartridge's key)");
    EXPECT_EQ(currentState(), before);

    load(0x1F2E3D4Cu, true);
    run(5);
    before = currentState();
    const std::string other = GameIdentityText(consolestate::RecordGameIdentity(before.data()));
    ASSERT_NE(other, demoIdentity);
    const std::string line = "the state belongs to another game (" + demoIdentity + "), not to this one (" + other + ")";
    EXPECT_EQ(EmuLoadStateFile(path("s.state").c_str(), 0), 0);
    EXPECT_EQ(stateRefusal(), line);
    EXPECT_EQ(currentState(), before);
    EmuSetState(demo.data());
    EXPECT_EQ(stateRefusal(), line);
    EXPECT_EQ(currentState(), before);

    // Its own state loads, and the reason is gone.
    EmuSetState(before.data());
    EXPECT_EQ(stateRefusal(), "");
}

// A record of an earlier version names no game (its tail was left clear).
TEST_F(HostState, AStateOfAnEarlierVersionStillLoads)
{
    run(10);
    std::vector<uint8_t> earlier = currentState();
    std::fill(earlier.end() - 4, earlier.end(), 0);
    run(5);
    EmuSetState(earlier.data());
    EXPECT_EQ(stateRefusal(), "");
    EXPECT_EQ(EmuHost().Console().frameCounter, 10u);
}

TEST_F(HostState, ARefusedStateFileIsNeverTakenForAnOlderSave)
{
    run(10);
    std::vector<uint8_t> file(consolestate::kOldSaveSize);
    const char signature[] = {'V', 'L', 'Q', 'T'};
    std::copy(signature, signature + 4, file.begin());
    testsupport::writeFile(path("signed.sav"), file);
    const std::vector<uint8_t> before = currentState();
    EXPECT_EQ(EmuLoadStateFile(path("signed.sav").c_str(), 0), 0);
    EXPECT_EQ(currentState(), before);
}

TEST_F(HostState, AFileThatIsNoStateFileLoadsAsAnOlderSave)
{
    std::vector<uint8_t> image(consolestate::kOldSaveSize);
    image[78] = 0x02; // pc 0x200, in the demo's code
    image[90] = 0x27; // supervisor, mask 7
    image[96] = 0x12; // work RAM word at 0xFF0000, big-endian
    image[97] = 0x34;
    Keystream(0x600D).apply(image.data(), image.size());
    testsupport::writeFile(path("old.sav"), image);
    ASSERT_EQ(EmuLoadStateFile(path("old.sav").c_str(), 0x600D), 1);
    EXPECT_EQ(EmuReadMemory(0xFF0000, 1, 0), 0x1234u);
    const std::vector<uint8_t> record = currentState();
    EXPECT_EQ(record[consolestate::kWorkRamOffset], 0x34);
    EXPECT_EQ(record[consolestate::kWorkRamOffset + 1], 0x12);
}

TEST_F(HostState, RefusalsSayWhy)
{
    testsupport::writeFile(path("short.sav"), std::vector<uint8_t>(consolestate::kOldSaveSize - 1));
    EXPECT_EQ(EmuLoadStateFile(path("short.sav").c_str(), 0), 0);
    EXPECT_EQ(stateRefusal(), "not a state file: 141162 bytes, with neither a state file's signature nor an older save's 141163 bytes");
    testsupport::writeFile(path("zeros.sav"), std::vector<uint8_t>(consolestate::kOldSaveSize));
    const std::vector<uint8_t> before = currentState();
    EXPECT_EQ(EmuLoadStateFile(path("zeros.sav").c_str(), 0), 0);
    EXPECT_EQ(stateRefusal(), "not a state: it has an older save's size but not its marks (its 68000 program counter (0x000000) points where no game's code runs)");
    EXPECT_EQ(currentState(), before);
    EXPECT_EQ(EmuLoadStateFile(nullptr, 0), 0);
    EXPECT_EQ(EmuSaveStateFile(nullptr), 0);
}

TEST_F(HostState, ACapturedStateNamesItsGame)
{
    run(3);
    const std::vector<uint8_t> record = currentState();
    EXPECT_EQ(GameIdentityText(consolestate::RecordGameIdentity(record.data())), ShortHash(kDemo));
}

// The headless player saves after its last frame and loads before its first.
class PlayerState : public testing::Test
{
protected:
    testsupport::RunResult player(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), kDemo);
        return testsupport::runPlayer(arguments);
    }
    testsupport::TempFolder folder;
};

TEST_F(PlayerState, ResumesWhereItSaved)
{
    const std::string state = folder.path("p.state");
    testsupport::RunResult run = player({"--frames", "300", "--save-state", state});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    run = player({"--frames", "300", "--load-state", state, "--png", folder.path("resumed.png")});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    run = player({"--frames", "600", "--png", folder.path("straight.png")});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    const std::vector<uint8_t> resumed = testsupport::readFile(folder.path("resumed.png"));
    ASSERT_FALSE(resumed.empty());
    EXPECT_EQ(resumed, testsupport::readFile(folder.path("straight.png")));
}

// What the headless player is handed as a state: another game's, and files
// that are no state at all; each ends it with one line and status 1.
TEST_F(PlayerState, AStateOfAnotherGameOrNoStateIsOneLineAndStatusOne)
{
    const std::string state = folder.path("demo.state");
    testsupport::RunResult run = player({"--frames", "30", "--save-state", state});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    std::vector<uint8_t> rom = testsupport::readFile(kDemo);
    ASSERT_FALSE(rom.empty());
    rom.back() ^= 0x5A; // another game
    const std::string other = folder.path("other.bin");
    testsupport::writeFile(other, rom);
    const std::string otherHash = ShortHash(other);
    std::vector<uint8_t> noise(consolestate::kOldSaveSize);
    std::mt19937 rng(3);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    testsupport::writeFile(folder.path("noise.sav"), noise);
    testsupport::writeFile(folder.path("zeros.sav"), std::vector<uint8_t>(consolestate::kOldSaveSize));
    struct Case
    {
        std::string state;
        std::string reason;
    };
    const Case cases[] = {
        {state, "the state belongs to another game (" + ShortHash(kDemo) + "), not to this one (" + otherHash + ")"},
        {folder.path("noise.sav"), "not a state: it has an older save's size but not its marks (its 68000 status register"},
        {folder.path("zeros.sav"), "not a state: it has an older save's size but not its marks (its 68000 program counter (0x000000)"},
        {folder.root().string(), "it is a folder, not a file"},
    };
    for (const Case& c : cases)
    {
        run = testsupport::runPlayer({other, "--frames", "5", "--load-state", c.state});
        EXPECT_EQ(run.exitCode, 1) << run.describe();
        EXPECT_EQ(run.output.rfind("sarnix-run: " + c.state + ": the state was refused: " + c.reason, 0), 0u) << run.describe();
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line\n" << run.describe();
    }
}

TEST_F(PlayerState, ARefusedStateEndsThePlayer)
{
    testsupport::writeFile(folder.path("bad.state"), std::vector<uint8_t>(100, 0x55));
    const testsupport::RunResult run = player({"--frames", "1", "--load-state", folder.path("bad.state")});
    EXPECT_GT(run.exitCode, 0) << run.describe();
    EXPECT_NE(run.output.find("refused"), std::string::npos) << run.describe();
}

} // namespace
