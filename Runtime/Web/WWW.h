// The legacy download object: one GET or POST of a URL whose received bytes,
// response headers, progress and error are read while it runs and after it
// ends. Shared through a reference count (WWW::Create gives 1). Every download
// WWW::Create makes is an iPhoneWWW (iPhoneWWW.h); WWWCached (WWWCached.h)
// loads a bundle from the asset-bundle cache and downloads into it otherwise.
// When the first delivery of a download carries an archive signature,
// everything received is fed into a WWWBundleStream (WWWBundleStream.h),
// which decodes the bundle while the bytes arrive.
//
// Byte counts are 64-bit throughout, so downloads past 2 GiB stay right.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Core/String.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Threads/Mutex.h"

class WWWBundleStream;
class Object;

// Request header names compared byte-wise and case-sensitively (a prefix
// orders first), so names differing only in case are two entries.
struct WWWHeaderNameLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};
typedef std::map<core::string, core::string, WWWHeaderNameLess> WWWHeaders;

// The engine version every "http" (and "https") download announces.
constexpr const char* kWWWVersionHeader = "X-Voror-Version";
constexpr const char* kWWWVersionText = "5.6.3p4";

class WWW
{
public:
    enum Kind
    {
        kKindPlatform = 1,
        kKindCached = 2
    };

    // The coroutine hooks of WaitFor: the continuation resumes the coroutine
    // (called with the host object and the coroutine); the cleanup runs when
    // the wait is removed.
    typedef int (*Continuation)(Object* host, void* coroutine);
    typedef void (*Cleanup)(void* coroutine);

    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // A new iPhoneWWW with reference count 1. Post data null or a length of 0
    // or less: GET without a body. A URL starting "http" (case-sensitive)
    // gets "X-Voror-Version: 5.6.3p4" over any value the caller gave under
    // that exact name.
    static WWW* Create(const char* url, const void* postData, int64_t postLength, const WWWHeaders& headers, bool cached,
                       const Hash128& version, uint32_t crc);
    // The script's header texts paired as name, value, ...: an odd last text
    // is dropped; a later pair with the same name replaces the earlier value.
    static WWWHeaders HeadersFromTexts(const core::string* texts, size_t count);
    static void Retain(WWW* www);
    // Any thread; the last reference destroys the download.
    static void Release(WWW* www);
    // With cancel, a job on the engine's job queue cancels and releases it,
    // so the caller never waits; without, it is released at once.
    static void Dispose(WWW* www, bool cancel);
    // A script coroutine that yields `www`: polled at every pass of the
    // delayed calls (flags 10, repeat -1) for the host's instance ID; once
    // the download is done the continuation runs once and the wait goes.
    static void WaitFor(WWW* www, Continuation continuation, Object* host, void* coroutine, Cleanup cleanup);
    // The delayed call those waits queue: stopping all of a host's coroutines
    // cancels it with their own continuations.
    static Continuation GetWaitPoll();

    // The received bytes so far (null before any); none of the queries waits.
    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetPartialSize() = 0;
    // Seconds left by the transfer's rate so far.
    virtual double GetETA() = 0;
    virtual void LockPartialData() {}
    virtual void UnlockPartialData() {}
    virtual void Cancel() = 0;
    // With a bundle stream: the stream's IsDone (failed, or fed to its end
    // and completed by a frame's sweep); otherwise IsDownloadingDone.
    virtual bool IsDone();
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Empty while there is no error.
    virtual core::string GetError();
    virtual void SetError(const core::string& text);
    virtual core::string GetUrl() = 0;
    // "Name: value\r\n" per response header in name order.
    virtual core::string GetResponseHeaders();
    virtual bool IsDataReady() = 0;
    // Waits until the transfer ends (the only query that waits).
    virtual void BlockUntilDone() = 0;
    virtual Kind GetKind() const = 0;
    WWWBundleStream* GetBundleStream() const { return m_BundleStream.load(std::memory_order_acquire); }
    // The bundle stream's stored-in-cache flag, else whether caching was asked.
    virtual bool IsCached() const;
    int32_t GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }
    virtual void SetPriority(int32_t priority);
    // The most of the answer its reader takes, counted as it is decoded (0:
    // no bound). Past it the transfer ends with the error "the answer is
    // larger than <n> bytes"; set before the first bytes arrive. A download
    // that has no answer body of its own (a cached bundle) ignores it.
    virtual void SetMaxBytes(uint64_t) {}
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* data) { m_UserData = data; }
    virtual bool IsDownloadingDone() = 0;

    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    // Public for the labelled delete only: use Release.
    virtual ~WWW();

protected:
    WWW(bool cached, const Hash128& version, uint32_t crc);

    std::atomic<WWWBundleStream*> m_BundleStream{nullptr};
    bool m_SignatureExamined = false;
    uint64_t m_FedBytes = 0;
    void* m_UserData = nullptr;
    core::string m_Error;
    Mutex m_ErrorMutex;
    bool m_Cached;
    Hash128 m_Version;
    uint32_t m_CRC;
    std::atomic<int32_t> m_Priority{2};
    core::string m_ResponseHeaders;
    std::atomic<int32_t> m_References{1};
};

// Seconds left at the rate so far: (expected - received) / (received / elapsed),
// elapsed at least 0.1 s, nothing left when more than expected arrived.
// Infinite with nothing received yet (callers only show it).
double EstimateTimeRemaining(uint64_t received, uint64_t expected, double startTime);

// The bundle a finished download streamed: null unless its data is ready;
// otherwise waits until it is done and returns what its bundle stream (or,
// for a cached download, the cache) produced. Main thread.
Object* GetAssetBundleFromWWW(WWW* www);
