// A file the app cannot run, given the way scripts/run gives it: one line
// that names the file and the reason, status 1, and no window (the player
// never starts and no game's data is made).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
std::vector<uint8_t> Bytes(const std::string& path) { return testsupport::readFile(path); }

std::string Write(const testsupport::TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    testsupport::writeFile(folder.path(name), bytes);
    return folder.path(name);
}

TEST(KavrimPlayRefusals, EachIsOneLineAndStatusOneBeforeAnyWindow)
{
    testsupport::TempFolder folder("kavrim-play-refusals");
    const std::string cartridges = std::string(VR_BINARY_DIR) + "/cartridges/";
    const std::vector<uint8_t> demo = Bytes(cartridges + "demo/demo.bin");
    std::vector<uint8_t> addOn = Bytes(cartridges + "mox/mox_packed.bin");
    ASSERT_GT(demo.size(), 0x400u);
    ASSERT_GT(addOn.size(), 0x400u);
    // The add-on's header without a program: its boot programs would refuse it.
    for (size_t at = 0x3DC; at < 0x3E0; ++at) addOn[at] = 0;
    std::vector<uint8_t> cut = Bytes(cartridges + "demo/demo.blob");
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> outside = demo;
    outside[4] = 0x7F; // the reset vector far past the image
    const std::string unreadable = Write(folder, "unreadable.bin", demo);
    chmod(unreadable.c_str(), 0);

    struct Case
    {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {folder.path("missing.bin"), "No such file or directory"},
        {folder.root().string(), "it is a folder, not a file"},
        {Write(folder, "empty.bin", {}), "the file is empty"},
        {Write(folder, "oversized.bin", std::vector<uint8_t>(4 * 1024 * 1024 + 1, 0x4E)), "the file is larger than the 4 MiB cartridge buffer"},
        {Write(folder, "words.txt", std::vector<uint8_t>(200, 'w')), "not a cartridge: it is too short to hold the 68000's vector table (200 of 256 bytes)"},
        {Write(folder, "outside.bin", outside), "not a cartridge: its reset vector (0x7F000200) points outside the image"},
        {Write(folder, "cut.blob", cut), "not a cartridge: the loader refused it: the body expands to "},
        {Write(folder, "addon.bin", addOn), "its header names the add-on, but the add-on's header names no program (length 0)"},
    };
    // Permissions hold nobody back who runs as root.
    if (geteuid() != 0) cases.push_back({unreadable, "Permission denied"});
    const std::string games = folder.path("games");
    for (const Case& c : cases)
    {
        const testsupport::RunResult run =
            testsupport::runProgram(VR_KAVRIM_PLAY, {c.path, "--app", VR_KAVRIM_TEST_APP, "--games", games, "--headless", "--frames", "5"});
        EXPECT_EQ(run.exitCode, 1) << run.describe();
        const std::string line = "kavrim-play: " + c.path + ": " + c.reason;
        EXPECT_EQ(run.output.rfind(line, 0), 0u) << run.describe();
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line\n" << run.describe();
        EXPECT_FALSE(std::filesystem::exists(games)) << c.path << ": a game's data was made";
    }
    chmod(unreadable.c_str(), 0600);
}

// Mistakes in the command itself are told with its usage, status 2.
TEST(KavrimPlayRefusals, ACommandWithoutAGameOrWithItsOwnDataGivesTheUsage)
{
    const std::vector<std::vector<std::string>> commands = {{}, {"--headless", "game.bin"}, {"game.bin", "--data", "elsewhere"}};
    for (const std::vector<std::string>& args : commands)
    {
        const testsupport::RunResult run = testsupport::runProgram(VR_KAVRIM_PLAY, args);
        EXPECT_EQ(run.exitCode, 2) << run.describe();
        EXPECT_NE(run.output.find("usage: kavrim-play GAME"), std::string::npos) << run.describe();
    }
}
} // namespace

// scripts/run passes a game to kavrim-play (its refusal comes back as is) and
// keeps the bare emulator behind --emulator.
TEST(KavrimPlayRefusals, ScriptsRunGivesAGameToTheAppAndKeepsTheEmulatorBehindAnOption)
{
    testsupport::TempFolder folder("kavrim-play-scripts-run");
    testsupport::ScopedEnvironment environment("BUILD_DIR", VR_BINARY_DIR);
    environment.Set("VR_RUN_NO_BUILD", "1");
    environment.Unset("DISPLAY");
    environment.Unset("WAYLAND_DISPLAY");
    const std::string run = std::string(VR_SOURCE_DIR) + "/scripts/run";
    const std::string missing = folder.path("missing.bin");
    const testsupport::RunResult refused = testsupport::runProgram("/bin/bash", {run, missing});
    EXPECT_EQ(refused.exitCode, 1) << refused.describe();
    EXPECT_EQ(refused.output, "kavrim-play: " + missing + ": No such file or directory\n") << refused.describe();

    const std::string png = folder.path("emulator.png");
    const std::string demo = std::string(VR_BINARY_DIR) + "/cartridges/demo/demo.bin";
    const testsupport::RunResult emulator = testsupport::runProgram("/bin/bash", {run, "--emulator", demo, "--frames", "2", "--png", png});
    EXPECT_EQ(emulator.exitCode, 0) << emulator.describe();
    EXPECT_TRUE(std::filesystem::is_regular_file(png)) << emulator.describe();
}
