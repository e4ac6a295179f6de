/*
 * Turns a bundle that arrives in pieces into an archive on disk or in memory, and reopens it from
 * the cache later. FeedStream hands bytes to the converter, which calls back OnTablesRead to
 * choose the output folder and OnDirectoryReady to check the content; FinishStream then verifies
 * the CRC, moves a cache folder into place and opens the archive. The path and flags of the data
 * folder carry the ownership: they decide whether release deletes the folder, unlocks a cache
 * entry or does nothing. The cache variant skips the conversion when a finished entry can be
 * opened.
 */
#include "Runtime/AssetBundles/AssetBundleStreamLoad.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

#include <cstdio>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CachingManager/CachingManager.h"

namespace
{
const uint32_t kCachedChunkSize = 0x20000;
const char* const kDataFile = "__data";
const char* const kLockFile = "__lock";

core::string InFolder(const core::string& folder, const char* name)
{
    return AppendPathName(folder, core::string(name));
}
}

AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(const core::string& displayName)
    : AssetBundleLoadFromAsyncOperation(displayName)
{
}

AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation()
{
    // The converter holds this object as its listener, so it goes first. The lock file and the
    // archive are closed before their folder is released.
    DeleteWithLabel(m_Converter, kMemFile);
    m_LockFile.Close();
    UnmountArchive();
    ReleaseDataPath();
}

// An empty path skips the folder step, yet the memory file system is still given back. That comes
// last because a memory folder has to be deleted while its file system exists.
void ReleaseAssetBundleDataPath(const core::string& path, bool cacheEntry, bool memoryFileSystem)
{
    if (!path.empty())
    {
        if (cacheEntry)
            GetCachingManager().UnlockEntry(path);
        else
            DeleteFileOrDirectory(path);
    }
    if (memoryFileSystem)
        GetFileSystem().ReleaseMemoryFileSystem();
}

void AssetBundleLoadFromStreamAsyncOperation::ReleaseDataPath()
{
    // Tested before the cache entry flag, since a temporary folder carries both. It was never
    // locked as an entry, so it is deleted here, and the emptied path keeps the call below from
    // unlocking it.
    if (m_DataPathIsTemporary)
    {
        // A stream that failed leaves nothing half-written for a later load to find.
        m_LockFile.Close();
        DeleteFileOrDirectory(m_DataPath);
        m_DataPath.clear();
        m_DataPathIsTemporary = false;
    }
    ReleaseAssetBundleDataPath(m_DataPath, m_DataPathIsCacheEntry, m_UsesMemoryFileSystem);
    m_UsesMemoryFileSystem = false;
    m_DataPath.clear();
}

// Moves ownership out: with the path empty and the memory flag off, the destructor's
// ReleaseDataPath finds nothing left to release.
void AssetBundleLoadFromStreamAsyncOperation::TakeDataPath(core::string& path, bool& cacheEntry)
{
    path = m_DataPath;
    cacheEntry = m_DataPathIsCacheEntry;
    // The bundle now holds the folder and its use of the memory file system.
    m_DataPath.clear();
    m_UsesMemoryFileSystem = false;
}

bool AssetBundleLoadFromStreamAsyncOperation::FeedStream(const void* data, uint64_t length)
{
    // No more data is taken after an error or once an archive is open.
    if (GetErrorCode() != 0 || GetArchive())
        return false;
    if (!m_Converter)
    {
        Mutex::AutoLock lock(m_ConverterMutex);
        m_Converter = VR_NEW(ArchiveStorageConverter, kMemFile)(this, m_ConvertInBackground);
        // Set under the mutex, so a priority change made before the converter existed is picked up
        // here.
        m_Converter->SetThreadPriority(GetPriority());
    }
    // A null or empty piece is no failure: it only makes the converter if needed and refreshes the
    // progress.
    if (data && length && m_Converter->Feed(data, length) < 0)
    {
        SetError(kAssetBundleDecompressFailed);
        return false;
    }
    m_ConversionProgress = m_Converter->GetProgress();
    return true;
}

void AssetBundleLoadFromStreamAsyncOperation::SetPriority(int priority)
{
    // The base stores the value before the lock is taken. A converter made just before is found
    // below, and one made later reads the new priority itself.
    AssetBundleLoadFromAsyncOperation::SetPriority(priority);
    Mutex::AutoLock lock(m_ConverterMutex);
    if (m_Converter)
        m_Converter->SetThreadPriority(priority);
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishStream()
{
    if (GetErrorCode() != 0 || GetArchive())
        return false;
    if (FinishConversion())
    {
        m_ConversionProgress = 1;
        return true;
    }
    SetError(kAssetBundleDecompressFailed);
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishConversion()
{
    if (!m_Converter)
        return false;
    uint32_t crc = 0;
    // Finish runs outside the mutex, so SetPriority on another thread is not held up by it; only
    // dropping the pointer needs the lock.
    bool finished = m_Converter->Finish(&crc);
    {
        Mutex::AutoLock lock(m_ConverterMutex);
        DeleteWithLabel(m_Converter, kMemFile);
        m_Converter = nullptr;
    }
    if (!finished)
        return false;
    uint32_t expected = GetExpectedCRC();
    if (expected != 0)
    {
        // Zero means the converter calculated no checksum. With 0x1234 expected, a result of 0
        // opens the archive for checking, 0x1234 passes directly, and 0x9999 ends in the mismatch
        // error.
        if (crc == 0)
        {
            // Copied unchanged: check by reading the data back.
            if (OpenArchive(InFolder(m_DataPath, kDataFile), 0) != 0)
                return false;
            // This opening served the check alone. The archive is let go because the commit below
            // may move its folder.
            ReleaseOpenedArchive();
        }
        else if (crc != expected)
        {
            char text[1400];
            std::snprintf(text, sizeof(text), "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", expected, crc,
                GetDisplayName().c_str());
            SetError(kAssetBundleInvalidCRC, text);
            return false;
        }
        // The data has passed, so the final OpenArchive is not asked to check it again.
        SetExpectedCRC(0);
    }
    if (!CommitCacheEntry())
        return false;
    return OpenArchive(InFolder(m_DataPath, kDataFile), 0) == 0;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnTablesRead(ArchiveStorageConverter& converter, ArchiveStorageReader&)
{
    // The cache is tried first, and its refusal is no error: the memory folder takes over. An
    // error is set only when both fail.
    if (!PrepareCacheOutput() && !PrepareMemoryOutput())
    {
        SetError(kAssetBundleCacheFailed);
        return false;
    }
    if (!m_LockFile.Open(InFolder(m_DataPath, kLockFile), kFileWrite))
    {
        SetError(kAssetBundleCacheFailed);
        return false;
    }
    // Keeps the cache's clean-up away; memory folders have no locks and need none.
    m_LockFile.Lock(kFileLockExclusive);
    int type = GetCachingManager().GetCompressCachedBundles() ? kCompressionLz4 : kCompressionNone;
    if (!converter.SetupOutput(InFolder(m_DataPath, kDataFile), type, kCachedChunkSize))
    {
        SetError(kAssetBundleDecompressFailed);
        return false;
    }
    return true;
}

// One serialized file in the directory is enough to accept the archive; without one the stream
// ends as not valid.
bool AssetBundleLoadFromStreamAsyncOperation::OnDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader& reader)
{
    for (const ArchiveNode& node : reader.GetNodes())
        if (node.flags & kArchiveNodeSerializedFile)
            return true;
    SetError(kAssetBundleNotValid);
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareCacheOutput()
{
    if (m_CachePath.empty())
        return false;
    Cache* cache = GetCachingManager().GetCurrentCache();
    if (!cache)
        return false;
    int64_t size = static_cast<int64_t>(m_Converter ? m_Converter->GetEstimatedSize() : 0);
    // A previous copy of this entry stays until the new one has passed its checks.
    if (cache->GetAvailableSpace() < size && !cache->FreeSpace(size, cache->GetPath(m_CachePath, false)))
    {
        LogFormat(kLogModeWarning, __LINE__, "Not enough space in cache to write file.");
        return false;
    }
    core::string temporary = GetCachingTempFolder();
    if (temporary.empty() || !FileSystemEntry(temporary.c_str()).IsExistingDirectory())
    {
        LogFormat(kLogModeWarning, __LINE__, "Couldn't create temporary cache directory '%s'!", temporary.c_str());
        return false;
    }
    m_DataPath = temporary;
    m_DataPathIsCacheEntry = true;
    m_DataPathIsTemporary = true;
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareMemoryOutput()
{
    // Without a cache path CommitCacheEntry has nothing to move and succeeds at once.
    m_CachePath.clear();
    GetFileSystem().AcquireMemoryFileSystem();
    // Noted before the folder is made, so that the release gives the file system back even if that
    // fails.
    m_UsesMemoryFileSystem = true;
    const dynamic_array<ArchiveNode>* nodes = m_Converter ? m_Converter->GetNodes() : nullptr;
    core::string base("mem:/");
    // The first node names the folder: a node path of "abc" gives the base "mem:/abc".
    base.append(nodes && !nodes->empty() ? (*nodes)[0].path.c_str() : "VororAssetBundle");
    if (m_DataPath.empty())
        m_DataPath = CreateTemporaryCacheDirectory(base, 100);
    m_DataPathIsCacheEntry = false;
    return !m_DataPath.empty();
}

bool AssetBundleLoadFromStreamAsyncOperation::CommitCacheEntry()
{
    if (m_CachePath.empty())
        return true;
    // The info file is written while the folder is still temporary, so the entry arrives in place
    // complete.
    uint64_t infoSize = Cache::WriteEntryInfoNow(m_DataPath, {core::string(kDataFile)});
    if (infoSize == 0)
    {
        char text[1400];
        std::snprintf(text, sizeof(text), "Couldn't write cache header file when caching AssetBundle '%s'.", GetDisplayName().c_str());
        SetError(kAssetBundleCacheFailed, text);
        return false;
    }
    int64_t dataSize = FileSystemEntry(InFolder(m_DataPath, kDataFile).c_str()).Size();
    // A data size of 1000 and an info size of 60 make an entry of 1060; a negative data size
    // counts as 0.
    int64_t size = (dataSize > 0 ? dataSize : 0) + static_cast<int64_t>(infoSize);
    // The lock file is closed and deleted before the move, so it does not end up inside the
    // finished entry.
    m_LockFile.Lock(kFileLockUnlock);
    m_LockFile.Close();
    DeleteFileOrDirectory(InFolder(m_DataPath, kLockFile));
    Cache* cache = GetCachingManager().GetCurrentCache();
    char text[3000];
    if (cache->GetPath(core::string(), true).empty())
    {
        std::snprintf(text, sizeof(text), "Couldn't create cache folder '%s' when caching AssetBundle '%s'.", m_DataPath.c_str(),
            GetDisplayName().c_str());
        SetError(kAssetBundleCacheFailed, text);
        return false;
    }
    core::string entry = cache->GetPath(m_CachePath, false);
    // The previous copy goes only now that the new one has passed its checks,
    // so a failed re-download leaves it usable.
    if (FileSystemEntry(entry.c_str()).Exists() && !DeleteFileOrDirectory(entry))
        LogFormat(kLogModeWarning, __LINE__, "Couldn't remove existing cached file '%s'.", entry.c_str());
    // On failure the temporary flag is still set, so ReleaseDataPath deletes the folder.
    if (!MoveCacheFolder(m_DataPath, entry))
    {
        std::snprintf(text, sizeof(text), "Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.", m_DataPath.c_str(),
            entry.c_str(), GetDisplayName().c_str());
        SetError(kAssetBundleCacheFailed, text);
        return false;
    }
    FileSystemEntry(InFolder(entry, kDataFile).c_str()).SetFlags(10, 10);
    // Pairs with the UnlockEntry in ReleaseAssetBundleDataPath, run by whoever holds the path
    // last.
    cache->LockEntry(entry);
    cache->AddEntry(entry, size);
    m_DataPath = entry;
    m_DataPathIsCacheEntry = true;
    // From here on a release unlocks the entry instead of deleting it.
    m_DataPathIsTemporary = false;
    return true;
}

AssetBundleLoadFromCacheAsyncOperation::AssetBundleLoadFromCacheAsyncOperation(const core::string& url, const Hash128& hash)
    : AssetBundleLoadFromStreamAsyncOperation(url), m_URL(url), m_Hash(hash)
{
    SetConvertInBackground(true);
    // The same URL and hash give the same folder name, so a later lookup finds what an earlier
    // download committed.
    SetCachePath(Cache::GetFolderNameForURL(m_URL, m_Hash));
}

bool AssetBundleLoadFromCacheAsyncOperation::TryLoadFromCache()
{
    if (m_CachePath.empty())
        return false;
    Cache* cache = GetCachingManager().GetCurrentCache();
    if (!cache)
        return false;
    core::string entry = cache->GetPath(m_CachePath, false);
    std::vector<core::string> files;
    if (Cache::ReadEntryInfo(entry, nullptr, &files))
    {
        int64_t now = CacheTimeNow();
        // The time of use goes both to the info file and to the cache's own record, with one value
        // for both.
        Cache::WriteEntryInfo(entry, files, now);
        cache->UpdateEntryTime(entry, now);
        if (OpenArchive(InFolder(entry, kDataFile), 0) == 0)
        {
            cache->LockEntry(entry);
            m_DataPath = entry;
            m_DataPathIsCacheEntry = true;
            return true;
        }
    }
    // An entry that failed its CRC check stays on disk; after any other miss the remains are
    // deleted.
    if (GetErrorCode() != kAssetBundleInvalidCRC)
        DeleteFileOrDirectory(entry);
    return false;
}

void AssetBundleLoadFromCacheAsyncOperation::BeginLoadFromCache(const std::shared_ptr<AssetBundleLoadFromCacheAsyncOperation>& operation)
{
    // The job takes a plain pointer, so a heap copy of the shared pointer carries the reference.
    // LoadFromCacheJob owns and frees it, also when it is called directly for want of a job queue.
    auto* held = new std::shared_ptr<AssetBundleLoadFromCacheAsyncOperation>(operation);
    if (BackgroundJobQueue* jobs = GetBackgroundJobQueue())
        jobs->ScheduleJobDepends(&LoadFromCacheJob, held, JobFence());
    else
        LoadFromCacheJob(held);
}

void AssetBundleLoadFromCacheAsyncOperation::LoadFromCacheJob(void* userData)
{
    std::unique_ptr<std::shared_ptr<AssetBundleLoadFromCacheAsyncOperation>> held(
        static_cast<std::shared_ptr<AssetBundleLoadFromCacheAsyncOperation>*>(userData));
    AssetBundleLoadFromCacheAsyncOperation& operation = **held;
    if (operation.GetErrorCode() != kAssetBundleCancelled)
        operation.TryLoadFromCache();
    // Queued after a hit, a miss and a cancellation alike; a cancelled operation only skips the
    // lookup.
    GetPreloadManager().AddToQueue(*held);
}
