// The cached asset-bundle download: the bundle is first looked up in the
// asset-bundle cache; on a miss an inner download streams it into the cache
// and it is then loaded from there. A download whose bundle could not be
// stored is retried once as a plain download. Polled on the main thread.
#pragma once

#include <cstdint>

#include "Runtime/Web/WWW.h"

// One lookup of a bundle in the asset-bundle cache, running in the background.
class WWWCacheOperation
{
public:
    virtual ~WWWCacheOperation() = default;
    virtual bool IsDone() const = 0;
    // 0 when it succeeded (with or without a bundle); else the load's result
    // code: 6 not built for this player, 7 the same files already loaded.
    virtual int32_t GetResult() const = 0;
    virtual core::string GetErrorText() const = 0;
    // The bundle's instance ID, 0 without one.
    virtual int32_t GetBundleInstanceID() const = 0;
    virtual uint64_t GetBundleDataSize() const = 0;
    virtual void SetPriority(int32_t priority) = 0;
    // Lets finished loads become objects (the preload manager's update).
    virtual void Integrate() = 0;
    // Unloads the bundle and what was loaded from it.
    virtual void UnloadBundle() = 0;
};

// The asset-bundle cache as cached downloads see it; replaceable for tests.
class WWWCacheAccess
{
public:
    virtual ~WWWCacheAccess() = default;
    virtual bool IsReady() const = 0;
    // A started lookup of the URL's entry for the version, owned by the caller.
    virtual WWWCacheOperation* Begin(const core::string& url, const Hash128& version, uint32_t crc) = 0;
};

// Null restores the engine's cache.
void SetWWWCacheAccess(WWWCacheAccess* access);
WWWCacheAccess& GetWWWCacheAccess();

class WWWCached : public WWW
{
public:
    WWWCached(const char* url, const Hash128& version, uint32_t crc);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override { return GetData(); }
    uint64_t GetSize() override;
    uint64_t GetPartialSize() override { return GetSize(); }
    double GetETA() override;
    void Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override { return 0; }
    core::string GetError() override;
    core::string GetUrl() override { return m_Url; }
    bool IsDataReady() override;
    void BlockUntilDone() override;
    Kind GetKind() const override { return kKindCached; }
    void SetPriority(int32_t priority) override;
    bool IsDownloadingDone() override;

    // Waits until done; the inner download's streamed bundle or the cache's.
    Object* GetAssetBundle();
    // The inner download, null while there is none (for tests and the bindings).
    WWW* GetDownload() const { return m_Download; }

    ~WWWCached() override;

private:
    void StartDownload(bool cached);
    void ReleaseDownload();
    void ReleaseCacheOperation();
    void StartCacheOperation();
    void Finish(const core::string& error);

    core::string m_Url;
    bool m_LoadingFromCache = false;
    bool m_Finished = false;
    WWW* m_Download = nullptr;
    WWWCacheOperation* m_CacheOperation = nullptr;
    bool m_BundleHandedOut = false;
};

// The message reading bytes or textures from a cached download logs.
constexpr const char* kWWWCachedDataMessage = "WWWCached data can only be accessed using the assetBundle property!";
