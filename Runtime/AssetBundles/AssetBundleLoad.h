#pragma once

#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/Core/String.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveStorageReader;
class AssetBundle;

// Where a bundle's serialized files are mounted, from the archive's first
// file name: "CAB…" and "CustomAssetBundle…" names are their own folder,
// "BuildPlayer…" names give the name without extension, others the root.
core::string GetArchiveFolderName(const core::string& firstFileName);
core::string GetArchiveMountPath(const core::string& firstFileName);

enum AssetBundleLoadError
{
    kAssetBundleNoError = 0,
    kAssetBundleCancelled = 1,
    kAssetBundleInvalidCRC = 2,
    kAssetBundleCacheFailed = 3,
    kAssetBundleNotValid = 4,
    kAssetBundleNoSerializedData = 5,
    kAssetBundleIncompatible = 6,
    kAssetBundleAlreadyLoaded = 7,
    kAssetBundleReadFailed = 8,
    kAssetBundleDecompressFailed = 9
};
core::string FormatAssetBundleErrorMessage(int code, const char* displayName);
// Gives up a bundle's data folder: a cache entry is only marked as no longer
// in use, any other folder is deleted; `memoryFileSystem` drops one use of
// the memory file system.
void ReleaseAssetBundleDataPath(const core::string& path, bool cacheEntry, bool memoryFileSystem);

// The archive half of loading an asset bundle: open the archive and check its
// CRC, mount it under "archive:/" and name its serialized files. The first
// error is kept with its text.
class AssetBundleLoadFromAsyncOperation : public PreloadManagerOperation
{
public:
    explicit AssetBundleLoadFromAsyncOperation(const core::string& displayName);
    virtual ~AssetBundleLoadFromAsyncOperation();
    AssetBundleLoadFromAsyncOperation(const AssetBundleLoadFromAsyncOperation&) = delete;
    AssetBundleLoadFromAsyncOperation& operator=(const AssetBundleLoadFromAsyncOperation&) = delete;

    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    const core::string& GetDisplayName() const { return m_DisplayName; }
    void SetError(int code, const char* text = nullptr);
    int GetErrorCode() const { return m_ErrorCode.load(std::memory_order_acquire); }
    core::string GetErrorMessage() const;
    void LogError() const;

    // 0 opened, -1 unreadable or failed its CRC, 1 not loadable from here
    // (a streamed compressed block, or no directory).
    int OpenArchive(const core::string& path, uint64_t offset);
    bool CheckCRC();
    // Mounts the archive and gives the paths of its serialized files in
    // directory order; error 5 when it has none.
    bool MountArchive(std::vector<core::string>& serializedFiles);
    // The same list without mounting.
    bool ListSerializedFiles(std::vector<core::string>& serializedFiles);
    void UnmountArchive();

    // On the main thread: mounts the opened archive, opens its serialized
    // files through the persistent manager, checks that they fit this player
    // and creates and registers the bundle. False with the error stored.
    bool ConvertArchiveToAssetBundle();
    bool CreateAssetBundle(const core::string& firstSerializedFile);
    // For callers outside the loading queue.
    void CompleteNow();
    // An error ends the operation at once.
    bool IsDone() const override { return GetErrorCode() != 0 || PreloadManagerOperation::IsDone(); }
    int32_t GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID.load(std::memory_order_acquire); }
    void DisableCompatibilityChecks() { m_EnableCompatibilityChecks = false; }

    ArchiveStorageReader* GetArchive() const { return m_Archive; }
    uint64_t GetArchiveDataSize() const { return m_ArchiveDataSize; }
    const core::string& GetMountPath() const { return m_MountPath; }

protected:
    // Nothing is loaded on the loading thread: the bundle is made on the main thread.
    void RunOnLoadingThread() override {}
    void FinishOnMainThread() override;

    // Gives up the opened archive (the file stays as it is).
    void ReleaseOpenedArchive() { ReleaseArchive(); }
    // Hands the data folder to the bundle that now owns it.
    virtual void TakeDataPath(core::string& path, bool& cacheEntry)
    {
        path.clear();
        cacheEntry = false;
    }

private:
    void ReleaseArchive();
    bool CheckSerializedFileTypeHashes(const core::string& path, core::string& error) const;
    void UnloadSerializedFiles(const std::vector<core::string>& files);

    core::string m_DisplayName;
    ArchiveStorageReader* m_Archive = nullptr;
    uint32_t m_ExpectedCRC = 0;
    uint64_t m_ArchiveDataSize = 0;
    std::atomic<int> m_ErrorCode{0};
    core::string m_ErrorMessage;
    mutable Mutex m_ErrorMutex;
    core::string m_MountPath;
    bool m_Mounted = false;
    std::atomic<int32_t> m_AssetBundleInstanceID{0};
    bool m_EnableCompatibilityChecks = true;
};

// The asset half of a script's bundle request: the script type it asked for
// and the objects its load found, by instance ID in load order. The loading
// side adds the objects before the operation is done.
class AssetBundleLoadAssetOperation : public PreloadManagerOperation
{
public:
    // Registered with the bundle manager for its lifetime.
    explicit AssetBundleLoadAssetOperation(ScriptingClassPtr requestedType);
    ~AssetBundleLoadAssetOperation() override;

    ScriptingClassPtr GetRequestedType() const { return m_RequestedType; }
    void AddLoadedObject(int32_t instanceID) { m_LoadedInstanceIDs.push_back(instanceID); }
    const std::vector<int32_t>& GetLoadedInstanceIDs() const { return m_LoadedInstanceIDs; }

protected:
    void RunOnLoadingThread() override {}

private:
    ScriptingClassPtr m_RequestedType;
    std::vector<int32_t> m_LoadedInstanceIDs;
};
