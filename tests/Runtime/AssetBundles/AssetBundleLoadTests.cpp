/*
 * Writes small archives, loads them as bundles and checks mount paths, error texts and cache
 * contents. BundleData makes the shared payload, a serialized file with raw bytes behind it, which
 * WriteArchive packs under the names a case needs. A load then runs in a fixed order: set the
 * expected CRC, open or stream the archive, mount it, read objects from the mounted paths,
 * unmount. The streamed cases also use the global caching manager, so they point it at a temporary
 * folder first and clear that setting at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <zlib.h>
#include "Runtime/AssetBundles/AssetBundleLoad.h"
#include "Runtime/AssetBundles/AssetBundleStreamLoad.h"
#include "Runtime/Misc/CachingManager/CachingManager.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

using namespace archivetest;

namespace
{
// The same Transfer serves both the type tree and the stored bytes, which keeps the described
// layout and the data in step.
struct Holder
{
    int32_t value = 0;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
};

const int32_t kHolderClassID = 49;

// A bundle: one serialized file of three objects and a resource file.
std::vector<uint8_t> BundleData(size_t* serializedSize)
{
    SerializedFileWriter writer;
    Holder h;
    TypeTree tree;
    GenerateTypeTreeOf(h, tree, 0);
    int type = writer.AddType(kHolderClassID, &tree);
    for (int i = 1; i <= 3; ++i)
    {
        h.value = 100 * i;
        dynamic_array<uint8_t> data;
        // Uses the writer's own transfer flags so that the object bytes match the form the file is
        // written in.
        WriteValueToBytes(h, data, writer.GetObjectTransferFlags());
        writer.AddObject(i, type, data);
    }
    dynamic_array<uint8_t> bytes;
    writer.WriteToBytes(bytes);
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    *serializedSize = out.size();
    // The size was taken before this point, so it is also the offset at which the resource bytes
    // begin.
    std::vector<uint8_t> resource = SampleData(5000);
    out.insert(out.end(), resource.begin(), resource.end());
    return out;
}
}

TEST(AssetBundlePaths, FolderNamesAndPrefixes)
{
    struct Folder
    {
        const char* first;
        const char* folder;
        const char* mount;
    };
    // The prefix decides whether there is a folder, and its case matters: "cab-lower" gets none
    // and mounts at the root. An extension is cut off, so "BuildPlayer-Level.sharedAssets" gives
    // "BuildPlayer-Level/".
    const Folder folders[] = {
        {"CAB-1a2b", "CAB-1a2b/", "archive:/CAB-1a2b/"},
        {"CustomAssetBundle-9", "CustomAssetBundle-9/", "archive:/CustomAssetBundle-9/"},
        {"BuildPlayer-Level.sharedAssets", "BuildPlayer-Level/", "archive:/BuildPlayer-Level/"},
        {"data.bin", "", "archive:/"},
        {"cab-lower", "", "archive:/"},
    };
    for (const Folder& f : folders)
    {
        EXPECT_STREQ(f.folder, GetArchiveFolderName(f.first).c_str()) << f.first;
        EXPECT_STREQ(f.mount, GetArchiveMountPath(f.first).c_str()) << f.first;
    }
}

TEST(AssetBundleLoad, MountsAtItsFolderAndItsObjectsLoad)
{
    testsupport::TempFolder folder("bundle-load");
    size_t serializedSize = 0;
    std::vector<uint8_t> data = BundleData(&serializedSize);
    std::string path = folder.path("bundle.voror3d");
    // The two entries cover the data without a gap: the serialized file from 0, the resource from
    // where it ends. The 4 on the first entry is what gets it listed when the archive is mounted;
    // the resource has 0 and is reached by path alone.
    ASSERT_TRUE(WriteArchive(path, data,
        {{"CAB-1a2b", 0, int64_t(serializedSize), 4}, {"CAB-1a2b.resS", int64_t(serializedSize), int64_t(data.size() - serializedSize), 0}},
        {2, false, false, 4096}));
    // Taken over the unpacked content of both entries, not over the bytes of the archive file.
    uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));

    AssetBundleLoadFromAsyncOperation load("bundle.voror3d");
    // Has to be set before OpenArchive, which is where the comparison is made.
    load.SetExpectedCRC(crc);
    ASSERT_EQ(0, load.OpenArchive(path.c_str(), 0));
    EXPECT_EQ(0, load.GetErrorCode());
    std::vector<core::string> files;
    ASSERT_TRUE(load.MountArchive(files));
    ASSERT_EQ(1u, files.size());
    EXPECT_STREQ("archive:/CAB-1a2b/CAB-1a2b", files[0].c_str());
    EXPECT_TRUE(AssetBundleFileSystem::Get().IsMounted());
    EXPECT_EQ(int64_t(data.size() - serializedSize), FileSystemEntry("archive:/CAB-1a2b/CAB-1a2b.resS").Size());

    SerializedFile* file = new SerializedFile();
    ResourceDataGroup resources;
    ASSERT_EQ(SerializedFile::kReady, file->InitializeRead(files[0], resources, kSerializedFileCacheSize, 0));
    for (int64_t id = 1; id <= 3; ++id)
        EXPECT_EQ(kHolderClassID, file->GetClassID(id)) << id;
    // IDs 1 to 3 were written, so 4 is the first that must be unknown.
    EXPECT_FALSE(file->IsAvailable(4));
    file->Release();

    // The serialized file was released first, so nothing is still open on the mounted path when it
    // goes away.
    load.UnmountArchive();
    EXPECT_FALSE(AssetBundleFileSystem::Get().IsMounted());
}

TEST(AssetBundleLoad, RefusalsCarryTheirTexts)
{
    testsupport::TempFolder folder("bundle-refusals");
    size_t serializedSize = 0;
    std::vector<uint8_t> data = BundleData(&serializedSize);
    std::string path = folder.path("bundle");
    ASSERT_TRUE(WriteArchive(path, data, {{"CAB-1", 0, int64_t(serializedSize), 4}}, {0, false, false, 4096}));
    uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    {
        // The name given here appears in the messages, not the path that is opened.
        AssetBundleLoadFromAsyncOperation load("remote/bundle");
        load.SetExpectedCRC(0x1234);
        EXPECT_EQ(-1, load.OpenArchive(path.c_str(), 0));
        EXPECT_EQ(kAssetBundleInvalidCRC, load.GetErrorCode());
        char expected[200];
        // Both values are printed in hexadecimal without a prefix, so 0x1234 appears as 1234.
        std::snprintf(expected, sizeof(expected), "CRC Mismatch. Provided 1234, calculated %x from data. Will not load AssetBundle 'remote/bundle'", crc);
        EXPECT_STREQ(expected, load.GetErrorMessage().c_str());
        // Capturing starts after the failed open, so the text found must come from LogError.
        ConsoleCapture console;
        load.LogError();
        EXPECT_NE(std::string::npos, console.Get().find(expected));
        // The first error stays.
        load.SetError(kAssetBundleNotValid);
        EXPECT_EQ(kAssetBundleInvalidCRC, load.GetErrorCode());
    }
    {
        std::string streamed = folder.path("streamed");
        ASSERT_TRUE(WriteArchive(streamed, data, {{"CAB-1", 0, int64_t(serializedSize), 4}}, {1, true, false, 0}));
        AssetBundleLoadFromAsyncOperation load("streamed");
        // A third result beside 0 and -1: this archive has the layout that the stream loader
        // takes, and opening it from a file reports 1.
        EXPECT_EQ(1, load.OpenArchive(streamed.c_str(), 0));
    }
    {
        std::string plain = folder.path("plain");
        // The same content with 0 in place of 4. The archive opens, and the lack of a serialized
        // file is noticed when it is mounted.
        ASSERT_TRUE(WriteArchive(plain, data, {{"CAB-1", 0, int64_t(serializedSize), 0}}, {0, false, false, 4096}));
        AssetBundleLoadFromAsyncOperation load("plain");
        ASSERT_EQ(0, load.OpenArchive(plain.c_str(), 0));
        std::vector<core::string> files;
        EXPECT_FALSE(load.MountArchive(files));
        EXPECT_EQ(kAssetBundleNoSerializedData, load.GetErrorCode());
        EXPECT_STREQ("The AssetBundle 'plain' can't be loaded because it doesn't have serialized data.", load.GetErrorMessage().c_str());
    }
    EXPECT_STREQ("The AssetBundle 'x' can't be loaded because of internal error.", FormatAssetBundleErrorMessage(42, "x").c_str());
}

namespace
{
// Feeds a whole archive in pieces, as a download arrives.
bool Download(AssetBundleLoadFromStreamAsyncOperation& load, const std::vector<uint8_t>& bytes)
{
    // An archive of 7000 bytes arrives as 3000, 3000 and 1000. The cuts ignore the archive's
    // structure, so the loader has to carry unfinished parts from one call to the next.
    for (size_t at = 0; at < bytes.size(); at += 3000)
        if (!load.FeedStream(bytes.data() + at, std::min<size_t>(3000, bytes.size() - at)))
            return false;
    // Needed after the last piece even when every piece was accepted, since the result of the load
    // is known only here.
    return load.FinishStream();
}

// A bundle as it arrives: the archive's bytes, and the CRC of its content.
struct BundleDownload
{
    std::vector<uint8_t> content;
    std::vector<uint8_t> bytes;
    uint32_t crc = 0;
};

// Points the bundle cache at a new cache in `folder` and packs a bundle whose
// serialized file is `name`; empty bytes when the archive could not be written.
BundleDownload PrepareBundleDownload(const testsupport::TempFolder& folder, const char* cacheName,
                                     const char* name)
{
    // The order matters: the library folder decides where the named cache is created, and the
    // cache has to exist before its index can be waited for.
    SetCachingLibraryFolder(core::string(folder.root().string().c_str()));
    GetCachingManager().SetCurrentCache(cacheName, INT64_MAX);
    GetCachingManager().GetCurrentCache()->WaitForIndex();
    BundleDownload download;
    size_t serializedSize = 0;
    download.content = BundleData(&serializedSize);
    const std::string path = folder.path("download");
    // On failure `bytes` stays empty, which the callers test before they go on.
    if (WriteArchive(path, download.content, {{name, 0, int64_t(serializedSize), 4}}, {1, true, false, 0}))
        download.bytes = testsupport::readFile(path);
    download.crc =
        static_cast<uint32_t>(crc32(0, download.content.data(), static_cast<uInt>(download.content.size())));
    return download;
}

// The bundle's first serialized file opens and holds its three objects.
void ExpectObjectsLoad(AssetBundleLoadFromAsyncOperation& load)
{
    std::vector<core::string> files;
    // A failed ASSERT leaves this helper but not the test that called it, so the caller continues
    // with its next step.
    ASSERT_TRUE(load.MountArchive(files));
    ASSERT_EQ(1u, files.size());
    SerializedFile* file = new SerializedFile();
    ResourceDataGroup resources;
    EXPECT_EQ(SerializedFile::kReady, file->InitializeRead(files[0], resources, kSerializedFileCacheSize, 0));
    EXPECT_EQ(kHolderClassID, file->GetClassID(3));
    file->Release();
    load.UnmountArchive();
}
}

TEST(AssetBundleStreamLoad, DownloadsIntoMemoryOrIntoTheCache)
{
    testsupport::TempFolder folder("bundle-stream");
    const BundleDownload download = PrepareBundleDownload(folder, "Shared", "CAB-5e");
    ASSERT_FALSE(download.bytes.empty());
    const std::vector<uint8_t>& bytes = download.bytes;
    const uint32_t crc = download.crc;

    // Kept outside the block so that the folder can be looked up after the operation that owned it
    // is gone.
    core::string memoryFolder;
    {
        AssetBundleLoadFromStreamAsyncOperation load("https://host/CAB-5e");
        load.SetExpectedCRC(crc);
        ASSERT_TRUE(Download(load, bytes)) << load.GetErrorMessage().c_str();
        memoryFolder = load.GetDataPath();
        // Compares the 11 characters of the prefix, which leaves room for a suffix after the name.
        EXPECT_EQ(0, std::strncmp(memoryFolder.c_str(), "mem:/CAB-5e", 11)) << memoryFolder.c_str();
        EXPECT_FALSE(load.IsDataPathCacheEntry());
        ExpectObjectsLoad(load);
    }
    EXPECT_FALSE(FileSystemEntry(memoryFolder.c_str()).Exists());

    Hash128 version;
    version.u64[1] = 5;
    // The name depends on URL and version, so the cache lookups further down must use the same
    // pair to find this entry.
    core::string entryName = Cache::GetFolderNameForURL("https://host/CAB-5e", version);
    std::string entry = folder.path("VororCache/Shared/") + entryName.c_str();
    // The first round creates the entry, the second replaces it with conversion in the background.
    // Both have to leave the same files behind.
    for (int round = 0; round < 2; ++round)
    {
        AssetBundleLoadFromStreamAsyncOperation load("https://host/CAB-5e");
        load.SetCachePath(entryName);
        load.SetConvertInBackground(round == 1);
        ASSERT_TRUE(Download(load, bytes)) << load.GetErrorMessage().c_str();
        EXPECT_STREQ(entry.c_str(), load.GetDataPath().c_str());
        EXPECT_TRUE(load.IsDataPathCacheEntry());
        EXPECT_TRUE(testsupport::readFile(entry + "/__lock").empty());
        // The lock must be gone once the stream is finished.
        EXPECT_FALSE(std::filesystem::exists(entry + "/__lock"));
        EXPECT_EQ("-1", testsupport::readText(entry + "/__info").substr(0, 2));
        ExpectObjectsLoad(load);
    }
    std::vector<Cache::Entry> index = GetCachingManager().GetCurrentCache()->GetIndex();
    ASSERT_FALSE(index.empty());
    // The recorded size covers the data file and the info file together.
    EXPECT_EQ(int64_t(std::filesystem::file_size(entry + "/__data") + std::filesystem::file_size(entry + "/__info")), index.back().size);

    AssetBundleLoadFromCacheAsyncOperation cached("https://host/CAB-5e", version);
    cached.SetExpectedCRC(crc);
    ASSERT_TRUE(cached.TryLoadFromCache());
    ExpectObjectsLoad(cached);
    AssetBundleLoadFromCacheAsyncOperation miss("https://host/other", version);
    EXPECT_FALSE(miss.TryLoadFromCache());
    // A miss is not an error: the call returns false and the code stays 0, so a caller can go on
    // to download.
    EXPECT_EQ(0, miss.GetErrorCode());

    // A re-download that fails its check leaves the good copy in place.
    {
        AssetBundleLoadFromStreamAsyncOperation bad("https://host/CAB-5e");
        bad.SetCachePath(entryName);
        // Flipping the lowest bit gives a value that is certain to differ from the right one.
        bad.SetExpectedCRC(crc ^ 1);
        EXPECT_FALSE(Download(bad, bytes));
        EXPECT_EQ(kAssetBundleInvalidCRC, bad.GetErrorCode());
    }
    AssetBundleLoadFromCacheAsyncOperation again("https://host/CAB-5e", version);
    again.SetExpectedCRC(crc);
    ASSERT_TRUE(again.TryLoadFromCache()) << again.GetErrorMessage().c_str();
    ExpectObjectsLoad(again);
    // The setting is global and points into the temporary folder, so it is undone before that
    // folder is deleted.
    SetCachingLibraryFolder(core::string());
}

// In a cache with no room to spare, a re-download must not make its room by
// evicting the copy it is to replace: a copy that then fails its check would
// leave nothing. One that passes takes the old copy's place and its record.
TEST(AssetBundleStreamLoad, AReDownloadIntoAFullCacheKeepsTheCachedCopyUntilItPasses)
{
    testsupport::TempFolder folder("bundle-full-cache");
    const BundleDownload download = PrepareBundleDownload(folder, "Full", "CAB-f1");
    ASSERT_FALSE(download.bytes.empty());
    const std::vector<uint8_t>& bytes = download.bytes;
    const uint32_t crc = download.crc;
    Cache& cache = *GetCachingManager().GetCurrentCache();
    Hash128 version;
    version.u64[1] = 9;
    const core::string entryName = Cache::GetFolderNameForURL("https://host/CAB-f1", version);
    const core::string entry = cache.GetPath(entryName, false);
    // Returns 0 for a finished load and the error code otherwise. `cached` is reported separately
    // because a load can also succeed in memory, without an entry in the cache.
    auto downloadIntoCache = [&](uint32_t expectedCRC, bool* cached)
    {
        AssetBundleLoadFromStreamAsyncOperation load("https://host/CAB-f1");
        load.SetCachePath(entryName);
        load.SetExpectedCRC(expectedCRC);
        const bool loaded = Download(load, bytes);
        *cached = load.IsDataPathCacheEntry() && load.GetDataPath() == entry;
        return loaded ? 0 : load.GetErrorCode();
    };
    bool cached = false;
    ASSERT_EQ(0, downloadIntoCache(crc, &cached));
    ASSERT_TRUE(cached);
    // Room for the bundle's bytes but not for its archive's headers: the new
    // copy fits only in the place of the old one.
    cache.SetMaximumBytes(cache.GetBytesUsed() + int64_t(download.content.size()));

    // The free room is the content size, less than the whole archive, so the new copy cannot fit
    // beside the old one. The wrong CRC then makes the new copy fail after its bytes have arrived.
    EXPECT_EQ(kAssetBundleInvalidCRC, downloadIntoCache(crc ^ 1, &cached));
    {
        // In a block of its own, so this operation has let go of the entry before the next
        // download replaces it.
        AssetBundleLoadFromCacheAsyncOperation again("https://host/CAB-f1", version);
        again.SetExpectedCRC(crc);
        ASSERT_TRUE(again.TryLoadFromCache()) << again.GetErrorMessage().c_str();
        ExpectObjectsLoad(again);
    }

    ASSERT_EQ(0, downloadIntoCache(crc, &cached));
    EXPECT_TRUE(cached);
    std::vector<Cache::Entry> index = cache.GetIndex();
    // The replacement takes over the old record. A second record, or a byte count that still
    // included the old copy, would show here and in the size comparison.
    ASSERT_EQ(1u, index.size());
    EXPECT_STREQ(entry.c_str(), index[0].folder.c_str());
    EXPECT_EQ(index[0].size, cache.GetBytesUsed());
    SetCachingLibraryFolder(core::string());
}
