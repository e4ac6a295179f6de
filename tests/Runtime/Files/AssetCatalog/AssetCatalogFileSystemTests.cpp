/*
 * Mounts a handler for the "res:" prefix over a temporary folder and checks what it serves through
 * entries, File and FileAccessor. Existing assets can be read, while opening for write, missing
 * names and paths that climb out of the catalog fail. The handler lives on the test's stack, so it
 * is unmounted before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include "Runtime/Files/AssetCatalog/AssetCatalogFileSystem.h"
#include "Runtime/Files/File.h"
#include "tests/support/Files.h"

TEST(AssetCatalogFileSystem, ServesNamedDataAssetsReadOnly)
{
    testsupport::TempFolder catalog("catalog");
    std::filesystem::create_directories(catalog.path("Data"));
    testsupport::writeText(catalog.path("Data/level0"), "0123456789");
    // Placed beside the catalog folder, so the lookup through "/../" below is refused although its
    // target exists on disk.
    testsupport::writeText(catalog.root().parent_path().string() + "/outside-catalog", "secret");
    AssetCatalogFileSystemHandler handler("res:", core::string(catalog.root().string().c_str()));
    ASSERT_TRUE(GetFileSystem().Mount(&handler));

    EXPECT_STREQ("Data/level0", handler.AssetName("res://Data/level0"));
    FileSystemEntry missing("res:/Data/none");
    EXPECT_EQ(&handler, missing.Handler());
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(-1, missing.Size());
    EXPECT_FALSE(FileSystemEntry("res:/../outside-catalog").Exists());

    File file;
    EXPECT_FALSE(file.Open(core::string("res:/Data/level0"), kFileWrite));
    ASSERT_TRUE(file.Open(core::string("res:/Data/level0"), kFileRead));
    EXPECT_EQ(10u, file.GetLength());
    char text[16] = {};
    EXPECT_EQ(4u, file.ReadAt(3, text, 4));
    EXPECT_STREQ("3456", text);
    EXPECT_EQ(0u, file.ReadAt(10, text, 4));
    file.Close();

    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(FileSystemEntry("res:/Data/level0"), kFileRead, 0));
    EXPECT_TRUE(accessor.Seek(0, kFileSeekEnd));
    EXPECT_EQ(10u, accessor.Position());
    // Going -1 from the end is refused; the absolute seek that follows fixes the position for the
    // read.
    EXPECT_FALSE(accessor.Seek(-1, kFileSeekEnd));
    EXPECT_TRUE(accessor.Seek(4, kFileSeekBegin));
    uint64_t read = 0;
    EXPECT_TRUE(accessor.Read(2, text, &read));
    EXPECT_EQ(2u, read);
    EXPECT_EQ('4', text[0]);
    accessor.Close();
    GetFileSystem().Unmount(&handler);
}
