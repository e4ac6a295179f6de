/*
 * Exercises the async read manager with commands that are submitted and then waited for, and
 * checks how the player data paths follow environment variables and the data folder setting. The
 * path functions read process-wide state, so the tests set HOME and XDG_CONFIG_HOME through a
 * scoped object and clear the data folder override by hand. Some path functions also create the
 * folder they name, which is why the tests work below temporary folders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/PlayerDataPaths.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
TEST(AsyncReadManager, ReadsOnItsThreadAndReportsFailures)
{
    testsupport::TempFolder folder("asyncread");
    // Has to exist before the first request; it is destroyed at the end, after the waits have
    // returned.
    CreateAsyncReadManager();
    std::vector<core::string> paths;
    for (int i = 0; i < 12; ++i)
    {
        core::string path(folder.path("file" + std::to_string(i)).c_str());
        std::string text = "contents " + std::to_string(i);
        ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), path));
        paths.push_back(path);
    }
    // More files than stay open, and the first again after it was evicted.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0})
    {
        char buffer[16] = {};
        AsyncReadCommand command;
        command.path = paths[i];
        command.buffer = buffer;
        // Nine bytes cover "contents " and stop before the number, so one expected text fits all
        // files. The zeroed 16-byte buffer supplies the terminator.
        command.size = 9;
        AsyncReadRequest(&command);
        // The command and its buffer are locals of this iteration, so the wait has to return
        // before they go out of scope.
        AsyncReadWaitDone(&command);
        EXPECT_EQ(AsyncReadCommand::kDone, command.status);
        EXPECT_STREQ("contents ", buffer);
    }
    // Capturing starts before the failing request, so its message is caught.
    ConsoleCapture console;
    AsyncReadCommand missing;
    char buffer[4];
    missing.path = core::string(folder.path("missing").c_str());
    missing.buffer = buffer;
    missing.size = 4;
    AsyncReadRequest(&missing);
    AsyncReadWaitDone(&missing);
    EXPECT_EQ(AsyncReadCommand::kFailed, missing.status);
    EXPECT_NE(std::string::npos, console.Get().find("Could not open file " + folder.path("missing") + " for read"));

    AsyncReadCommand shortRead;
    shortRead.path = paths[0];
    shortRead.buffer = buffer;
    shortRead.size = 4;
    // The first file holds "contents 0", ten bytes. Offset 9 leaves one byte for a request of
    // four, and such a short read counts as a failure, not as a partial success.
    shortRead.offset = 9;
    AsyncReadRequest(&shortRead);
    AsyncReadWaitDone(&shortRead);
    EXPECT_EQ(AsyncReadCommand::kFailed, shortRead.status);

    AsyncReadCommand never;
    AsyncReadWaitDone(&never); // not submitted: returns at once
    // A path that was never requested is accepted here too.
    AsyncReadCloseFile(core::string("not/cached"));
    DestroyAsyncReadManager();
}

TEST(PlayerDataPaths, FoldersFollowTheApplicationAndHome)
{
    testsupport::TempFolder home("home");
    testsupport::ScopedEnvironment environment("HOME", home.root().string());
    // With this variable unset, HOME decides the folder; a value inherited from the machine would
    // change the expected paths.
    environment.Unset("XDG_CONFIG_HOME");
    core::string caches = GetTemporaryCachePath();
    EXPECT_TRUE(caches == (home.root().string() + "/.config/voror3d/Caches").c_str());
    // The test made no such folder, so asking for the path is what created it.
    EXPECT_TRUE(IsDirectoryCreated(caches));
    EXPECT_TRUE(GetPersistentDataPath() == (home.root().string() + "/.config/voror3d").c_str());
    environment.Unset("HOME");
    // With neither variable set there is no base for the folder, and the path comes back empty.
    EXPECT_TRUE(GetTemporaryCachePath().empty());
    environment.Restore();
    EXPECT_TRUE(GetSharedFolder() == "Shared");
    EXPECT_TRUE(GetStreamingAssetsPath() == AppendPathName(GetDataFolder(), core::string("Raw")));
}

// The persistent data lives in the XDG config folder, the home folder's
// ".config" standing in; what an earlier run kept in the home folder's config
// stays in use until the XDG folder has one of its own.
TEST(PlayerDataPaths, PersistentDataFollowsXdgConfigHomeAndKeepsAnEarlierFolder)
{
    struct Case
    {
        const char* name;
        bool withHome;
        const char* xdg; // below the test's folder when it starts with "/"; null: unset
        // Which folders exist before the path is asked for: the one under home, with a save file
        // in it, and the one under the XDG folder.
        bool earlierFolder, xdgFolder;
        const char* expected; // below the test's folder
    };
    // The last two rows differ only in xdgFolder: once "/xdg/voror3d" exists it wins over
    // "/home/.config/voror3d", even though the earlier folder is still there.
    const Case cases[] = {
        {"home only", true, nullptr, false, false, "/home/.config/voror3d"},
        {"xdg set", true, "/xdg", false, false, "/xdg/voror3d"},
        {"xdg without home", false, "/xdg", false, false, "/xdg/voror3d"},
        {"a relative xdg counts for nothing", true, "xdg", false, false, "/home/.config/voror3d"},
        {"the earlier folder stays in use", true, "/xdg", true, false, "/home/.config/voror3d"},
        {"the xdg folder once it has one", true, "/xdg", true, true, "/xdg/voror3d"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new root for each row, because the call under test creates its folder and the next row
        // would otherwise take it for an existing one.
        testsupport::TempFolder root("xdg-paths");
        const std::string base = root.root().string();
        testsupport::ScopedEnvironment environment;
        if (c.withHome)
            environment.Set("HOME", base + "/home");
        else
            environment.Unset("HOME");
        if (c.xdg)
            environment.Set("XDG_CONFIG_HOME", c.xdg[0] == '/' ? base + c.xdg : std::string(c.xdg));
        else
            environment.Unset("XDG_CONFIG_HOME");
        if (c.earlierFolder)
        {
            std::filesystem::create_directories(base + "/home/.config/voror3d/Saves");
            testsupport::writeText(base + "/home/.config/voror3d/Saves/0.sav", "kept");
        }
        if (c.xdgFolder)
            std::filesystem::create_directories(base + "/xdg/voror3d");
        const core::string path = GetPersistentDataPath();
        EXPECT_STREQ(path.c_str(), (base + c.expected).c_str());
        EXPECT_TRUE(IsDirectoryCreated(path));
        if (c.earlierFolder)
        {
            // Holds also in the row where the XDG folder wins: choosing it leaves the earlier save
            // in place.
            EXPECT_EQ(testsupport::readText(base + "/home/.config/voror3d/Saves/0.sav"), "kept");
        }
    }
}

// Relative settings are resolved against the working directory and absolute ones are kept: from
// "/w", "game/Data" gives "/w/game/Data/Raw".
TEST(PlayerDataPaths, TheStreamingFolderIsTheDataFoldersRawFolderAndAbsolute)
{
    const std::string working = std::filesystem::current_path().string();
    const struct
    {
        const char* dataFolder;
        std::string streaming;
    } cases[] = {
        { "/srv/game/Data", "/srv/game/Data/Raw" },
        { "game/Data", working + "/game/Data/Raw" },
        { "Data", working + "/Data/Raw" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dataFolder);
        LocalFileSystemPosix::SetDataFolder(c.dataFolder);
        EXPECT_STREQ(GetStreamingAssetsPath().c_str(), c.streaming.c_str());
        // The data folder itself must be absolute, not only the streaming path built from it.
        EXPECT_EQ(GetDataFolder().c_str()[0], '/');
    }
    // Unset, the folder follows the application again.
    LocalFileSystemPosix::SetDataFolder("");
    EXPECT_TRUE(GetDataFolder() == AppendPathName(GetFileSystem().GetLocalFileSystem().DataFolderBase(), core::string("Data")));
}
}
