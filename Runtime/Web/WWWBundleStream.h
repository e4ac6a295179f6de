// A legacy download whose bytes begin an asset bundle decodes the bundle as
// the bytes arrive: the download feeds a WWWBundleStream from its transfer
// thread, and the per-frame sweep (SweepFinishedBundleStreams, early in the
// player loop) completes the streams whose last chunk arrived, so a download
// reports done one frame after its data are complete.
//
// Every stream sits on one process-wide list from its creation until the sweep
// completes it; one lock guards the list and all reference counts. The list
// holds one reference, the download another.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/String.h"
#include "Runtime/Hashing/Hash128.h"

class AssetBundleLoadFromStreamAsyncOperation;

// The links of the process-wide list (its sentinel is a bare link).
struct WWWBundleStreamLink
{
    WWWBundleStreamLink* previous = nullptr;
    WWWBundleStreamLink* next = nullptr;
};

class WWWBundleStream : private WWWBundleStreamLink
{
public:
    // Made with VR_NEW(WWWBundleStream, kMemFile). Reference count 1 (the
    // list's), appended to the list. With useCache the
    // bundle is written into the bundle cache under (url, version); a
    // non-zero crc is checked when the stream ends.
    WWWBundleStream(const core::string& url, const Hash128& version, uint32_t crc, int32_t priority, bool useCache);
    WWWBundleStream(const WWWBundleStream&) = delete;
    WWWBundleStream& operator=(const WWWBundleStream&) = delete;

    // Any thread. The last Release unlinks and frees the stream; so does the
    // one that leaves only the list's reference on a stream that failed or
    // was never fed to its end (nothing would ever complete it).
    void Retain();
    void Release();

    // The transfer thread: the next `count` bytes; `last` ends the stream and
    // finishes the bundle's archive.
    void Feed(const void* bytes, uint64_t count, bool last);
    // Failed, or the last chunk fed and a sweep completed the stream.
    bool IsDone() const;
    bool HasBundle() const { return m_HasBundle.load(std::memory_order_acquire); }
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    // The last chunk has been fed (whether or not it failed).
    bool IsFed() const { return m_Done.load(std::memory_order_acquire); }
    bool IsCompleted() const { return m_Completed.load(std::memory_order_acquire); }
    float GetProgress() const;
    void SetPriority(int32_t priority);
    // Main thread (the sweep): once the last chunk is fed without failure the
    // stream is completed and leaves the list, dropping the list's reference.
    void Complete();
    // Sleeps 1 ms at a time until the last chunk is fed, then completes.
    void WaitUntilDone();
    // Main thread: the bundle's instance ID, made from the finished archive on
    // first call (with `wait`, after waiting for the last chunk); 0 when the
    // stream failed or gave no bundle, or, without `wait`, is not fed yet.
    int32_t GetAssetBundleInstanceID(bool wait);

    core::string GetError() const;
    uint64_t GetFedBytes() const { return m_FedBytes.load(std::memory_order_acquire); }
    // The archive's size as its header announces it; 0 while unknown.
    uint64_t GetExpectedSize() const;
    bool UsesCache() const { return m_UseCache; }
    // The bundle was written into the bundle cache.
    bool IsStoredInCache() const { return m_StoredInCache.load(std::memory_order_acquire); }

    // The list's length, for tests.
    static size_t GetLiveCount();

    // Public for the labelled delete only: use Release.
    ~WWWBundleStream();

private:
    friend void SweepFinishedBundleStreams();
    friend struct WWWBundleStreamList;
    void FailWithOperationError();
    // Both under the list's lock.
    void Unlink();
    void ReleaseLocked();

    int32_t m_References = 0;
    std::atomic<bool> m_Completed{false};
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_HasBundle{false};
    std::atomic<bool> m_StoredInCache{false};
    bool m_UseCache;
    core::string m_Error;
    AssetBundleLoadFromStreamAsyncOperation* m_Operation = nullptr;
    int32_t m_BundleInstanceID = 0;
    std::atomic<uint64_t> m_FedBytes{0};
};

// The player-loop step: completes every stream of the list, in list order.
void SweepFinishedBundleStreams();
