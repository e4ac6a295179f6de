// scripts/install-link-handler as the desktop meets it: the entry it writes,
// opened with a link by xdg-open's own reader (where no desktop runs) and by
// the desktop's (gio), starts the player with its data, the services and the
// link, each one argument whole, whatever the build folder's path holds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stand-in for the built player: it writes each argument on a line of its own, in brackets.
void WriteStandInPlayer(const std::string& build, const std::string& record)
{
    std::filesystem::create_directories(build + "/tools/voror-player");
    std::filesystem::create_directories(build + "/AppData");
    const std::string player = build + "/tools/voror-player/voror-player";
    std::ofstream(player) << "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo \"ads off: $KAVRIM_ADS_OFF\"; } > " << record << ".new\n"
                          << "mv " << record << ".new " << record << "\n";
    chmod(player.c_str(), 0755);
}

TEST(InstallLinkHandler, TheEntryStartsThePlayerWithEachArgumentWholeInEveryReader)
{
    const struct
    {
        const char* what;
        std::string folder; // the build folder's name
        std::string service;
    } cases[] = {
        {"plain", "build", "http://127.0.0.1:8080"},
        {"blanks", "my builds/the build", "http://127.0.0.1:8080/a b"},
        {"quotes and shell signs", "it's \"$HOME\" `x` \\ %d & ;", "https://example.org/?a=1&b='2'"},
    };
    const struct
    {
        const char* reader;
        std::vector<std::string> open;
    } readers[] = {
        // With a display named and no desktop, xdg-open reads the entry itself.
        {"xdg-open", {"/usr/bin/xdg-open"}},
        {"gio", {"/usr/bin/gio", "open"}},
    };
    const std::string link = "kavrim://join?code=QX7P&from=mail";
    for (const auto& c : cases)
        for (const auto& r : readers)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + r.reader);
            if (!std::filesystem::exists(r.open[0]))
            {
                std::printf("no %s here: that reader is not tried\n", r.open[0].c_str());
                continue;
            }
            testsupport::TempFolder folder("link-handler");
            const std::string build = folder.path(c.folder), record = folder.path("args.txt");
            WriteStandInPlayer(build, record);
            // A home of the test's own, and nothing of the desktop the test runs in.
            const std::vector<std::string> environment = {"-i", "PATH=/usr/bin:/bin", "DISPLAY=:999", "HOME=" + folder.path("home"),
                                                          "XDG_DATA_HOME=" + folder.path("data"), "XDG_CONFIG_HOME=" + folder.path("config")};
            std::vector<std::string> install = environment;
            install.insert(install.end(), {"BUILD_DIR=" + build, "bash", std::string(VR_SOURCE_DIR) + "/scripts/install-link-handler", "--service-base", c.service});
            const testsupport::RunResult installed = testsupport::runProgram("/usr/bin/env", install);
            ASSERT_EQ(installed.exitCode, 0) << installed.describe();
            // The opener in a session of its own, as from a terminal: what it starts
            // outlives it, and ending the test's group when the opener ends does not
            // take the player it started with it.
            std::vector<std::string> open = environment;
            open.insert(open.end(), {"/usr/bin/setsid", "--wait"});
            open.insert(open.end(), r.open.begin(), r.open.end());
            open.push_back(link);
            const testsupport::RunResult opened = testsupport::runProgram("/usr/bin/env", open);
            EXPECT_EQ(opened.exitCode, 0) << opened.describe() << ReadAll(folder.path("data/applications/kavrim-link-handler.desktop"));
            // The desktop may start the player after the opener has ended.
            EXPECT_TRUE(testsupport::Eventually([&] { return std::filesystem::exists(record); }, 30))
                << opened.describe() << ReadAll(folder.path("data/applications/kavrim-link-handler.desktop"));
            EXPECT_EQ(ReadAll(record), "[--data]\n[" + build + "/AppData]\n[--service-base]\n[" + c.service + "]\n[--open-url]\n[" + link + "]\nads off: 1\n")
                << ReadAll(folder.path("data/applications/kavrim-link-handler.desktop"));
        }
}
} // namespace
