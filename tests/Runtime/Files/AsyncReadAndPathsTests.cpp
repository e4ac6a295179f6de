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
        command.size = 9;
        AsyncReadRequest(&command);
        AsyncReadWaitDone(&command);
        EXPECT_EQ(AsyncReadCommand::kDone, command.status);
        EXPECT_STREQ("contents ", buffer);
    }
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
    shortRead.offset = 9;
    AsyncReadRequest(&shortRead);
    AsyncReadWaitDone(&shortRead);
    EXPECT_EQ(AsyncReadCommand::kFailed, shortRead.status);

    AsyncReadCommand never;
    AsyncReadWaitDone(&never); // not submitted: returns at once
    AsyncReadCloseFile(core::string("not/cached"));
    DestroyAsyncReadManager();
}

TEST(PlayerDataPaths, FoldersFollowTheApplicationAndHome)
{
    testsupport::TempFolder home("home");
    testsupport::ScopedEnvironment environment("HOME", home.root().string());
    core::string caches = GetTemporaryCachePath();
    EXPECT_TRUE(caches == (home.root().string() + "/.config/voror3d/Caches").c_str());
    EXPECT_TRUE(IsDirectoryCreated(caches));
    EXPECT_TRUE(GetPersistentDataPath() == (home.root().string() + "/.config/voror3d").c_str());
    environment.Unset("HOME");
    EXPECT_TRUE(GetTemporaryCachePath().empty());
    environment.Restore();
    EXPECT_TRUE(GetSharedFolder() == "Shared");
    EXPECT_TRUE(GetStreamingAssetsPath() == AppendPathName(GetDataFolder(), core::string("Raw")));
}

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
        EXPECT_EQ(GetDataFolder().c_str()[0], '/');
    }
    // Unset, the folder follows the application again.
    LocalFileSystemPosix::SetDataFolder("");
    EXPECT_TRUE(GetDataFolder() == AppendPathName(GetFileSystem().GetLocalFileSystem().DataFolderBase(), core::string("Data")));
}
}
