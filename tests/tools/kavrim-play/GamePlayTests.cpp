// The app with a person's own cartridges, run the way scripts/run runs it:
// raw and packed, base console and add-on. The window's picture is the
// headless emulator's picture of a frame of the same game, and a slot saved
// from the pause menu lands in the game's own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/CartridgeShapes.h"
#include "tests/tools/kavrim-play/GameRuns.h"

namespace
{
namespace fs = std::filesystem;

// Frames of the emulator the picture is looked for in: the app shows the game
// some 60 frames in.
constexpr int kEmulatorFrames = 150;

// Saving needs the game server while the machine is online; offline the slot
// is written at once. A network of its own (loopback only) makes it offline.
bool CanRunOffline()
{
    return fs::exists("/usr/bin/unshare") && testsupport::runProgram("/usr/bin/unshare", {"-rn", "/bin/true"}).exitCode == 0;
}

// From the running game: the pause menu, Right to its Save, the first slot
// (by the mouse), and Return on the offline notice's OK (a second Return
// presses it where the first only finds the focus).
const char* const kSaveFirstSlot = "+1 key Escape\n+30 key Right\n+10 key Return\n+40 move 320 160\n+3 click 320 160\n+40 key Return\n+20 key Return\n+90 quit\n";

struct Game
{
    std::string path, product, data;
};

TEST(KavrimPlayGames, EachGameShowsTheEmulatorsPictureAndKeepsItsSlotsApart)
{
    gameruns::Person person("kavrim-play-games");
    // No output device: the app plays silent and says so once.
    const std::string conf = person.path("no-device.conf");
    testsupport::writeText(conf, "[general]\ndrivers = wave\n[wave]\nfile = " + person.path("no-such-folder/mix.wav") + "\n");
    testsupport::ScopedEnvironment sound("ALSOFT_CONF", conf);
    sound.Set("ALSOFT_DRIVERS", "wave");
    const bool offline = CanRunOffline();
    std::vector<Game> games(2);
    games[0].path = gameruns::DemoRom();
    games[1].path = gameruns::AddOnBlob();
    for (Game& game : games)
    {
        game.data = person.Prepare(game.path, &game.product);
        ASSERT_FALSE(game.data.empty() || game.product.empty()) << game.path;
        person.ChooseBefore(game.product, true);
    }
    ASSERT_NE(games[0].data, games[1].data);
    ASSERT_NE(games[0].product, games[1].product);

    for (size_t i = 0; i < games.size(); ++i)
    {
        const Game& game = games[i];
        const std::string window = person.path("window" + std::to_string(i) + ".png");
        const std::string input = gameruns::QuickPlay("+60 png " + window + "\n" + (offline ? kSaveFirstSlot : "+1 quit\n"));
        const testsupport::RunResult run =
            person.Play(game.path, {"--headless", "--frames", "3000", "--frame-time", "0.0166667", "--no-pace"}, input, offline ? "/usr/bin/unshare" : "");
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        size_t said = 0;
        for (size_t at = run.output.find("platform/soundAL"); at != std::string::npos; at = run.output.find("platform/soundAL", at + 1)) ++said;
        EXPECT_EQ(said, 1u) << run.describe();
        for (const char* noise : {"AL lib", "ALSA lib", "refused", "Exception"}) EXPECT_EQ(run.output.find(noise), std::string::npos) << noise << "\n" << run.output;

        std::vector<uint8_t> shown;
        std::string error;
        ASSERT_TRUE(gameruns::FrameOfWindow(window, shown, error)) << error;
        const std::vector<std::vector<uint8_t>> emulated = gameruns::EmulatorFrames(game.path, kEmulatorFrames);
        ASSERT_EQ(emulated.size(), size_t(kEmulatorFrames)) << game.path;
        int same = 0;
        for (const std::vector<uint8_t>& frame : emulated) same += frame == shown;
        EXPECT_GE(same, 1) << game.path << ": the window shows no frame of the emulator's first " << kEmulatorFrames;
        if (i == 0) { EXPECT_EQ(same, 1) << "the demo counts its frames on screen"; }
    }

    if (!offline) GTEST_SKIP() << "no network of its own for the player (unshare -rn): the slots were not saved";
    for (size_t i = 0; i < games.size(); ++i)
    {
        const std::string saves = person.SavesFolder(games[i].product);
        EXPECT_TRUE(fs::is_regular_file(saves + "/0.sav")) << saves;
        EXPECT_TRUE(fs::is_regular_file(saves + "/0.png")) << saves;
        EXPECT_TRUE(fs::is_regular_file(person.ConfigFolder(games[i].product) + "/playerprefs"));
    }
    // Nothing of either game outside its own folders (the graphics driver keeps a cache of its own).
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(person.path("home")))
    {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path.find("/voror3d") == std::string::npos) continue;
        ++files;
        const bool own = path.find("/voror3d/Kavrim/" + games[0].product + "/") != std::string::npos ||
                         path.find("/voror3d/Kavrim/" + games[1].product + "/") != std::string::npos;
        EXPECT_TRUE(own) << path;
    }
    EXPECT_GE(files, 6u);
}

// The console headers real programs write (tests/support/CartridgeShapes.h):
// the app takes each, as scripts/run gives it, and makes its data; played,
// the window shows the demo's frame, the frame the emulator shows of the demo
// as built.
TEST(KavrimPlayGames, EveryHeaderRealProgramsWriteIsTakenAndPlaysTheDemosFrames)
{
    gameruns::Person person("kavrim-play-shapes");
    const std::vector<testsupport::CartridgeShape> shapes = testsupport::RealHeaderShapes();
    ASSERT_FALSE(shapes.empty());
    for (const testsupport::CartridgeShape& shape : shapes)
    {
        const std::string path = person.path(shape.file);
        testsupport::writeFile(path, shape.bytes);
        std::string product;
        EXPECT_FALSE(person.Prepare(path, &product).empty()) << shape.file;
        // The picture shown pixel for pixel, as the emulator's frames are compared.
        if (!product.empty()) person.ChooseBefore(product, true);
    }
    const std::vector<std::vector<uint8_t>> emulated = gameruns::EmulatorFrames(gameruns::DemoRom(), kEmulatorFrames);
    ASSERT_EQ(emulated.size(), size_t(kEmulatorFrames));
    for (const char* played : {"end-fffff-512k.bin", "odd-size.bin"})
    {
        const std::string window = person.path(std::string(played) + ".png");
        const testsupport::RunResult run = person.Play(person.path(played), {"--headless", "--frames", "3000", "--frame-time", "0.0166667", "--no-pace"},
                                                       gameruns::QuickPlay("+60 png " + window + "\n+1 quit\n"));
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        EXPECT_EQ(run.output.find("refused"), std::string::npos) << run.output;
        std::vector<uint8_t> shown;
        std::string error;
        ASSERT_TRUE(gameruns::FrameOfWindow(window, shown, error)) << error << "\n" << run.output;
        int same = 0;
        for (const std::vector<uint8_t>& frame : emulated) same += frame == shown;
        EXPECT_EQ(same, 1) << played << ": the window shows no frame of the demo's first " << kEmulatorFrames;
    }
}
// A game for the 50 Hz console plays 50 of its frames a second of the
// player's clock, and one for the 60 Hz console 60, whatever the player's
// frame time: the pictures the window shows 120 player frames apart are that
// many of the game's frames apart. The demo shows its frame count, so each of
// its frames is a picture of its own; its header's region field says which
// console it is for.
struct Pace
{
    const char* name;
    const char* regions;
    const char* frameTime;
    int framesASecond;
};

const Pace kPaces[] = {
    {"PalAt60", "E", "0.0166667", 50}, {"PalAt50", "E", "0.02", 50}, {"PalAt75", "E", "0.0133333", 50},
    {"PalAt30", "E", "0.0333333", 50}, {"NtscAt60", "JUE", "0.0166667", 60},
};

TEST(KavrimPlayGames, AGamePlaysItsConsolesFramesASecondOfThePlayersClock)
{
    constexpr int kApart = 120;
    gameruns::Person person("kavrim-play-pace");
    std::vector<uint8_t> rom = testsupport::readFile(gameruns::DemoRom());
    ASSERT_GT(rom.size(), size_t(0x200));
    for (const Pace& pace : kPaces)
    {
        SCOPED_TRACE(pace.name);
        const std::string game = person.path(std::string("demo-") + pace.regions + ".bin");
        std::fill_n(rom.begin() + 0x1F0, 16, uint8_t(' '));
        std::copy_n(pace.regions, std::strlen(pace.regions), rom.begin() + 0x1F0);
        testsupport::writeFile(game, rom);
        std::string product;
        ASSERT_FALSE(person.Prepare(game, &product).empty());
        person.ChooseBefore(product, true);
        const std::string first = person.path(std::string(pace.name) + "-first.png"), later = person.path(std::string(pace.name) + "-later.png");
        const testsupport::RunResult run =
            person.Play(game, {"--headless", "--frames", "3000", "--frame-time", pace.frameTime, "--no-pace"},
                        gameruns::QuickPlay("+60 png " + first + "\n+" + std::to_string(kApart) + " png " + later + "\n+1 quit\n"));
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        const std::vector<std::vector<uint8_t>> emulated = gameruns::EmulatorFrames(game, 800);
        ASSERT_EQ(emulated.size(), size_t(800));
        int shown[2] = {-1, -1};
        for (int k = 0; k < 2; ++k)
        {
            std::vector<uint8_t> picture;
            std::string error;
            ASSERT_TRUE(gameruns::FrameOfWindow(k == 0 ? first : later, picture, error)) << error << "\n" << run.output;
            for (size_t f = 0; f < emulated.size(); ++f)
                if (emulated[f] == picture)
                {
                    EXPECT_EQ(shown[k], -1) << "two frames of the game show the same picture";
                    shown[k] = int(f);
                }
            ASSERT_GE(shown[k], 0) << "the window shows no frame of the game's first " << emulated.size();
        }
        const double expected = kApart * std::stod(pace.frameTime) * pace.framesASecond;
        EXPECT_NEAR(shown[1] - shown[0], expected, 1.0) << "game frames in " << kApart << " player frames of " << pace.frameTime << " s";
    }
}
} // namespace
