// A file the app cannot run, given the way scripts/run gives it: one line
// that names the file and the reason, status 1, and no window (the player
// never starts and no game's data is made).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/RefusedCartridges.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SmallDisk.h"

namespace
{
std::vector<uint8_t> Bytes(const std::string& path) { return testsupport::readFile(path); }

// The demo's data made under `games`; the path of the data folder it printed last in `data`.
testsupport::RunResult PrepareDemo(const std::string& games, std::string* data = nullptr)
{
    const std::string demo = std::string(VR_BINARY_DIR) + "/cartridges/demo/demo.bin";
    testsupport::RunResult run = testsupport::runProgram(VR_KAVRIM_PLAY, {demo, "--app", VR_KAVRIM_TEST_APP, "--games", games, "--prepare"});
    if (data)
    {
        const size_t start = run.output.rfind('\n', run.output.size() - 2) + 1;
        *data = run.output.substr(start, run.output.size() - start - 1);
    }
    return run;
}

std::string Write(const testsupport::TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    testsupport::writeFile(folder.path(name), bytes);
    return folder.path(name);
}

// One check of a cartridge for both programs: the app (kavrim-play, before
// any window) and the headless emulator (sarnix-run) refuse the same files
// with the same line and status 1, and neither waits on a file that is not a
// regular file.
TEST(KavrimPlayRefusals, EachIsOneLineAndStatusOneBeforeAnyWindowInBothPrograms)
{
    testsupport::TempFolder folder("kavrim-play-refusals");
    const std::string cartridges = std::string(VR_BINARY_DIR) + "/cartridges/";
    const std::vector<uint8_t> demo = Bytes(cartridges + "demo/demo.bin");
    std::vector<uint8_t> addOn = Bytes(cartridges + "mox/mox_packed.bin");
    ASSERT_GT(demo.size(), 0x400u);
    ASSERT_GT(addOn.size(), 0x400u);
    // The add-on's header without a program: its boot programs would refuse it.
    std::vector<uint8_t> noProgram = addOn, longest = addOn;
    for (size_t at = 0x3DC; at < 0x3E0; ++at) noProgram[at] = 0, longest[at] = 0xFF;
    std::vector<uint8_t> cut = Bytes(cartridges + "demo/demo.blob");
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> outside = demo, intoHeader = demo;
    outside[4] = 0x7F; // the reset vector far past the image
    intoHeader[6] = 0x01; // 0x100: the console's header
    intoHeader[7] = 0x00;
    const std::string unreadable = Write(folder, "unreadable.bin", demo);
    chmod(unreadable.c_str(), 0);
    const std::string pipe = folder.path("pipe.bin");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    struct Case
    {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {folder.path("missing.bin"), "No such file or directory"},
        {folder.root().string(), "it is a folder, not a file"},
        {pipe, "it is a named pipe, not a file"},
        {"/dev/zero", "it is a device, not a file"},
        {Write(folder, "empty.bin", {}), "the file is empty"},
        {Write(folder, "oversized.bin", std::vector<uint8_t>(4 * 1024 * 1024 + 1, 0x4E)), "the file is larger than the 4 MiB cartridge buffer"},
        {Write(folder, "words.txt", std::vector<uint8_t>(200, 'w')), "not a cartridge: it is too short to hold the 68000's vector table (200 of 256 bytes)"},
        {Write(folder, "hundred.bin", std::vector<uint8_t>(demo.begin(), demo.begin() + 100)), "not a cartridge: it is too short to hold the 68000's vector table (100 of 256 bytes)"},
        {Write(folder, "zeros.bin", std::vector<uint8_t>(128 * 1024)), "not a cartridge: its reset vector (0x0) points into the vector table or the header"},
        {Write(folder, "outside.bin", outside), "not a cartridge: its reset vector (0x7F000200) points outside the image"},
        {Write(folder, "header.bin", intoHeader), "not a cartridge: its reset vector (0x100) points into the vector table or the header"},
        {Write(folder, "cut.blob", cut), "not a cartridge: the loader refused it: the body expands to "},
        {Write(folder, "addon.bin", noProgram), "its header names the add-on, but the add-on's header names no program (length 0)"},
        {Write(folder, "longest.bin", longest), "its header names the add-on, but the add-on's program (0x100000000 bytes at "},
    };
    for (const testsupport::RefusedCartridge& c : testsupport::RefusedCartridges()) cases.push_back({Write(folder, "shared-" + c.file, c.bytes), c.reason});
    // Permissions hold nobody back who runs as root.
    if (geteuid() != 0) cases.push_back({unreadable, "Permission denied"});
    const std::string games = folder.path("games");
    for (const Case& c : cases)
    {
        const testsupport::RunResult app =
            testsupport::runProgram(VR_KAVRIM_PLAY, {c.path, "--app", VR_KAVRIM_TEST_APP, "--games", games, "--headless", "--frames", "5"});
        const testsupport::RunResult emulator = testsupport::runPlayer({c.path, "--frames", "5"});
        for (const auto& [program, run] : {std::pair{"kavrim-play", &app}, std::pair{"sarnix-run", &emulator}})
        {
            EXPECT_EQ(run->exitCode, 1) << run->describe();
            const std::string line = std::string(program) + ": " + c.path + ": " + c.reason;
            EXPECT_EQ(run->output.rfind(line, 0), 0u) << run->describe();
            EXPECT_EQ(run->output.find('\n'), run->output.size() - 1) << "one line\n" << run->describe();
        }
        EXPECT_EQ(app.output.substr(std::string("kavrim-play").size()), emulator.output.substr(std::string("sarnix-run").size()));
        EXPECT_FALSE(std::filesystem::exists(games)) << c.path << ": a game's data was made";
    }
    chmod(unreadable.c_str(), 0600);
}

// The game's data in the cache, damaged after it was made (cut short,
// overwritten, a file gone): the next start makes it again from the
// cartridge, says so once, and the data is as it was first made.
TEST(KavrimPlayRefusals, DamagedGameDataIsMadeAgainAndThePersonToldOnce)
{
    testsupport::TempFolder folder("kavrim-play-damaged-data");
    const std::string games = folder.path("games");
    auto prepare = [&]() { return PrepareDemo(games); };
    std::string data;
    const testsupport::RunResult first = PrepareDemo(games, &data);
    ASSERT_EQ(first.exitCode, 0) << first.describe();
    const std::string settings = data + "/globalgamemanagers", scene = data + "/level0";
    const std::vector<uint8_t> made = Bytes(settings), madeScene = Bytes(scene);
    ASSERT_GT(made.size(), 100u) << first.describe();
    const std::string folderOfGame = data.substr(0, data.rfind('/'));

    struct Case
    {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"cut short", [&]() { std::filesystem::resize_file(settings, made.size() / 3); }},
        {"overwritten with garbage", [&]() { testsupport::writeFile(settings, std::vector<uint8_t>(made.size(), 0xA7)); }},
        {"a file gone", [&]() { std::filesystem::remove(scene); }},
    };
    for (const Case& c : cases)
    {
        c.damage();
        const testsupport::RunResult repaired = prepare();
        EXPECT_EQ(repaired.exitCode, 0) << c.what << "\n" << repaired.describe();
        EXPECT_EQ(repaired.output, "kavrim-play: the data made for \"SARNIX DEMO\" in " + folderOfGame + " was damaged; made it again\n" + data + "\n")
            << c.what;
        EXPECT_EQ(Bytes(settings), made) << c.what;
        EXPECT_EQ(Bytes(scene), madeScene) << c.what;
        const testsupport::RunResult again = prepare();
        EXPECT_EQ(again.output, data + "\n") << c.what << ": told once";
    }
}

// What stands at the game's folder, or at its data inside it, that the tool
// did not make: refused in one line, status 1, and what was there (and what a
// link points to) is left as it was.
TEST(KavrimPlayRefusals, AGameFolderItDidNotMakeIsNeverRemoved)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder folder("kavrim-play-foreign-folder");
    const std::string demo = std::string(VR_BINARY_DIR) + "/cartridges/demo/demo.bin";
    auto prepare = [&](const std::string& games) {
        return testsupport::runProgram(VR_KAVRIM_PLAY, {demo, "--app", VR_KAVRIM_TEST_APP, "--games", games, "--prepare"});
    };
    // The game's folder's name, from a run of its own.
    const testsupport::RunResult first = prepare(folder.path("first"));
    ASSERT_EQ(first.exitCode, 0) << first.describe();
    const std::string made = first.output.substr(first.output.rfind('\n', first.output.size() - 2) + 1);
    const std::string name = fs::path(made.substr(0, made.size() - 1)).parent_path().filename().string();

    // A person's folder with a file of theirs, which no case may touch.
    const std::string own = folder.path("own");
    auto keep = [&] {
        fs::remove_all(own);
        fs::create_directories(own + "/Data");
        testsupport::writeText(own + "/Data/keep.txt", "mine\n");
    };
    struct Case
    {
        const char* what;
        // Puts it at the game's folder `at`, made or not.
        std::function<void(const std::string& at)> place;
        const char* reason;
    };
    const Case cases[] = {
        {"a link to a folder", [&](const std::string& at) { fs::create_directory_symlink(own, at); }, "it is a symbolic link, not a folder"},
        {"a link to nothing", [&](const std::string& at) { fs::create_directory_symlink(own + "/gone", at); }, "it is a symbolic link, not a folder"},
        {"a file", [&](const std::string& at) { testsupport::writeText(at, "mine\n"); }, "it is not a folder"},
        {"a named pipe", [&](const std::string& at) { mkfifo(at.c_str(), 0600); }, "it is not a folder"},
        {"a folder of another", [&](const std::string& at) { fs::copy(own, at, fs::copy_options::recursive); }, "kavrim-play did not make it"},
        {"a link at its data", [&](const std::string& at) {
             fs::create_directories(at);
             testsupport::writeText(at + "/.lock", "");
             fs::create_directory_symlink(own + "/Data", at + "/Data");
         }, "it is a symbolic link, not a folder"},
    };
    for (const Case& c : cases)
    {
        keep();
        const std::string games = folder.path(std::string("games-") + std::to_string(&c - cases));
        fs::create_directories(games);
        c.place(games + "/" + name);
        const testsupport::RunResult run = prepare(games);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.describe();
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << c.what << ": one line\n" << run.describe();
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.what << "\n" << run.describe();
        EXPECT_EQ(testsupport::readText(own + "/Data/keep.txt"), "mine\n") << c.what;
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(own)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, (std::vector<std::string>{"Data", "keep.txt"})) << c.what;
    }
}

// A game's folder that stands empty (another run's, made a moment before its
// lock, or a person's with nothing in it) is taken: runs side by side on a
// new game wait for each other instead of refusing.
TEST(KavrimPlayRefusals, AnEmptyGameFolderIsTaken)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder folder("kavrim-play-empty-folder");
    std::string data;
    const testsupport::RunResult first = PrepareDemo(folder.path("first"), &data);
    ASSERT_EQ(first.exitCode, 0) << first.describe();
    const std::string name = fs::path(data).parent_path().filename().string();
    const std::string games = folder.path("games");
    fs::create_directories(games + "/" + name);
    std::string made;
    const testsupport::RunResult run = PrepareDemo(games, &made);
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(made, games + "/" + name + "/Data");
}

// What a person put at the tool's names in the game's folder, or among its
// data: never followed, never removed, but set aside under a name beside it
// that the run says; the data is made whole again, and a person's folder of
// a like name stays as it is.
TEST(KavrimPlayRefusals, WhatItDidNotMakeIsSetAsideAndToldWhere)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder folder("kavrim-play-set-aside");
    const std::string games = folder.path("games");
    auto prepare = [&]() { return PrepareDemo(games); };
    std::string data;
    const testsupport::RunResult first = PrepareDemo(games, &data);
    ASSERT_EQ(first.exitCode, 0) << first.describe();
    const std::string game = data.substr(0, data.rfind('/'));
    const std::vector<uint8_t> made = Bytes(data + "/globalgamemanagers");
    const std::string notes = folder.path("notes.txt");
    struct Case
    {
        const char* what;
        const char* name; // what is set aside, in the game's folder ("" for nothing)
        std::function<void()> place;
        std::function<std::string()> check; // empty when what the person had is as it was
    };
    const Case cases[] = {
        {"a dangling link at the lock", ".lock",
         [&] {
             fs::remove(game + "/.lock");
             fs::create_symlink(folder.path("outside-lock"), game + "/.lock");
         },
         [&] { return fs::exists(fs::symlink_status(folder.path("outside-lock"))) ? std::string("made the link's file") : ""; }},
        {"a link at the stamp", "stamp",
         [&] {
             testsupport::writeText(notes, "a person's notes\n");
             fs::remove(game + "/stamp");
             fs::create_symlink(notes, game + "/stamp");
         },
         [&] { return testsupport::readText(notes) == "a person's notes\n" ? "" : std::string("the linked file changed"); }},
        {"a person's file among the data", "Data", [&] { testsupport::writeText(data + "/mine.txt", "mine\n"); },
         [&] { return testsupport::readText(game + "/Data.set-aside/mine.txt") == "mine\n" ? "" : std::string("the file is gone"); }},
        {"a person's empty folder among damaged data", "Data",
         [&] {
             fs::create_directories(data + "/mine");
             std::filesystem::resize_file(data + "/globalgamemanagers", 10);
         },
         [&] { return fs::is_directory(game + "/Data.set-aside/mine") ? "" : std::string("the folder is gone"); }},
        {"a person's folder of a like name", "",
         [&] {
             fs::create_directories(game + "/Data.new");
             testsupport::writeText(game + "/Data.new/keep.txt", "mine\n");
             std::filesystem::resize_file(data + "/globalgamemanagers", 10);
         },
         [&] { return testsupport::readText(game + "/Data.new/keep.txt") == "mine\n" ? "" : std::string("the folder's file is gone"); }},
    };
    for (const Case& c : cases)
    {
        c.place();
        const testsupport::RunResult run = prepare();
        EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.describe();
        const std::string told = "kavrim-play: " + game + "/" + c.name + " was not made by kavrim-play; it was moved to " + game + "/" + c.name + ".set-aside\n";
        EXPECT_EQ(run.output.find(told) != std::string::npos, *c.name != 0) << c.what << "\n" << run.output;
        if (*c.name)
        {
            EXPECT_TRUE(fs::exists(fs::symlink_status(game + "/" + c.name + ".set-aside"))) << c.what;
        }
        EXPECT_EQ(c.check(), "") << c.what;
        EXPECT_EQ(Bytes(data + "/globalgamemanagers"), made) << c.what;
        EXPECT_EQ(prepare().output, data + "\n") << c.what << ": the data is whole again";
        for (const auto& entry : fs::directory_iterator(game))
            if (entry.path().filename().string().find(".set-aside") != std::string::npos) fs::remove_all(entry.path());
    }
}

// A data file far larger than the memory its check may take (sparse, so it
// costs no disk): hashed in pieces, it is found and the data made again.
TEST(KavrimPlayRefusals, AHugeDataFileIsCheckedInBoundedMemory)
{
    testsupport::TempFolder folder("kavrim-play-huge-data");
    const std::string demo = std::string(VR_BINARY_DIR) + "/cartridges/demo/demo.bin";
    const std::string command = std::string(VR_KAVRIM_PLAY) + " " + demo + " --app " + VR_KAVRIM_TEST_APP + " --games " + folder.path("games") + " --prepare";
    const testsupport::RunResult first = testsupport::runProgram("/bin/sh", {"-c", command});
    ASSERT_EQ(first.exitCode, 0) << first.describe();
    const std::string data = first.output.substr(first.output.rfind('\n', first.output.size() - 2) + 1, first.output.size() - first.output.rfind('\n', first.output.size() - 2) - 2);
    {
        std::FILE* huge = std::fopen((data + "/huge.bin").c_str(), "wb");
        ASSERT_NE(huge, nullptr);
        ASSERT_EQ(ftruncate(fileno(huge), off_t{768} << 20), 0);
        std::fclose(huge);
    }
    // Less address space than the file: a whole read would not fit.
    const testsupport::RunResult run = testsupport::runProgram("/bin/sh", {"-c", "ulimit -v 655360 && exec " + command});
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_NE(run.output.find("was damaged; made it again"), std::string::npos) << run.describe();
    EXPECT_FALSE(std::filesystem::exists(data + "/huge.bin"));
}

// The games' folder on a full disk: the game's data cannot be made, and the
// one line says why, status 1.
TEST(KavrimPlayRefusals, AFullDiskIsToldWithItsCause)
{
    testsupport::TempFolder folder("kavrim-play-full-disk");
    testsupport::SmallDisk disk(folder.path("games"), 256 << 10);
    if (!disk.Mounted()) GTEST_SKIP() << "no small disk of its own: " << disk.Refusal();
    ASSERT_TRUE(disk.Fill());
    const std::string demo = std::string(VR_BINARY_DIR) + "/cartridges/demo/demo.bin";
    const testsupport::RunResult run =
        testsupport::runProgram(VR_KAVRIM_PLAY, {demo, "--app", VR_KAVRIM_TEST_APP, "--games", folder.path("games"), "--prepare"});
    EXPECT_EQ(run.exitCode, 1) << run.describe();
    EXPECT_EQ(run.output.rfind("kavrim-play: ", 0), 0u) << run.describe();
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line\n" << run.describe();
    EXPECT_NE(run.output.find(": No space left on device"), std::string::npos) << run.describe();
}

// Mistakes in the command itself are told in one line that points to the usage, status 2.
TEST(KavrimPlayRefusals, ACommandWithoutAGameOrWithItsOwnDataIsToldInOneLine)
{
    const std::vector<std::vector<std::string>> commands = {{}, {"--headless", "game.bin"}, {"game.bin", "--data", "elsewhere"}};
    for (const std::vector<std::string>& args : commands)
    {
        const testsupport::RunResult run = testsupport::runProgram(VR_KAVRIM_PLAY, args);
        EXPECT_EQ(run.exitCode, 2) << run.describe();
        EXPECT_EQ(run.output.rfind("kavrim-play: ", 0), 0u) << run.describe();
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.describe();
        EXPECT_NE(run.output.find("kavrim-play --help"), std::string::npos) << run.describe();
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
