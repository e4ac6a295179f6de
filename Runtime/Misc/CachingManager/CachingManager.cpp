/*
 * Keeps a disk cache of entry folders and an index of them in memory, so that space can be counted
 * and freed without sizing every folder again. CachingManager owns the current Cache; choosing one
 * starts a thread that scans its folder, passes each subfolder to AddEntry and then marks the
 * index ready. The methods that change the index keep it and m_BytesUsed in step under m_Mutex.
 * Some of them call others that take the mutex again, so Mutex has to let one thread lock it
 * twice. The free functions build the paths and look after the temporary folders.
 */
#include "Runtime/Misc/CachingManager/CachingManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/statvfs.h>
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/PlayerDataPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/SHA1.h"

namespace
{
const char* const kInfoFile = "__info";
const char* const kLockFile = "__lock";

core::string& LibraryFolder()
{
    static core::string folder;
    return folder;
}

Mutex& FolderCreationMutex()
{
    static Mutex mutex;
    return mutex;
}

// Creates missing parents first, by recursion. The parent != path test ends it when a path no
// longer gets shorter, and the second existence test accepts a folder that another thread or
// process made in the meantime.
bool CreateWithParents(const core::string& path)
{
    if (path.empty() || FileSystemEntry(path.c_str()).IsExistingDirectory())
        return true;
    core::string parent = DeleteLastPathNameComponent(path);
    if (!parent.empty() && parent != path && !CreateWithParents(parent))
        return false;
    return CreateDirectory(path) || FileSystemEntry(path.c_str()).IsExistingDirectory();
}

// The items of a folder in sorted order, with the entry list of the file system.
FileEntryInfoList ListFolder(const core::string& path, bool recursive)
{
    FileEntryInfoList list(kMemTempAlloc);
    GetFileSystem().Enumerate(FileSystemEntry(path.c_str()), list, recursive, 0);
    std::sort(list.begin(), list.end(), [](const FileEntryInfo& a, const FileEntryInfo& b) { return std::strcmp(a.path, b.path) < 0; });
    return list;
}

int64_t FolderSize(const core::string& path)
{
    int64_t total = 0;
    for (const FileEntryInfo& info : ListFolder(path, true))
    {
        if (info.isDirectory)
            continue;
        int64_t size = FileSystemEntry(info.path).Size();
        total += size > 0 ? size : 0;
    }
    return total;
}

bool HoldsLockedFile(const core::string& path)
{
    for (const FileEntryInfo& info : ListFolder(path, true))
        if (!info.isDirectory && FileSystemEntry(info.path).IsLocked())
            return true;
    return false;
}

bool WriteText(const core::string& path, const std::string& text)
{
    File file;
    if (!file.Open(path, kFileWrite))
        return false;
    // Kept out of device backups where the platform has them.
    FileSystemEntry(path.c_str()).SetFlags(10, 10);
    bool ok = file.Write(text.data(), text.size());
    // Close is called first so that the file is closed even when the write failed; either failure
    // gives false.
    return file.Close() && ok;
}

// "name@12" gives 12; no '@', or no digits after it, gives 0.
int32_t VersionOfFolder(const core::string& folder)
{
    core::string last = GetLastPathNameComponent(folder);
    const char* at = std::strrchr(last.c_str(), '@');
    return at ? static_cast<int32_t>(std::strtol(at + 1, nullptr, 10)) : 0;
}

CachingManager* gCachingManager = nullptr;
}

int64_t CacheTimeNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

void SetCachingLibraryFolder(const core::string& folder)
{
    LibraryFolder() = folder;
}

core::string GetCacheRoot()
{
    core::string library = LibraryFolder();
    if (library.empty())
        library = GetFileSystem().GetLocalFileSystem().CachesFolder();
    return library.empty() ? library : AppendPathName(library, core::string("VororCache"));
}

core::string GetCachePath(const core::string& subPath, bool create)
{
    core::string root = GetCacheRoot();
    if (subPath.empty() && !create)
        return root;
    core::string path = AppendPathName(root, subPath);
    if (create)
    {
        // The lock keeps two threads from building the same folders at once. A failure gives an
        // empty path, which callers have to test for.
        Mutex::AutoLock lock(FolderCreationMutex());
        if (!CreateWithParents(path))
            return core::string();
    }
    return path;
}

core::string GetCachingTempFolder()
{
    core::string base = GetCachePath(core::string("Temp"), true);
    if (base.empty())
    {
        LogFormat(kLogModeError, __LINE__, "Failed to get Caching Temp directory!");
        return base;
    }
    if (base[base.size() - 1] != '/')
        base += "/";
    return CreateTemporaryCacheDirectory(base, 100);
}

void CleanCachingTempFolder()
{
    core::string temp = GetCachePath(core::string("Temp"), false);
    if (!FileSystemEntry(temp.c_str()).IsExistingDirectory())
        return;
    for (const FileEntryInfo& item : ListFolder(temp, false))
    {
        core::string path(item.path);
        // A folder is kept when it has a lock file and some file in it is really locked; the mere
        // presence of a lock file does not keep it.
        bool held = FileSystemEntry(AppendPathName(path, core::string(kLockFile)).c_str()).Exists() && HoldsLockedFile(path);
        if (!held)
            DeleteFileOrDirectory(path);
    }
}

bool MoveCacheFolder(const core::string& from, const core::string& to)
{
    FileSystemEntry destination(to.c_str());
    if (destination.Exists())
    {
        LogFormat(kLogModeError, __LINE__, "Unable to move cache folder '%s' to '%s': destination exists", from.c_str(), to.c_str());
        return false;
    }
    FileSystemEntry source(from.c_str());
    if (source.Move(destination, 0))
        return true;
    LogFormat(kLogModeError, __LINE__, "Unable to move cache folder '%s' to '%s': error code - %d", from.c_str(), to.c_str(),
        static_cast<int>(source.LastError()));
    return false;
}

Cache::Cache() = default;

Cache::~Cache()
{
    // The scan loop stops when it sees this flag set, so it is set before the wait; otherwise the
    // wait could last until every folder has been sized. The thread uses this object and has to
    // end before the members go.
    m_IndexReady = true;
    if (m_IndexThread.IsRunning())
        m_IndexThread.WaitForExit(true);
}

void Cache::WaitForIndex()
{
    if (m_IndexThread.IsRunning())
        m_IndexThread.WaitForExit(false);
}

core::string Cache::GetPath(const core::string& subPath, bool create) const
{
    return GetCachePath(subPath.empty() ? m_FolderName : AppendPathName(m_FolderName, subPath), create);
}

core::string Cache::GetFolderNameForURL(const core::string& url, const Hash128& hash)
{
    // Just the file name counts, so equal names from two places share a folder unless the hashes
    // differ: "dir/a.bundle?x=1" is taken as "a.bundle", followed by the hash text when the hash
    // is not the default one.
    std::string name(GetLastPathNameComponent(url).c_str());
    size_t query = name.find('?');
    if (query != std::string::npos)
        name.resize(query);
    if (hash != Hash128())
        name.append(Hash128ToString(hash).c_str());
    return ComputeSHA1Hex(name.data(), name.size());
}

// The lines are a negative number, the time, the file count and the files: -1, 1000, 2, a, b gives
// time 1000 and the files a and b. Empty lines are dropped. Three lines are enough when files is
// null; otherwise at least four are needed, and a count above the number of lines left is refused.
bool Cache::ReadEntryInfo(const core::string& folder, int64_t* time, std::vector<core::string>* files)
{
    core::string text;
    if (!ReadStringFromFile(text, AppendPathName(folder, core::string(kInfoFile))))
        return false;
    std::vector<std::string> lines;
    std::string all(text.c_str(), text.size());
    for (size_t start = 0; start <= all.size();)
    {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        if (end > start)
            lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty() || std::strtoll(lines[0].c_str(), nullptr, 10) >= 0)
        return false;
    // The time is stored even when a later test returns false, so callers have to look at the
    // result before using it.
    if (time && lines.size() >= 2)
        *time = static_cast<int32_t>(std::strtol(lines[1].c_str(), nullptr, 10));
    if (!files)
        return lines.size() >= 3;
    if (lines.size() < 4)
        return false;
    long count = std::strtol(lines[2].c_str(), nullptr, 10);
    if (count < 0 || static_cast<size_t>(count) > lines.size() - 3)
        return false;
    files->clear();
    for (long i = 0; i < count; ++i)
        files->push_back(core::string(lines[3 + i].c_str()));
    return true;
}

// Returns the length of the text written, or 0 on failure: time 1000 with the files a and b gives
// 14. The time is cut to 32 bits here, as it is in ReadEntryInfo.
uint64_t Cache::WriteEntryInfo(const core::string& folder, const std::vector<core::string>& files, int64_t time)
{
    std::string text = "-1\n" + std::to_string(static_cast<int32_t>(time)) + "\n" + std::to_string(static_cast<int32_t>(files.size())) + "\n";
    for (const core::string& file : files)
        text.append(file.c_str()).append("\n");
    return WriteText(AppendPathName(folder, core::string(kInfoFile)), text) ? text.size() : 0;
}

uint64_t Cache::WriteEntryInfoNow(const core::string& folder, const std::vector<core::string>& files)
{
    return WriteEntryInfo(folder, files, CacheTimeNow());
}

void Cache::ReadCacheIndex(const core::string& folderName, bool startThread)
{
    m_FolderName = folderName;
    core::string folder = GetPath(core::string(), false);
    // This is the fallback; a number read from the cache's info file below replaces it.
    m_Expiration = CacheTimeNow() + m_ExpirationDelay;
    core::string info;
    if (ReadStringFromFile(info, AppendPathName(folder, core::string(kInfoFile))))
    {
        long long stored = 0;
        if (std::sscanf(info.c_str(), "%lld", &stored) == 1)
            m_Expiration = stored;
    }
    if (!startThread)
    {
        m_IndexReady = true;
        return;
    }
    // Has to be cleared before the thread starts, as the scan loop stops on a set flag.
    m_IndexReady = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        m_BytesUsed = 0;
        m_Index.clear();
    }
    m_IndexThread.SetName("ReadCacheIndex");
    m_IndexThread.Run(&IndexThread, this);
}

void* Cache::IndexThread(void* self)
{
    Cache& cache = *static_cast<Cache*>(self);
    for (const FileEntryInfo& item : ListFolder(cache.GetPath(core::string(), false), false))
    {
        if (cache.m_IndexReady || cache.m_IndexThread.IsQuitSignaled())
            break;
        if (item.isDirectory)
            cache.AddEntry(core::string(item.path), FolderSize(core::string(item.path)));
    }
    // The info file is written after the scan because it records the oldest time in the index. The
    // flag is set last, so that whoever sees it set by this thread finds the scan and the write
    // done.
    Mutex::AutoLock lock(cache.m_Mutex);
    cache.WriteCacheInfo(false);
    cache.m_IndexReady = true;
    return nullptr;
}

void Cache::WriteCacheInfo(bool refresh)
{
    core::string folder = GetPath(core::string(), false);
    if (!FileSystemEntry(folder.c_str()).IsExistingDirectory())
        return;
    if (refresh)
        m_Expiration = CacheTimeNow() + m_ExpirationDelay;
    Mutex::AutoLock lock(m_Mutex);
    int64_t oldest = m_Index.empty() ? 0 : m_Index.begin()->first;
    // Two numbers of up to 20 digits, one digit, three line ends and the terminator come to 45
    // bytes, so the buffer has room to spare.
    char text[96];
    std::snprintf(text, sizeof(text), "%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_Expiration), 1, static_cast<unsigned long long>(oldest));
    WriteText(AppendPathName(folder, core::string(kInfoFile)), text);
}

void Cache::AddEntry(const core::string& folder, int64_t size)
{
    // An entry whose info cannot be read gets time 0: it is not deleted as expired, but sorts
    // ahead of dated entries and is tried first for eviction. With the clock at 20000000 and the
    // default delay of 12960000, entries with a time from 1 to 7039999 are deleted instead of
    // indexed.
    int64_t time = 0;
    if (!ReadEntryInfo(folder, &time, nullptr))
        time = 0;
    if (time > 0 && time < CacheTimeNow() - m_ExpirationDelay)
    {
        DeleteFileOrDirectory(folder);
        return;
    }
    Entry entry;
    entry.folder = folder;
    entry.size = size;
    entry.version = VersionOfFolder(folder);
    entry.time = time;
    Mutex::AutoLock lock(m_Mutex);
    // A folder is one entry: a copy moved into the place of an older one
    // replaces its record, else the old size stays counted and evicting the
    // stale record would delete the new copy.
    for (auto it = m_Index.begin(); it != m_Index.end(); ++it)
        if (it->second.folder == folder)
        {
            m_BytesUsed -= it->second.size;
            m_Index.erase(it);
            break;
        }
    m_BytesUsed += size;
    m_Index.emplace(time, entry);
}

void Cache::UpdateEntryTime(const core::string& folder, int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Index.begin(); it != m_Index.end(); ++it)
    {
        if (it->second.folder == folder)
        {
            // The time is the map's key, so the record is taken out and put in again. The info
            // file on disk is not touched here.
            Entry entry = it->second;
            entry.time = time;
            m_Index.erase(it);
            m_Index.emplace(time, entry);
            return;
        }
    }
}

void Cache::LockEntry(const core::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    // This is a mark, not a count: after two locks a single UnlockEntry releases the folder.
    m_InUse[folder.c_str()] = true;
}

void Cache::UnlockEntry(const core::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    m_InUse.erase(folder.c_str());
}

int64_t Cache::GetBytesUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

std::vector<Cache::Entry> Cache::GetIndex()
{
    Mutex::AutoLock lock(m_Mutex);
    std::vector<Entry> out;
    for (const auto& item : m_Index)
        out.push_back(item.second);
    return out;
}

// Call with m_Mutex held, since m_InUse is read here. After true the caller has to drop the record
// and its bytes; after false the entry stays indexed and the eviction loops move on to the next.
bool Cache::RemoveIfRemovable(const Entry& entry)
{
    if (!FileSystemEntry(entry.folder.c_str()).Exists() || m_InUse.count(entry.folder.c_str()) || HoldsLockedFile(entry.folder))
        return false;
    return DeleteFileOrDirectory(entry.folder);
}

// Works against the byte budget alone, without asking the volume. With a maximum of 100, 90 used
// and 30 wanted, 10 are free; evicting an entry of 25 leaves 65 used and 35 free, which ends the
// loop. Subtracting from the maximum avoids the overflow that adding bytes to m_BytesUsed could
// cause when the maximum is INT64_MAX.
bool Cache::EvictWithinBudget(int64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Index.begin(); it != m_Index.end() && m_MaximumBytes - m_BytesUsed < bytes;)
    {
        if (RemoveIfRemovable(it->second))
        {
            m_BytesUsed -= it->second.size;
            it = m_Index.erase(it);
        }
        else
            ++it;
    }
    return m_MaximumBytes - m_BytesUsed >= bytes;
}

int64_t Cache::GetAvailableSpace()
{
    Mutex::AutoLock lock(m_Mutex);
    int64_t budget = m_BytesUsed >= m_MaximumBytes ? 0 : m_MaximumBytes - m_BytesUsed;
    core::string root = GetCachePath(core::string(), true);
    struct statvfs volume;
    if (root.empty() || statvfs(root.c_str(), &volume) != 0)
        return budget;
    // f_bavail counts the blocks of f_frsize bytes open to ordinary users. The product is capped
    // at INT64_MAX before the cast, so that a huge value cannot turn negative.
    int64_t free = static_cast<int64_t>(std::min<unsigned long long>(
        static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize, static_cast<unsigned long long>(INT64_MAX)));
    return std::min(budget, free);
}

bool Cache::FreeSpace(int64_t bytes, const core::string& replaced)
{
    Mutex::AutoLock lock(m_Mutex);
    int64_t available = GetAvailableSpace();
    // The entry a new copy is to replace gives its space back only once that
    // copy is in place; until then it must survive, in case the copy fails.
    if (!replaced.empty())
        for (const auto& item : m_Index)
            if (item.second.folder == replaced)
            {
                available += item.second.size;
                break;
            }
    // With 10 available, a replaced entry of 20 and 50 wanted, the loop starts at 30; evicting
    // another entry of 25 gives 55 and ends it.
    for (auto it = m_Index.begin(); available < bytes && it != m_Index.end();)
    {
        if (it->second.folder != replaced && RemoveIfRemovable(it->second))
        {
            available += it->second.size;
            m_BytesUsed -= it->second.size;
            it = m_Index.erase(it);
        }
        else
            ++it;
    }
    return available >= bytes;
}

CachingManager::CachingManager()
{
    SetCurrentCache(GetSharedFolder(), INT64_MAX);
    CleanCachingTempFolder();
    m_Ready = true;
}

CachingManager::~CachingManager()
{
    delete m_CurrentCache;
}

void CachingManager::SetCurrentCache(const core::string& folderName, int64_t maximumBytes)
{
    // Deleting the old cache first ends its index thread; pointers taken earlier from
    // GetCurrentCache are invalid from here on.
    delete m_CurrentCache;
    m_CurrentCache = new Cache();
    m_CurrentCache->SetMaximumBytes(maximumBytes);
    m_CurrentCache->ReadCacheIndex(folderName, true);
}

void CachingManager::UnlockEntry(const core::string& folder)
{
    if (m_CurrentCache)
        m_CurrentCache->UnlockEntry(folder);
}

// Built on first use. The constructor already works on the cache folders, so another library
// folder has to be set before the first call.
CachingManager& GetCachingManager()
{
    if (!gCachingManager)
        gCachingManager = new CachingManager();
    return *gCachingManager;
}
