#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Core/String.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

// The on-disk cache of downloaded asset bundles: entry folders named by the
// SHA-1 of their URL's file name and version, each with an info file, indexed
// on a background thread, accounted against a byte budget and evicted oldest
// first when space is needed.
class Cache
{
public:
    struct Entry
    {
        core::string folder;
        int64_t size = 0;
        int32_t version = 0;
        int64_t time = 0;
    };
    static const int64_t kDefaultExpirationDelay = 12960000; // 150 days

    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    void ReadCacheIndex(const core::string& folderName, bool startThread);
    bool IsIndexReady() const { return m_IndexReady.load(std::memory_order_acquire); }
    // Blocks until the index thread has finished.
    void WaitForIndex();

    // The cache folder joined with the sub path; created with its parents on request.
    core::string GetPath(const core::string& subPath, bool create) const;
    static core::string GetFolderNameForURL(const core::string& url, const Hash128& hash);

    // Entry info files: valid, the entry's time and (when asked) its files.
    static bool ReadEntryInfo(const core::string& folder, int64_t* time, std::vector<core::string>* files);
    static uint64_t WriteEntryInfo(const core::string& folder, const std::vector<core::string>& files, int64_t time);
    static uint64_t WriteEntryInfoNow(const core::string& folder, const std::vector<core::string>& files);

    void AddEntry(const core::string& folder, int64_t size);
    void UpdateEntryTime(const core::string& folder, int64_t time);
    void LockEntry(const core::string& folder);
    void UnlockEntry(const core::string& folder);

    int64_t GetAvailableSpace();
    // Evicts the oldest removable entries until bytes fit. `replaced` is the
    // entry the bytes will take the place of: it is kept, and its size counts
    // as available.
    bool FreeSpace(int64_t bytes, const core::string& replaced = core::string());
    bool EvictWithinBudget(int64_t bytes);
    void WriteCacheInfo(bool refresh);

    void SetMaximumBytes(int64_t bytes) { m_MaximumBytes = bytes; }
    int64_t GetMaximumBytes() const { return m_MaximumBytes; }
    int64_t GetBytesUsed();
    int64_t GetExpiration() const { return m_Expiration; }
    // The index, oldest first.
    std::vector<Entry> GetIndex();

private:
    static void* IndexThread(void* self);
    bool RemoveIfRemovable(const Entry& entry);

    core::string m_FolderName;
    int64_t m_Expiration = 2147483647;
    int64_t m_BytesUsed = 0;
    int64_t m_MaximumBytes = INT64_MAX;
    int64_t m_ExpirationDelay = kDefaultExpirationDelay;
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<bool> m_IndexReady{true};
    // Oldest first; equal times keep their insertion order.
    std::multimap<int64_t, Entry> m_Index;
    std::map<std::string, bool> m_InUse;
};

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();
    Cache* GetCurrentCache() const { return m_CurrentCache; }
    void SetCurrentCache(const core::string& folderName, int64_t maximumBytes);
    void UnlockEntry(const core::string& folder);
    bool IsReady() const { return m_Ready; }
    bool GetCompressCachedBundles() const { return m_CompressCachedBundles; }

private:
    Cache* m_CurrentCache = nullptr;
    bool m_Ready = false;
    bool m_CompressCachedBundles = true;
};

CachingManager& GetCachingManager();

// The folder the cache root lies in: the platform's library folder; tests
// and hosts may choose another before the caching manager is first used.
void SetCachingLibraryFolder(const core::string& folder);
core::string GetCacheRoot();
core::string GetCachePath(const core::string& subPath, bool create);
core::string GetCachingTempFolder();
void CleanCachingTempFolder();
bool MoveCacheFolder(const core::string& from, const core::string& to);
int64_t CacheTimeNow();
