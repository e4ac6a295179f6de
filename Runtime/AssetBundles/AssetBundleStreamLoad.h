#pragma once

#include <memory>
#include "Runtime/AssetBundles/AssetBundleLoad.h"
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"
#include "Runtime/Files/File.h"
#include "Runtime/Hashing/Hash128.h"

// A bundle that arrives as a download: converted into a readable archive as
// it streams in, written into the bundle cache when asked and there is room,
// otherwise into a private folder of the memory file system. The output
// folder stays with the operation and is released when it is destroyed: a
// cache entry is only marked as no longer in use, a memory folder is deleted.
class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation, public IArchiveStorageConverterListener
{
public:
    explicit AssetBundleLoadFromStreamAsyncOperation(const core::string& displayName);
    ~AssetBundleLoadFromStreamAsyncOperation() override;

    // The entry folder's name inside the current cache; empty: not cached.
    void SetCachePath(const core::string& cachePath) { m_CachePath = cachePath; }
    void SetConvertInBackground(bool background) { m_ConvertInBackground = background; }

    bool FeedStream(const void* data, uint64_t length);
    // 1 once the bundle exists; the conversion weighs 0.9 of the way there.
    float GetProgress() const override
    {
        return GetAssetBundleInstanceID() != 0 ? 1.f : 0.1f * PreloadManagerOperation::GetProgress() + 0.9f * m_ConversionProgress;
    }
    bool FinishStream();
    // Also the converter's worker priority, while there is a converter.
    void SetPriority(int priority) override;
    float GetConversionProgress() const { return m_ConversionProgress; }
    int64_t GetStreamDataSize() const { return m_Converter ? m_Converter->GetSourceSize() : 0; }

    const core::string& GetDataPath() const { return m_DataPath; }
    bool IsDataPathCacheEntry() const { return m_DataPathIsCacheEntry; }

    bool OnTablesRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;
    bool OnDirectoryReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;

protected:
    void TakeDataPath(core::string& path, bool& cacheEntry) override;
    bool FinishConversion();
    bool CommitCacheEntry();
    bool PrepareCacheOutput();
    bool PrepareMemoryOutput();
    void ReleaseDataPath();

    ArchiveStorageConverter* m_Converter = nullptr;
    // Made and dropped on the feeding thread; the priority may change from another.
    Mutex m_ConverterMutex;
    float m_ConversionProgress = 0;
    File m_LockFile;
    core::string m_CachePath;
    bool m_ConvertInBackground = false;
    core::string m_DataPath;
    bool m_DataPathIsCacheEntry = false;
    // The data path is the cache's temporary folder of an entry not yet in
    // place: dropped whole when the stream does not finish.
    bool m_DataPathIsTemporary = false;
    bool m_UsesMemoryFileSystem = false;
};

// A bundle looked up in the bundle cache by URL and version.
class AssetBundleLoadFromCacheAsyncOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    AssetBundleLoadFromCacheAsyncOperation(const core::string& url, const Hash128& hash);
    // True when the entry was there and its archive opened (and passed its
    // CRC); a miss deletes what there was of the entry.
    bool TryLoadFromCache();
    // Looks the entry up on a background job (which holds its own reference),
    // then queues the operation so that the main thread makes the bundle. A
    // miss ends with neither a bundle nor an error.
    static void BeginLoadFromCache(const std::shared_ptr<AssetBundleLoadFromCacheAsyncOperation>& operation);

private:
    static void LoadFromCacheJob(void* userData);

    core::string m_URL;
    Hash128 m_Hash;
};
