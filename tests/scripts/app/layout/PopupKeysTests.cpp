// Every popup and dialog of the app answers the keyboard: the real player on
// the app's data, the layout probe opening each one in turn over the title
// and then over the game, and this test typing a person's keys into the
// player's input script as each one shows. After each press of Down a
// control on the popup is selected, never one above the last unless its
// arrows are set by hand (the screen under a popup keeps its controls, nearer
// than the popup's own); Escape
// closes it (a popup the app marks as not cancelable stays, and is listed).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/layout/LayoutProbe.h"
#include "tests/scripts/app/layout/LayoutProbeData.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tests/scripts/app/support/AppRawFiles.h"

namespace
{
namespace popup_keys_tests
{
// Failure guards only: a busy machine may be slow. One guard for the whole
// walk, not one per step: a popup that stays open on Escape takes its frames
// to say so, and on a loaded machine those may take long.
constexpr std::chrono::seconds kGuard{540};
// More than the longest popup's column of controls.
constexpr int kDowns = 8;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The probe's lines that start with `kind`, the rest of each.
std::vector<std::string> Lines(const std::string& output, const std::string& kind)
{
    std::vector<std::string> found;
    std::istringstream lines(output);
    const std::string prefix = "LayoutProbe " + kind + " ";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

bool Done(const std::string& output) { return output.find("LayoutProbe done") != std::string::npos; }

// Waits until the probe has printed `count` lines of `kind` (or is done);
// false once the player has ended without them or the guard ran out.
bool WaitForLines(testsupport::Process& player, const std::string& kind, size_t count, std::chrono::steady_clock::time_point guard)
{
    for (;;)
    {
        const bool ended = player.wait(0) != -1;
        const std::string output = player.output();
        if (Lines(output, kind).size() >= count || Done(output)) return true;
        if (ended || std::chrono::steady_clock::now() >= guard) return false;
        usleep(20000);
    }
}

class PopupKeys : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterLayoutProbeModule();
    }

    void Type(const std::string& action) { std::ofstream(input, std::ios::app) << "+0 " << action << "\n"; }

    testsupport::TempFolder folder{"app-popup-keys"};
    std::string input = folder.path("input.txt");
};

TEST_F(PopupKeys, EveryPopupTakesTheArrowsAndClosesOnEscape)
{
    std::string text = ReadText(VR_APP_PLAYER_DESCRIPTION), missing, error;
    ASSERT_TRUE(AddLayoutProbe(text, missing, "  keys true\n")) << "the app's player data changed: no " << missing;
    PlayerDataDescription description;
    ASSERT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;
    CopyAppRawFiles(folder.path("Data"));
    std::ofstream(input).flush();
    testsupport::ScopedEnvironment environment;
    environment.SetHome(folder.path("home"));
    // The keys, not a layout at a size: the smallest window that shows the
    // whole game (the menus scale with it), a quarter of the pixels to shade.
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", folder.path("Data"), "--headless", "--size", "320x240", "--frames", "100000", "--frame-time", "0.0166666",
                                 "--no-pace", "--input", input},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    const auto guard = std::chrono::steady_clock::now() + kGuard;
    for (size_t asked = 1, selections = 0; !Done(player.output()); ++asked)
    {
        ASSERT_TRUE(WaitForLines(player, "ask", asked, guard)) << player.output();
        if (Done(player.output())) break;
        for (int i = 0; i < kDowns; ++i)
        {
            Type("key Down");
            ASSERT_TRUE(WaitForLines(player, "selection", ++selections, guard)) << player.output();
        }
        Type("key Escape");
        ASSERT_TRUE(WaitForLines(player, "back", asked, guard)) << player.output();
    }
    ASSERT_EQ(player.wait(120), 0) << player.output();
    const std::string output = player.output();
    const std::vector<std::string> asked = Lines(output, "ask");
    EXPECT_GE(asked.size(), 10u) << output;
    // "<popup> <control> inside <height> auto|fixed", kDowns lines per popup.
    const std::vector<std::string> selections = Lines(output, "selection");
    std::string control, mode;
    int height = 0;
    for (size_t i = 0; i < selections.size(); ++i)
    {
        const std::string& line = selections[i];
        EXPECT_TRUE(line.find(" inside ") != std::string::npos || line.find(" none without buttons") != std::string::npos)
            << "no control of the popup selected after Down: " << line;
        std::istringstream fields(line);
        std::string name, selected, where, arrows;
        int y = 0;
        const bool placed = bool(fields >> name >> selected >> where >> y >> arrows) && where == "inside";
        if (placed && i % kDowns != 0 && !control.empty() && mode == "auto")
        {
            EXPECT_LE(y, height) << name << ": Down went up from " << control << " to " << selected;
        }
        control = placed ? selected : "", height = y, mode = arrows;
    }
    for (const std::string& line : Lines(output, "back"))
    {
        EXPECT_NE(line.rfind("stayed ", 0), 0u) << line.substr(7) << " stayed open after Escape";
        if (line.rfind("uncancelable ", 0) == 0) std::printf("not cancelable, stays on Escape: %s\n", line.c_str() + 13);
    }
    EXPECT_EQ(Lines(output, "back").size(), asked.size()) << output;
    for (const char* fault : {"Script error", "Exception"}) EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
    if (HasFailure())
        for (const char* kind : {"scene", "ask", "not in front", "selection", "back"})
            for (const std::string& line : Lines(output, kind)) std::printf("%s %s\n", kind, line.c_str());
}
} // namespace popup_keys_tests
} // namespace
