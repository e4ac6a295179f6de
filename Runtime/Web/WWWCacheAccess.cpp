// Cached downloads over the engine's asset-bundle cache: a lookup is a
// load-from-cache operation run by the cache's background job and made into
// a bundle by the preload manager on the main thread.
#include <memory>

#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/BaseClasses/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleStreamLoad.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Misc/CachingManager/CachingManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Web/WWWCached.h"

namespace
{
// Wraps one engine load. Construction already starts it, so Begin returns a running lookup; the
// getters ask the operation on each call and keep no copy, so a poller sees its current state.
class EngineCacheOperation : public WWWCacheOperation
{
public:
    EngineCacheOperation(const core::string& url, const Hash128& version, uint32_t crc)
        : m_Operation(std::make_shared<AssetBundleLoadFromCacheAsyncOperation>(url, version))
    {
        // The CRC has to be in place before BeginLoadFromCache, as the load may run from then on.
        m_Operation->SetExpectedCRC(crc);
        AssetBundleLoadFromCacheAsyncOperation::BeginLoadFromCache(m_Operation);
    }
    bool IsDone() const override { return m_Operation->IsDone(); }
    int32_t GetResult() const override { return m_Operation->GetErrorCode(); }
    core::string GetErrorText() const override { return m_Operation->GetErrorMessage(); }
    int32_t GetBundleInstanceID() const override { return m_Operation->GetAssetBundleInstanceID(); }
    uint64_t GetBundleDataSize() const override { return m_Operation->GetArchiveDataSize(); }
    void SetPriority(int32_t priority) override { m_Operation->SetPriority(priority); }
    void Integrate() override { GetPreloadManager().UpdatePreloading(); }
    void UnloadBundle() override
    {
        // Found by ID, not by a kept pointer: an ID with no registered object gives null, and
        // nothing is unloaded.
        if (Object* bundle = FindRegisteredObject(GetBundleInstanceID()))
            UnloadAssetBundle(static_cast<AssetBundle*>(bundle), true);
    }

private:
    std::shared_ptr<AssetBundleLoadFromCacheAsyncOperation> m_Operation;
};

class EngineCacheAccess : public WWWCacheAccess
{
public:
    bool IsReady() const override
    {
        // WWWCached asks this before its first lookup and again after a miss, to choose between a
        // cached and a plain download.
        CachingManager& caching = GetCachingManager();
        return caching.IsReady() && caching.GetCurrentCache() != nullptr;
    }
    WWWCacheOperation* Begin(const core::string& url, const Hash128& version, uint32_t crc) override
    {
        return new EngineCacheOperation(url, version, crc);
    }
};

// Borrowed, not deleted here; null selects the engine's cache. A lookup already begun keeps its
// own operation when this changes.
WWWCacheAccess* gCacheAccess = nullptr;
} // namespace

void SetWWWCacheAccess(WWWCacheAccess* access)
{
    gCacheAccess = access;
}

WWWCacheAccess& GetWWWCacheAccess()
{
    static EngineCacheAccess engine;
    return gCacheAccess != nullptr ? *gCacheAccess : engine;
}
