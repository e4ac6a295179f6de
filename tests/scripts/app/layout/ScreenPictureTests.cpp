// The title, the play menu, the game's first moments under the menu bar's
// one-time hint, the game with the touch pad over it (the mouse plays as a
// touch), the pause menu and the options screen at 640 x 480 as a person
// reaches them: the real player on the app's data, driven by an input script
// (the mouse opens the play menu, starts the game and answers the hint's OK,
// Escape pauses it, Return closes the pause menu's first-time hint, the mouse
// goes back to the title through the leave question, the keys open the
// options), each picture compared with a checked-in one. VR_WRITE_GOLDEN=1
// writes the pictures as the new checked-in ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tests/scripts/app/support/AppRawFiles.h"

namespace
{
namespace screen_picture_tests
{
// Failure guard only: a busy machine may be slow.
constexpr double kGuardSeconds = 240;
// The rasteriser's rounding of blended edges.
constexpr int kTolerance = 6;

// Window points are from the top left. The play menu's Quick play lies left
// of Language (no saves: no Continue); the hint's OK is in its band's lower
// middle, pressable a second after the hint shows (the frames are paced: a
// second and a half of them is that much time at least); the pause menu's
// Title tile is its second row's first, and the question it asks has Stay
// on the left and Leave on the right (back at the title the pointer rests
// where the Title tile was, over the options' Share).
const char kScript[] = R"(1 wait-scene Title
+40 png title.png
+2 click 320 220
+40 png playmenu.png
+2 click 247 208
+0 wait-scene Game
+60 png hint.png
+90 click 320 400
+60 png game.png
+30 key Escape
+70 key Return
+40 png pause.png
+2 click 253 223
+40 click 415 306
+0 wait-scene Title
+2 move 253 223
+60 key Down
+10 key Return
+40 png options.png
+2 quit
)";

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ScreenPictures, TheMenusAt640x480LookAsCheckedIn)
{
    RegisterEngineApiModule();
    RegisterUIModule();
    RegisterAppModule();
    testsupport::TempFolder folder("app-screen-pictures");
    // The app's data as the build writes it: the intro plays first, and the script waits for the title.
    std::string error;
    PlayerDataDescription description;
    ASSERT_TRUE(ParsePlayerDataDescription(ReadText(VR_APP_PLAYER_DESCRIPTION), description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;
    CopyAppRawFiles(folder.path("Data"));
    std::ofstream(folder.path("screens.input")) << kScript;
    testsupport::ScopedEnvironment environment;
    environment.SetHome(folder.path("home"));
    testsupport::Process player(VR_APP_PLAYER,
                                {"--data", folder.path("Data"), "--headless", "--size", "640x480", "--frame-time", "0.0166", "--frames",
                                 "20000", "--input", folder.path("screens.input")},
                                folder.path("player.txt"), folder.root().string());
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const bool write = std::getenv("VR_WRITE_GOLDEN") != nullptr;
    for (const char* name : {"title", "playmenu", "hint", "game", "pause", "options"})
    {
        const std::string shown = folder.path(std::string(name) + ".png");
        const std::string golden = testsupport::sourcePath(std::string("tests/scripts/app/layout/golden/") + name + ".png");
        ASSERT_TRUE(std::filesystem::exists(shown)) << name << " was not shown\n" << player.output();
        if (write) std::filesystem::copy_file(shown, golden, std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(testsupport::pngMatchesGolden(shown, golden, kTolerance)) << name;
    }
}
} // namespace screen_picture_tests
} // namespace
