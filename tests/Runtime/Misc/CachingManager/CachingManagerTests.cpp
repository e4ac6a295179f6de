#include <gtest/gtest.h>

#include <filesystem>
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Misc/CachingManager/CachingManager.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

namespace
{
struct CacheFolder
{
    CacheFolder() : folder("caching") { SetCachingLibraryFolder(core::string(folder.root().string().c_str())); }
    ~CacheFolder() { SetCachingLibraryFolder(core::string()); }
    std::string Shared() const { return folder.path("VororCache/Shared"); }
    // An entry folder with an info file of the given time and some bytes.
    core::string MakeEntry(const std::string& name, int64_t time, size_t bytes) const
    {
        std::filesystem::create_directories(Shared() + "/" + name);
        core::string path((Shared() + "/" + name).c_str());
        EXPECT_GT(Cache::WriteEntryInfo(path, {core::string("__data")}, time), 0u);
        testsupport::writeFile(Shared() + "/" + name + "/__data", std::vector<uint8_t>(bytes, 1));
        return path;
    }
    testsupport::TempFolder folder;
};
}

TEST(Cache, FolderNamesAreTheSha1OfTheFileNameAndVersion)
{
    // SHA-1 of "abc".
    EXPECT_STREQ("a9993e364706816aba3e25717850c26c9cd0d89d", Cache::GetFolderNameForURL("https://host/bundles/abc?token=1", Hash128()).c_str());
    Hash128 version;
    version.u64[0] = 0x0123456789abcdefull;
    core::string named = Cache::GetFolderNameForURL("https://host/bundles/abc", version);
    EXPECT_EQ(40u, named.size());
    EXPECT_STRNE("a9993e364706816aba3e25717850c26c9cd0d89d", named.c_str());
    for (char c : std::string(named.c_str()))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << named.c_str();
}

TEST(Cache, IndexesOldestFirstAndEvictsWithinTheBudget)
{
    CacheFolder cache;
    int64_t now = CacheTimeNow();
    cache.MakeEntry("a", now - 300, 10);
    cache.MakeEntry("b", now - 100, 20);
    cache.MakeEntry("c@7", now - 200, 30);
    core::string expired = cache.MakeEntry("old", 1, 5);

    Cache indexed;
    indexed.ReadCacheIndex("Shared", true);
    indexed.WaitForIndex();
    ASSERT_TRUE(indexed.IsIndexReady());
    std::vector<Cache::Entry> index = indexed.GetIndex();
    ASSERT_EQ(3u, index.size());
    EXPECT_STREQ("a", GetLastPathNameComponent(index[0].folder).c_str());
    EXPECT_STREQ("c@7", GetLastPathNameComponent(index[1].folder).c_str());
    EXPECT_EQ(7, index[1].version);
    EXPECT_STREQ("b", GetLastPathNameComponent(index[2].folder).c_str());
    EXPECT_FALSE(FileSystemEntry(expired.c_str()).Exists());
    EXPECT_TRUE(FileSystemEntry(core::string((cache.Shared() + "/__info").c_str()).c_str()).Exists());

    // Sizes as the index counts them, budget 60: freeing 25 takes the two oldest.
    Cache budget;
    budget.ReadCacheIndex("Shared", false);
    budget.SetMaximumBytes(60);
    budget.AddEntry(core::string((cache.Shared() + "/a").c_str()), 10);
    budget.AddEntry(core::string((cache.Shared() + "/b").c_str()), 20);
    budget.AddEntry(core::string((cache.Shared() + "/c@7").c_str()), 30);
    EXPECT_FALSE(budget.EvictWithinBudget(1000));
    EXPECT_EQ(0, budget.GetBytesUsed());

    // Freeing 25 bytes of a full 60-byte budget takes the two oldest; an
    // entry in use is passed over.
    for (bool lockOldest : {false, true})
    {
        SCOPED_TRACE(lockOldest ? "oldest in use" : "none in use");
        Cache limited;
        limited.ReadCacheIndex("Shared", false);
        limited.SetMaximumBytes(60);
        core::string a = cache.MakeEntry("a", now - 300, 10), b = cache.MakeEntry("b", now - 100, 20), c = cache.MakeEntry("c", now - 200, 30);
        limited.AddEntry(a, 10);
        limited.AddEntry(b, 20);
        limited.AddEntry(c, 30);
        if (lockOldest)
            limited.LockEntry(a);
        EXPECT_TRUE(limited.FreeSpace(25));
        EXPECT_EQ(lockOldest, FileSystemEntry(a.c_str()).Exists());
        EXPECT_FALSE(FileSystemEntry(c.c_str()).Exists());
        EXPECT_TRUE(FileSystemEntry(b.c_str()).Exists());
        EXPECT_EQ(lockOldest ? 30 : 20, limited.GetBytesUsed());
    }
}

TEST(Cache, EntryInfoFiles)
{
    CacheFolder cache;
    core::string entry = cache.MakeEntry("e", 1234, 1);
    int64_t time = 0;
    std::vector<core::string> files;
    ASSERT_TRUE(Cache::ReadEntryInfo(entry, &time, &files));
    EXPECT_EQ(1234, time);
    ASSERT_EQ(1u, files.size());
    EXPECT_STREQ("__data", files[0].c_str());
    EXPECT_EQ("-1\n1234\n1\n__data\n", testsupport::readText(cache.Shared() + "/e/__info"));

    struct Case
    {
        const char* text;
        bool withList;
        bool withoutList;
    };
    const Case cases[] = {
        {"-1\n5\n0\n", false, true},
        {"-1\n5\n2\nx\n", false, true},
        {"1\n5\n1\nx\n", false, false},
        {"-1\n5\n", false, false},
        {"-1\n\n5\n\n1\nx\n", true, true},
    };
    for (const Case& c : cases)
    {
        testsupport::writeText(cache.Shared() + "/e/__info", c.text);
        EXPECT_EQ(c.withList, Cache::ReadEntryInfo(entry, nullptr, &files)) << c.text;
        EXPECT_EQ(c.withoutList, Cache::ReadEntryInfo(entry, nullptr, nullptr)) << c.text;
    }
}

TEST(Cache, PathsTemporaryFoldersAndMoves)
{
    CacheFolder cache;
    std::string root = cache.folder.path("VororCache");
    EXPECT_STREQ(root.c_str(), GetCachePath(core::string(), false).c_str());
    EXPECT_FALSE(std::filesystem::exists(root));

    core::string held = GetCachingTempFolder();
    core::string stale = GetCachingTempFolder();
    ASSERT_FALSE(held.empty());
    ASSERT_FALSE(stale.empty());
    EXPECT_NE(held, stale);
    File lock;
    ASSERT_TRUE(lock.Open(AppendPathName(held, core::string("__lock")), kFileWrite));
    ASSERT_TRUE(lock.Lock(kFileLockExclusive));
    testsupport::writeText(std::string(stale.c_str()) + "/__lock", "");
    CleanCachingTempFolder();
    EXPECT_TRUE(std::filesystem::exists(held.c_str()));
    EXPECT_FALSE(std::filesystem::exists(stale.c_str()));
    lock.Close();

    core::string destination = GetCachePath(core::string("Shared/x"), true);
    ConsoleCapture console;
    EXPECT_FALSE(MoveCacheFolder(held, destination));
    EXPECT_NE(std::string::npos, console.Get().find("Unable to move cache folder '" + std::string(held.c_str()) + "' to '" +
                                                     std::string(destination.c_str()) + "': destination exists"));
    core::string fresh = GetCachePath(core::string("Shared/y"), false);
    EXPECT_TRUE(MoveCacheFolder(held, fresh));
    EXPECT_TRUE(std::filesystem::exists(std::string(fresh.c_str()) + "/__lock"));
}
