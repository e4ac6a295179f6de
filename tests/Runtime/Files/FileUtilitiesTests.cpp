// Directory and file helpers and the temporary cache folders, on a temporary
// folder of the local file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Runtime/Files/FileUtilities.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

namespace
{
namespace fs = std::filesystem;

// Converts the std::string paths of the test folder for the engine's helpers.
core::string Path(const std::string& path)
{
    return core::string(path.c_str());
}

TEST(FileUtilities, DirectoriesAreMadeWithTheirParents)
{
    testsupport::TempFolder folder("file-utilities");
    EXPECT_TRUE(CreateDirectoryRecursive(Path(folder.path("a/b/c"))));
    EXPECT_TRUE(fs::is_directory(folder.path("a/b/c")));
    EXPECT_TRUE(CreateDirectoryRecursive(Path(folder.path("a/b/c")))); // already there
    // The flag decides whether missing parents are made: "x" does not exist, so false fails and
    // true makes both levels. A folder that already exists then succeeds even with false.
    EXPECT_FALSE(CreateDirectoryAtPath(Path(folder.path("x/y")), false));
    EXPECT_TRUE(CreateDirectoryAtPath(Path(folder.path("x/y")), true));
    EXPECT_TRUE(CreateDirectoryAtPath(Path(folder.path("x")), false));

    testsupport::writeText(folder.path("file"), "x");
    // A file is never accepted as a folder, neither as the last component nor as a parent on the
    // way.
    EXPECT_FALSE(CreateDirectoryRecursive(Path(folder.path("file"))));
    EXPECT_FALSE(CreateDirectoryRecursive(Path(folder.path("file/below"))));
    EXPECT_FALSE(CreateDirectoryAtPath(Path(folder.path("file")), true));
    EXPECT_FALSE(CreateDirectoryRecursive(core::string()));
}

TEST(FileUtilities, FilesAreCreatedEmptyAndExistingOnesKept)
{
    testsupport::TempFolder folder("file-utilities");
    EXPECT_TRUE(CreateFileAtPath(Path(folder.path("new"))));
    EXPECT_EQ(testsupport::readText(folder.path("new")), "");
    testsupport::writeText(folder.path("kept"), "kept");
    EXPECT_TRUE(CreateFileAtPath(Path(folder.path("kept"))));
    EXPECT_EQ(testsupport::readText(folder.path("kept")), "kept");
    fs::create_directories(folder.path("dir"));
    // A folder of that name is in the way and counts as a failure, unlike an existing file. The
    // next check shows that a missing parent is not created.
    EXPECT_FALSE(CreateFileAtPath(Path(folder.path("dir"))));
    EXPECT_FALSE(CreateFileAtPath(Path(folder.path("missing/file"))));
}

TEST(FileUtilities, DeletingNeedsSomethingThereAndRecursionForContents)
{
    testsupport::TempFolder folder("file-utilities");
    // Recursion makes no difference when nothing is there: deleting a missing path reports
    // failure.
    EXPECT_FALSE(DeletePath(Path(folder.path("missing")), true));
    fs::create_directories(folder.path("dir/sub"));
    testsupport::writeText(folder.path("dir/sub/f"), "x");
    EXPECT_FALSE(DeletePath(Path(folder.path("dir")), false));
    // The refused delete must not have removed part of the tree, so the innermost file is checked.
    EXPECT_TRUE(fs::exists(folder.path("dir/sub/f")));
    EXPECT_TRUE(DeletePath(Path(folder.path("dir")), true));
    EXPECT_FALSE(fs::exists(folder.path("dir")));
    testsupport::writeText(folder.path("f"), "x");
    EXPECT_TRUE(DeletePath(Path(folder.path("f")), false));
    EXPECT_FALSE(fs::exists(folder.path("f")));
}

// Stands in for the name generator and returns the same GUID on each call, so every attempt
// arrives at the same candidate.
VororGUID FixedName()
{
    VororGUID guid;
    guid.data[0] = 0x12345678;
    return guid;
}

TEST(FileUtilities, TemporaryCacheDirectoriesGetNewNamesOrGiveUp)
{
    testsupport::TempFolder folder("file-utilities");
    // A prefix and not a folder: the 32 characters of the GUID are added straight after "cache-".
    const core::string base = Path(folder.path("cache-"));
    const core::string made = CreateTemporaryCacheDirectory(base, 100);
    ASSERT_EQ(made.size(), base.size() + 32);
    EXPECT_TRUE(fs::is_directory(made.c_str()));
    // The first directory still exists, so the same base has to yield another name.
    EXPECT_NE(made, CreateTemporaryCacheDirectory(base, 100));

    // Every candidate taken: one warning per attempt, and no directory.
    const std::string taken = std::string(base.c_str()) + GUIDToString(FixedName()).c_str();
    // Spelled just as the function builds it, prefix plus GUID text, so that its candidate is
    // already taken.
    fs::create_directories(taken);
    ConsoleCapture console;
    EXPECT_TRUE(CreateTemporaryCacheDirectory(base, 100, &FixedName).empty());
    // The limit of 100 attempts gives 100 warnings with the same text, because the name never
    // changes; only then is the empty path returned.
    EXPECT_EQ(console.Count("Temporary cache directory '" + taken + "' exists"), 100u);
}
} // namespace
