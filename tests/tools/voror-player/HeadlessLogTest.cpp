// What the terminal shows of the README's run: scripts/run without a display,
// the player on the app's own data in a home new to the app, quick play from
// the title. A person reads one line per event, and the game it loaded; the
// engine's detail shows only with --verbose.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
// The caller owns `folder`, which holds both the player's home and the picture it writes, so a
// fresh folder for each test means a home without earlier state.
testsupport::RunResult RunAsScriptsRunDoes(const testsupport::TempFolder& folder, const std::vector<std::string>& more)
{
    // Stays in scope until the player has exited, so the child process inherits these settings.
    testsupport::ScopedEnvironment environment;
    environment.SetHome(folder.path("home"));
    environment.Unset("DISPLAY");
    environment.Unset("WAYLAND_DISPLAY");
    environment.Set("KAVRIM_ADS_OFF", "1");
    // 1200 frames of 0.0166667 s make 20 s of game time, however fast the machine renders them.
    std::vector<std::string> args = {"--data", VR_APP_DATA, "--headless", "--frames", "1200", "--frame-time", "0.0166667", "--input",
        testsupport::sourcePath("scripts/app/data/quickplay.input"), "--png", folder.path("app.png")};
    args.insert(args.end(), more.begin(), more.end());
    return testsupport::runProgram(VR_VOROR_PLAYER, args, 300);
}

// Blank lines survive as empty strings, which the blank-line check relies on, while a final
// newline adds none: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(HeadlessLog, TheRunSaysWhatAPersonNeedsOneLineAnEvent)
{
    testsupport::TempFolder folder("headless-log");
    const testsupport::RunResult run = RunAsScriptsRunDoes(folder, {});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    const std::vector<std::string> lines = Lines(run.output);
    for (const std::string& line : lines)
    {
        // The search gives npos for an empty line and for one of spaces alone.
        EXPECT_NE(line.find_first_not_of(' '), std::string::npos) << "a blank line\n" << run.output;
        for (const char* detail : {"(Filename: ", "Line: ", "Unloading ", "UnloadTime", "OPENGL LOG", "-> application", "attribution: "})
            EXPECT_EQ(line.find(detail), std::string::npos) << line;
        for (const char* elsewhere : {"Info.plist", "NSAllowsArbitraryLoads", "iOS", "Android", "Xcode"})
            EXPECT_EQ(line.find(elsewhere), std::string::npos) << line;
    }
    for (const char* event : {"game loaded: SARNIX DEMO", "web services: none named", "platform/soundAL: "})
    {
        size_t said = 0;
        // Each comparison adds 0 or 1, so this counts lines rather than occurrences; a missing
        // event gives 0 and a repeated one 2 or more, and both fail.
        for (const std::string& line : lines)
            said += line.find(event) != std::string::npos;
        EXPECT_EQ(said, 1u) << event << "\n" << run.output;
    }
}

TEST(HeadlessLog, VerboseAddsTheEnginesDetail)
{
    testsupport::TempFolder folder("headless-log-verbose");
    const testsupport::RunResult run = RunAsScriptsRunDoes(folder, {"--verbose"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    // "(Filename: " is also among the details the quiet run must lack, so finding it here shows
    // that the flag makes the difference.
    for (const char* detail : {"Initialize engine version: ", "-> applicationDidFinishLaunching()", "(Filename: ", "game loaded: SARNIX DEMO"})
        EXPECT_NE(run.output.find(detail), std::string::npos) << detail << "\n" << run.output;
}
} // namespace
