/*
 * Mounts small archives and reaches their nodes through paths, first by calling one file system
 * directly and then through the engine's general file functions. A mounted archive answers for
 * paths under its prefix, and unmounting has to make those paths disappear again. The tests
 * compare bytes against the source data at each node's offset, so a node that is mapped wrongly
 * shows up as wrong content. The bundle and player data cases change shared file system state and
 * therefore undo their mounts before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/Files.h"

using namespace archivetest;

namespace
{
// Each entry starts with name, offset and size, and together they cover the 1000 bytes of data.
// The names are picked to overlap: "ab" is a node, the start of "abc" and also a parent path of
// "ab/c". The empty "dir" shares offset 400 with "top".
const std::vector<Node> kNodes = {
    {"ab", 0, 100, 0}, {"abc", 100, 100, 0}, {"ab/c", 200, 100, 0}, {"ab/c/d", 300, 100, 0}, {"dir", 400, 0, 1}, {"top", 400, 600, 4}};

// Paths below the mount are listed under the archive's folder.
std::set<std::string> Listed(const FileEntryInfoList& list, const std::string& folder)
{
    // A set makes the comparison independent of the order in which nodes are listed.
    std::set<std::string> out;
    for (const FileEntryInfo& info : list)
    {
        std::string path = info.path;
        // Comparing one character more than the folder's length includes the slash. For the folder
        // /t/x, the path /t/x/ab/c becomes ab/c, while /t/xy/ab is marked as outside and fails the
        // comparison.
        out.insert(path.compare(0, folder.size() + 1, folder + "/") == 0 ? path.substr(folder.size() + 1) : "outside: " + path);
    }
    return out;
}
}

TEST(ArchiveFileSystem, MountsReadsSeeksAndEnumerates)
{
    testsupport::TempFolder folder("archive-fs");
    std::string archivePath = folder.path("bundle.voror3d");
    std::vector<uint8_t> data = SampleData(1000);
    ASSERT_TRUE(WriteArchive(archivePath, data, kNodes, {2, false, false, 256}));

    ArchiveFileSystem fs("mnt/");
    ASSERT_TRUE(fs.MountArchive(archivePath.c_str(), nullptr));
    // Mounting the same archive again is refused and leaves the first mount in place.
    EXPECT_FALSE(fs.MountArchive(archivePath.c_str(), nullptr));
    EXPECT_TRUE(fs.HasReaders());
    EXPECT_TRUE(fs.Claims("mnt/top"));
    // Nodes can be named in two ways, under the mount prefix or under the folder that holds the
    // archive file. Both lead to the same relative path.
    EXPECT_TRUE(fs.IsAbsolute((folder.root().string() + "/top").c_str()));
    EXPECT_STREQ("top", fs.RelativePath("mnt/top").c_str());
    EXPECT_STREQ("top", fs.RelativePath((folder.root().string() + "/top").c_str()).c_str());

    FileSystemEntry top("mnt/top");
    fs.BindEntry(top);
    EXPECT_TRUE(fs.Exists(top));
    EXPECT_EQ(600u, fs.Size(top));
    // Archives are read-only, so opening for writing fails even though the node exists.
    EXPECT_FALSE(fs.Open(top, kFileWrite, 0));
    ASSERT_TRUE(fs.Open(top, kFileRead, 0));
    std::vector<uint8_t> out(700);
    uint64_t read = 0;
    // Asks for 700 bytes of a 600 byte node. The read succeeds, is cut to 600, and has to match
    // the data from offset 400, where the node begins.
    ASSERT_TRUE(fs.ReadAt(top, 0, 700, out.data(), &read));
    EXPECT_EQ(600u, read);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 600, data.begin() + 400));
    // Starting beyond the end is a failure, and the count is reset to 0; it does not keep the 600
    // of the previous read.
    EXPECT_FALSE(fs.ReadAt(top, 601, 1, out.data(), &read));
    EXPECT_EQ(0u, read);
    EXPECT_TRUE(fs.Seek(top, 5, kFileSeekBegin));
    // Relative to the position after the first seek, so 5 + 10 gives 15. A seek to 600, the node's
    // size, is refused.
    EXPECT_TRUE(fs.Seek(top, 10, kFileSeekCurrent));
    EXPECT_EQ(15u, fs.Position(top));
    EXPECT_FALSE(fs.Seek(top, 600, kFileSeekBegin));
    EXPECT_TRUE(fs.Close(top));

    FileSystemEntry missing("mnt/none");
    fs.BindEntry(missing);
    EXPECT_FALSE(fs.Open(missing, kFileRead, 0));
    // A missing node makes Open fail without recording an error on the entry.
    EXPECT_EQ(kFileErrorNone, missing.LastError());

    struct Case
    {
        const char* path;
        bool recursive;
        bool ok;
        std::set<std::string> listed;
    };
    // Below "mnt/ab" the names are matched by their leading text, so "abc" is listed next to
    // "ab/c", but "ab" itself is not. Without recursion "ab/c/d" is left out, as it lies one level
    // deeper. A trailing slash still lists "abc", and a path that matches nothing makes the call
    // fail.
    const Case cases[] = {
        {"mnt", true, true, {"ab", "abc", "ab/c", "ab/c/d", "dir", "top"}},
        {"mnt", false, true, {"ab", "abc", "dir", "top"}},
        {"mnt/ab", false, true, {"abc", "ab/c"}},
        {"mnt/ab/", true, true, {"abc", "ab/c", "ab/c/d"}},
        {"mnt/nothing", true, false, {}},
    };
    for (const Case& c : cases)
    {
        FileSystemEntry entry(c.path);
        fs.BindEntry(entry);
        FileEntryInfoList list(kMemTempAlloc);
        EXPECT_EQ(c.ok, fs.Enumerate(entry, list, c.recursive, 0)) << c.path;
        EXPECT_EQ(c.listed, Listed(list, folder.root().string())) << c.path << (c.recursive ? " recursive" : "");
    }
    FileSystemEntry dir("mnt/dir");
    fs.BindEntry(dir);
    EXPECT_TRUE(fs.IsDirectory(dir));
    core::string parent;
    EXPECT_TRUE(fs.Parent("mnt/ab/c", parent));
    EXPECT_STREQ("mnt/ab", parent.c_str());
}

TEST(AssetBundleFileSystem, MountsWhileItServesBundles)
{
    testsupport::TempFolder folder("bundle-fs");
    std::string archivePath = folder.path("bundle");
    std::vector<uint8_t> data = SampleData(1000, 4);
    ASSERT_TRUE(WriteArchive(archivePath, data, {{"CAB-1a2b", 0, 300, 4}, {"CAB-1a2b.resS", 300, 700, 0}}, {1, true, false, 0}));

    AssetBundleFileSystem& bundles = AssetBundleFileSystem::Get();
    // Before any mount the path falls to the local file system, which has no such file.
    FileSystemEntry early("archive:/CAB-1a2b/CAB-1a2b");
    EXPECT_EQ(&GetFileSystem().GetLocalFileSystem(), early.Handler());
    EXPECT_FALSE(early.Exists());

    // The second round proves that an unmount leaves nothing behind that would block a later mount
    // under the same names.
    for (int round = 0; round < 2; ++round)
    {
        ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(0, reader->Initialize(archivePath.c_str(), 0));
        // Set before mounting, as the prefix becomes part of each path: node CAB-1a2b is then
        // reached as archive:/CAB-1a2b/CAB-1a2b.
        reader->SetNodePrefix("CAB-1a2b/");
        ASSERT_TRUE(bundles.MountArchive(reader));
        EXPECT_TRUE(bundles.IsMounted());
        EXPECT_EQ(&bundles, GetFileSystem().FindHandler("archive:/CAB-1a2b/CAB-1a2b"));

        // Any file reader of the engine reaches the node through the path.
        File file;
        ASSERT_TRUE(file.Open(core::string("archive:/CAB-1a2b/CAB-1a2b.resS"), kFileRead));
        EXPECT_EQ(700u, file.GetLength());
        std::vector<uint8_t> out(700);
        EXPECT_EQ(700u, file.Read(out.data(), out.size()));
        // This node begins at offset 300 of the unpacked data, right after the 300 bytes of the
        // first one.
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 300));
        file.Close();
        EXPECT_EQ(300, FileSystemEntry("archive:/CAB-1a2b/CAB-1a2b").Size());

        // Unmounted first, so that no path leads to the reader when it is closed. Closing and
        // releasing it remain the job of the code that created it.
        bundles.UnmountArchive(reader);
        EXPECT_FALSE(bundles.IsMounted());
        EXPECT_FALSE(FileSystemEntry("archive:/CAB-1a2b/CAB-1a2b").Exists());
        reader->Close();
        reader->Release();
    }
    // Ends the shared instance, so the reference taken above must not be used after this line.
    AssetBundleFileSystem::Destroy();
}

TEST(ArchiveFileSystem, PlayerDataArchiveAnswersForTheDataFolder)
{
    testsupport::TempFolder folder("player-data");
    std::vector<uint8_t> data = SampleData(500, 6);
    ASSERT_TRUE(WriteArchive(folder.path("data.voror3d"), data, {{"level0", 0, 200, 4}, {"globalgamemanagers", 200, 300, 4}}, {2, false, false, 128}));
    // Lies beside the archive and not in it, to show that ordinary files in the folder stay
    // reachable while the archive is mounted.
    testsupport::writeText(folder.path("loose.txt"), "loose");
    core::string dataFolder(folder.root().string().c_str());
    // Only the folder is passed; the archive inside it is found by its name, data.voror3d.
    ASSERT_TRUE(MountPlayerDataArchive(dataFolder));
    std::vector<uint8_t> out(300);
    EXPECT_TRUE(ReadFromFile(AppendPathName(dataFolder, "globalgamemanagers"), out.data(), 0, 300));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 200));
    core::string loose;
    EXPECT_TRUE(ReadStringFromFile(loose, AppendPathName(dataFolder, "loose.txt")));
    EXPECT_STREQ("loose", loose.c_str());
    UnmountPlayerDataArchive();
    // level0 exists only inside the archive, so it has to vanish with the unmount.
    EXPECT_FALSE(FileSystemEntry(AppendPathName(dataFolder, "level0").c_str()).Exists());
}
