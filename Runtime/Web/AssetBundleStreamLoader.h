// Streams a download's bytes towards an asset bundle. This is the least form
// the legacy download object needs until bundle streaming lands here: it
// checks that the stream starts with an archive signature, counts what it is
// fed and, at the end, refuses a stream that holds nothing past its signature.
// It loads no bundle and writes no cache entry (so it is never stored in the
// cache), and its Complete gives no bundle.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/String.h"
#include "Runtime/Hashing/Hash128.h"

class AssetBundleStreamLoader
{
public:
    // Reference count 1.
    static AssetBundleStreamLoader* Create(const core::string& url, const Hash128& version, uint32_t crc, bool cached);
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // At 0 the loader is freed.
    void Release();

    void SetPriority(int32_t priority) { m_Priority.store(priority, std::memory_order_relaxed); }
    int32_t GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }
    // The next `count` bytes of the stream; `final` ends it. False once failed.
    bool Feed(const void* bytes, uint64_t count, bool final);
    // The archive's size as its header announces it; 0 while unknown.
    uint64_t GetExpectedSize() const { return 0; }
    // Waits (1 ms at a time) until all data arrived, then finishes.
    void WaitAndFinish();
    // The bundle's instance ID; 0 without one.
    int32_t Complete();

    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    bool IsAllDataReceived() const { return m_AllDataReceived.load(std::memory_order_acquire); }
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    bool IsStoredInCache() const { return m_StoredInCache.load(std::memory_order_acquire); }
    bool IsCached() const { return m_Cached; }
    core::string GetError() const;
    uint64_t GetFedBytes() const { return m_FedBytes.load(std::memory_order_acquire); }
    const core::string& GetUrl() const { return m_Url; }

    AssetBundleStreamLoader(const core::string& url, bool cached) : m_Url(url), m_Cached(cached) {}

private:
    void Fail(const char* text);

    core::string m_Url;
    bool m_Cached;
    std::atomic<int32_t> m_References{1};
    std::atomic<int32_t> m_Priority{0};
    std::atomic<uint64_t> m_FedBytes{0};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_AllDataReceived{false};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_StoredInCache{false};
    mutable std::mutex m_ErrorMutex;
    core::string m_Error;
    // The first bytes, until the signature can be judged.
    char m_Head[12] = {};
};
