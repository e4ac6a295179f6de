// An add-on game saved from the pause menu and continued from the title, as
// a person plays it in the app by the keys: the slot's state carries the
// add-on, and the continued game shows the picture of the saved game played
// on, the add-on's layer over the console's own. A slot whose add-on part
// is damaged says so on screen, and its OK leads back to the title.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Voror/PlayerPrefs.h"
#include "tests/tools/kavrim-play/GameRuns.h"

namespace
{
namespace fs = std::filesystem;

// Frames of the saved game played on, the headless emulator's: the app's
// emulator runs in real time on its own thread while the headless frames run
// unpaced, so the continued picture is one of these, which one varies.
constexpr int kContinuedFrames = 900;

uint32_t Le32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Pause, Save, the first slot (by the mouse), the offline notice's OK (a
// second Return presses it where the first only finds the focus); then the
// pause menu's Title, its question's Leave, the title's Play and Continue.
const char* const kSaveThenContinue = "+120 key Escape\n+40 key Right\n+10 key Return\n+40 move 320 160\n+3 click 320 160\n+40 key Return\n+20 key Return\n"
                                      "+60 key Escape\n+40 key Down\n+10 key Return\n+40 key Right\n+10 key Return\n+1 wait-scene Title\n"
                                      "+30 key Return\n+40 key Right\n+10 key Return\n+40 key Return\n";
const char* const kContinueFromTheTitle = "1 wait-scene Title\n+30 key Return\n+40 key Right\n+10 key Return\n+40 key Return\n";

struct ContinueCase
{
    const char* folder;
    const char* name;
    bool addOn;
};

// Ours, whose header names the add-on, and the same under a system name not
// ours, as real add-on games give it; and a game on a sample driver like real
// ones (the DAC's address written once, the FM's timer pacing it, the pads
// read across every frame's end).
class KavrimPlayContinue : public testing::TestWithParam<ContinueCase>
{
};

TEST_P(KavrimPlayContinue, AGameSavedInASlotContinuesFromTheTitle)
{
    if (!fs::exists("/usr/bin/unshare") || testsupport::runProgram("/usr/bin/unshare", {"-rn", "/bin/true"}).exitCode != 0)
        GTEST_SKIP() << "no network of its own for the player (unshare -rn): saving would wait for the game server";
    gameruns::Person person("kavrim-play-continue");
    const ContinueCase& c = GetParam();
    const std::string game = testsupport::builtCartridge(c.folder, c.name);
    std::string product;
    ASSERT_FALSE(person.Prepare(game, &product).empty());
    person.ChooseBefore(product, true);
    const std::vector<std::string> options = {"--headless", "--frames", "20000", "--frame-time", "0.0166667", "--no-pace"};

    const std::string continued = person.path("continued.png");
    testsupport::RunResult run = person.Play(
        game, options, gameruns::QuickPlay(std::string(kSaveThenContinue) + "+1 wait-scene Game\n+120 png " + continued + "\n+10 quit\n"),
        "/usr/bin/unshare");
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.output.find("refused"), std::string::npos) << run.output;
    const std::string slot = person.SavesFolder(product) + "/0.sav";
    const std::vector<uint8_t> saved = testsupport::readFile(slot);
    ASSERT_GT(saved.size(), 28u) << slot;
    EXPECT_EQ(Le32(saved, 24), 258u);
    const size_t parts = 28 + Le32(saved, 16);
    ASSERT_GT(saved.size(), parts + 4);
    if (c.addOn)
        EXPECT_EQ(std::string(saved.begin() + long(parts), saved.begin() + long(parts) + 4), "MOXS") << "the slot's state has the add-on's part";
    else
        EXPECT_EQ(std::string(saved.begin() + long(parts), saved.begin() + long(parts) + 4), "SNDS") << "the slot's state has the sound's part";

    std::vector<uint8_t> shown;
    std::string error;
    ASSERT_TRUE(gameruns::FrameOfWindow(continued, shown, error)) << error << "\n" << run.output;
    const std::vector<std::vector<uint8_t>> played = gameruns::EmulatorFrames(game, kContinuedFrames, slot);
    ASSERT_EQ(played.size(), size_t(kContinuedFrames)) << "the headless emulator refused the slot or the game";
    int same = 0;
    for (const std::vector<uint8_t>& picture : played) same += picture == shown;
    EXPECT_EQ(same, 1) << "the window shows no frame (or more than one) of the saved game played on";

    // A person who has rated the game already: the next start brings no rating prompt.
    const std::string prefsPath = person.ConfigFolder(product) + "/playerprefs";
    const std::vector<uint8_t> prefs = testsupport::readFile(prefsPath);
    PlayerPrefsEntries entries;
    ASSERT_TRUE(ParsePlayerPrefs(prefs.data(), prefs.size(), entries, &error)) << error;
    entries["Rated"].integer = 1;
    testsupport::writeText(prefsPath, SerializePlayerPrefs(entries));

    // The slot's add-on part damaged: the continue says so and goes back to the title.
    std::vector<uint8_t> damaged = saved;
    damaged[damaged.size() - 500] ^= 0x10;
    testsupport::writeFile(slot, damaged);
    const std::string title = person.path("title.png");
    run = person.Play(game, options,
                      std::string(kContinueFromTheTitle) + "+1 wait-scene Game\n+1 wait-object Message(Clone)\n+20 key Return\n+10 key Return\n"
                                                           "+1 wait-scene Title\n+40 png " + title + "\n+1 quit\n",
                      "/usr/bin/unshare");
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_NE(run.output.find("EmuDriver: the save was refused: corrupt: the state file fails its checksum"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(title)) << "the message's OK did not lead back to the title\n" << run.output;
    EXPECT_EQ(testsupport::readFile(slot), damaged) << "the refused slot was changed";
}

INSTANTIATE_TEST_SUITE_P(Games, KavrimPlayContinue,
                         testing::Values(ContinueCase{"mox", "mox_layers", true}, ContinueCase{"mox", "mox_layers_other", true},
                                         ContinueCase{"sound", "stream", false}),
                         [](const testing::TestParamInfo<ContinueCase>& info) { return std::string(info.param.name); });

} // namespace
