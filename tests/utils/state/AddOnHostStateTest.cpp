// An add-on game's state through the headless player and the C interface:
// saved at a frame and loaded, the next 600 frames' work RAM, SDRAM and
// picture are the straight run's, whatever system name its header gives; each kind of state that does not belong to
// the game is one line and status 1, and a save never replaces anything
// but a regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixSoundState.h"
#include "sarnix/sarnixState.h"
#include "tests/support/Player.h"
#include "utils/CartridgeFile.h"
#include "utils/StateFile.h"

namespace addon_host_state
{

const std::string kLayers = testsupport::builtCartridge("mox", "mox_layers");
const std::string kPolygons = testsupport::builtCartridge("mox", "mox_polygons");
// Made for the add-on, but its header names the system in words not ours.
const std::string kLayersOther = testsupport::builtCartridge("mox", "mox_layers_other");
const std::string kDemoRom = testsupport::builtCartridge("demo", "demo");

// The player's "hash: frame N ..." lines, by frame.
std::vector<std::string> hashLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("hash: frame ", 0) == 0) lines.push_back(line);
    return lines;
}

class AddOnPlayer : public testing::Test
{
protected:
    std::string path(const char* name) const { return folder.path(name); }
    testsupport::TempFolder folder;
};

// Ours, whose header names the add-on, and one whose header names the system
// as real add-on games do (not our name): saved at several points, each
// continues as the straight run: the next 600 frames' work RAM, SDRAM and
// picture, frame by frame.
TEST_F(AddOnPlayer, ResumesWhereItSavedFrameForFrame)
{
    constexpr int kOn = 600;
    for (const std::string& game : {kLayers, kLayersOther})
    {
        SCOPED_TRACE(game);
        testsupport::RunResult run = testsupport::runPlayer({game, "--frames", "1200", "--hash-every", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        const std::vector<std::string> straight = hashLines(run.output);
        ASSERT_EQ(straight.size(), 1200u);
        for (int saved : {1, 10, 120, 600})
        {
            const std::string state = path("layers.state");
            run = testsupport::runPlayer({game, "--frames", std::to_string(saved), "--save-state", state});
            ASSERT_EQ(run.exitCode, 0) << run.describe();
            // The console record alone is 30 KB or so packed; the add-on's part is there too.
            EXPECT_GT(testsupport::readFile(state).size(), 60000u) << saved;
            run = testsupport::runPlayer({game, "--frames", std::to_string(kOn), "--load-state", state, "--hash-every", "1"});
            ASSERT_EQ(run.exitCode, 0) << run.describe();
            const std::vector<std::string> resumed = hashLines(run.output);
            ASSERT_EQ(resumed.size(), size_t(kOn)) << saved;
            EXPECT_NE(resumed.front().find(" sdram "), std::string::npos) << resumed.front();
            for (size_t i = 0; i < resumed.size(); ++i)
                ASSERT_EQ(resumed[i], straight[saved + i]) << "saved at " << saved << ", frame " << saved + 1 + i;
        }
    }
}

// In process, the files a person could only have from elsewhere: a state
// of an earlier version (its record names no game) with or without the
// add-on's part, and damaged ones.
class Crafted : public AddOnPlayer
{
protected:
    // Runs `rom` in the host for `frames` and saves; the loader's key word and the game's identity.
    void save(const std::string& rom, int frames, const std::string& to)
    {
        EmuConfigure();
        EmuHost().DisableAudioDevice();
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(ReadCartridgeFile(rom, image, error)) << error;
        ASSERT_EQ(EmuLoadRawGame(image.data(), static_cast<int32_t>(image.size()), 0, nullptr), 1);
        for (int i = 0; i < frames; ++i)
            EmuRunFrameUnpaced();
        ASSERT_EQ(EmuSaveStateFile(to.c_str()), 1);
        keyWord = EmuHost().Loader().GetKeyWord();
        identity = EmuHost().Loader().GetGameIdentity();
    }
    // The file at `from` again, its record (and block) naming no game, as earlier versions wrote them.
    void asEarlierVersion(const std::string& from, const std::string& to, bool keepAddOn)
    {
        std::vector<uint8_t> record(consolestate::kRecordSize), block;
        std::string error;
        ASSERT_TRUE(statefile::Read(from.c_str(), record.data(), &block, keyWord, identity, error)) << error;
        std::fill_n(record.begin() + consolestate::kGameIdentityOffset, 4, 0);
        if (!block.empty())
        {
            std::fill_n(block.begin() + moxstate::kIdentityOffset, 4, 0);
            const uint32_t sum = moxstate::BlockChecksum(block.data(), block.size());
            std::memcpy(block.data() + moxstate::kChecksumOffset, &sum, sizeof sum);
        }
        ASSERT_TRUE(statefile::Write(to.c_str(), record.data(), keepAddOn && !block.empty() ? block.data() : nullptr, keyWord, 1,
                                     error))
            << error;
    }
    uint32_t keyWord = 0, identity = 0;
};

TEST_F(Crafted, EveryStateThatIsNotTheGamesIsOneLineAndStatusOne)
{
    ASSERT_NO_FATAL_FAILURE(save(kLayers, 120, path("layers.state")));
    ASSERT_NO_FATAL_FAILURE(asEarlierVersion(path("layers.state"), path("layers-earlier.state"), true));
    ASSERT_NO_FATAL_FAILURE(asEarlierVersion(path("layers.state"), path("layers-record-only.state"), false));
    std::vector<uint8_t> file = testsupport::readFile(path("layers.state"));
    file[file.size() - 1000] ^= 0x08; // inside the add-on's part
    testsupport::writeFile(path("layers-damaged.state"), file);
    file = testsupport::readFile(path("layers.state"));
    file[24] = file[25] = file[26] = file[27] = 0xFF; // version 0xFFFFFFFF
    testsupport::writeFile(path("layers-version.state"), file);
    ASSERT_NO_FATAL_FAILURE(save(kPolygons, 120, path("polygons.state")));
    ASSERT_NO_FATAL_FAILURE(save(kDemoRom, 120, path("demo.state")));
    ASSERT_NO_FATAL_FAILURE(asEarlierVersion(path("demo.state"), path("demo-earlier.state"), false));
    EmuShutdown();

    struct Case
    {
        const char* name;
        std::string game, state;
        const char* reason;
    };
    const Case cases[] = {
        {"AddOnStateIntoABaseGame", kDemoRom, path("layers-earlier.state"),
         "the state belongs to another game: it holds the add-on's part, and this game does not use the add-on"},
        {"BaseStateIntoAnAddOnGame", kLayers, path("demo-earlier.state"), "the state has no part of the add-on, which this game runs on"},
        {"AddOnGamesStateWithoutItsPart", kLayers, path("layers-record-only.state"), "the state has no part of the add-on"},
        {"AnotherAddOnGamesState", kLayers, path("polygons.state"), "the state belongs to another game ("},
        {"AnAddOnGameIntoAnother", kPolygons, path("layers.state"), "the state belongs to another game ("},
        {"DamagedAddOnPart", kLayers, path("layers-damaged.state"), "corrupt: the state file fails its checksum"},
        {"UnknownVersion", kLayers, path("layers-version.state"), "corrupt: the state file is of version 4294967295"},
    };
    for (const Case& c : cases)
    {
        const testsupport::RunResult run = testsupport::runPlayer({c.game, "--frames", "5", "--load-state", c.state});
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.describe();
        EXPECT_EQ(run.output.rfind("sarnix-run: " + c.state + ": the state was refused: ", 0), 0u) << c.name << "\n" << run.describe();
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.name << "\n" << run.describe();
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << c.name << ": one line\n" << run.describe();
    }
    // The earlier version's state with the add-on's part is the game's own.
    const testsupport::RunResult run = testsupport::runPlayer({kLayers, "--frames", "5", "--load-state", path("layers-earlier.state")});
    EXPECT_EQ(run.exitCode, 0) << run.describe();
}

// --save-state writes a regular file or a new one; a link, a pipe or a
// device at the path is left alone, with one line and status 1.
TEST_F(AddOnPlayer, ASaveOverAnythingButARegularFileIsOneLineAndStatusOne)
{
    testsupport::writeFile(path("kept"), std::vector<uint8_t>{7, 7, 7});
    ASSERT_EQ(symlink(path("kept").c_str(), path("link.state").c_str()), 0);
    ASSERT_EQ(mkfifo(path("pipe.state").c_str(), 0600), 0);
    struct Case
    {
        std::string path;
        const char* what;
    };
    const Case cases[] = {{path("link.state"), "a symbolic link"}, {path("pipe.state"), "a named pipe"}, {"/dev/null", "a device"}};
    for (const Case& c : cases)
    {
        struct stat before{};
        ASSERT_EQ(lstat(c.path.c_str(), &before), 0) << c.path;
        const testsupport::RunResult run = testsupport::runPlayer({kLayers, "--frames", "3", "--save-state", c.path});
        EXPECT_EQ(run.exitCode, 1) << run.describe();
        EXPECT_EQ(run.output, "sarnix-run: " + c.path + ": the state was not saved: cannot write: it is " + c.what + ", not a file\n")
            << run.describe();
        struct stat after{};
        ASSERT_EQ(lstat(c.path.c_str(), &after), 0) << c.path;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.path;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.path;
    }
    EXPECT_EQ(testsupport::readFile(path("kept")), (std::vector<uint8_t>{7, 7, 7}));
}

// The C interface's whole machine: an add-on game's is the record, the
// add-on's block and the sound's; loaded, the game goes on as it was, to the
// sound generators' waves; a refused one leaves it.
TEST(AddOnMachineState, TheCInterfaceCarriesTheAddOn)
{
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(ReadCartridgeFile(kLayers, image, error)) << error;
    ASSERT_EQ(EmuLoadRawGame(image.data(), static_cast<int32_t>(image.size()), 0, nullptr), 1);
    for (int i = 0; i < 200; ++i)
        EmuRunFrameUnpaced();
    const int32_t size = EmuGetMachineStateSize();
    ASSERT_EQ(size, static_cast<int32_t>(consolestate::kRecordSize + moxstate::kBlockSize + soundstate::kBlockSize));
    std::vector<uint8_t> saved(static_cast<size_t>(size));
    EXPECT_EQ(EmuGetMachineState(saved.data(), size - 1), 0) << "no room: nothing copied";
    ASSERT_EQ(EmuGetMachineState(saved.data(), size), size);
    for (int i = 0; i < 50; ++i)
        EmuRunFrameUnpaced();
    std::vector<uint8_t> later(saved.size());
    ASSERT_EQ(EmuGetMachineState(later.data(), size), size);

    std::vector<uint8_t> damaged = saved;
    damaged[consolestate::kRecordSize + 5000] ^= 1;
    EXPECT_EQ(EmuSetMachineState(damaged.data(), size), 0);
    char reason[256] = {};
    EmuGetStateRefusal(reason, sizeof reason);
    EXPECT_STREQ(reason, "damaged: the add-on's part fails its checksum");
    EXPECT_EQ(EmuSetMachineState(saved.data(), static_cast<int32_t>(consolestate::kRecordSize)), 0) << "the record alone";
    std::vector<uint8_t> now(saved.size());
    ASSERT_EQ(EmuGetMachineState(now.data(), size), size);
    EXPECT_EQ(now, later) << "a refused state changed the game";

    ASSERT_EQ(EmuSetMachineState(saved.data(), size), 1);
    for (int i = 0; i < 50; ++i)
        EmuRunFrameUnpaced();
    ASSERT_EQ(EmuGetMachineState(now.data(), size), size);
    const auto differ = std::mismatch(now.begin(), now.end(), later.begin());
    EXPECT_TRUE(differ.first == now.end()) << "the loaded game did not go on as it was: byte " << (differ.first - now.begin());
    EmuShutdown();
}

} // namespace addon_host_state
