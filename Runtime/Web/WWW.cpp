#include "Runtime/Web/WWW.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Web/WWWBundleStream.h"
#include "Runtime/Web/iPhoneWWW.h"
#include "shims/GfxHost/GfxHost.h"

bool WWWHeaderNameLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const int order = std::memcmp(a.c_str(), b.c_str(), n);
    return order != 0 ? order < 0 : a.size() < b.size();
}

WWW::WWW(bool cached, const Hash128& version, uint32_t crc)
    : m_Cached(cached), m_Version(version), m_CRC(crc)
{
}

WWW::~WWW()
{
    if (WWWBundleStream* stream = m_BundleStream.exchange(nullptr, std::memory_order_acq_rel))
        stream->Release();
}

WWW* WWW::Create(const char* url, const void* postData, int64_t postLength, const WWWHeaders& headers, bool cached,
                 const Hash128& version, uint32_t crc)
{
    WWWHeaders sent(headers);
    if (std::strlen(url) > 3 && std::strncmp(url, "http", 4) == 0)
        sent[core::string(kWWWVersionHeader)] = kWWWVersionText;
    return VR_NEW(iPhoneWWW, kMemWebRequest)(url, postData, postLength, sent, cached, version, crc);
}

WWWHeaders WWW::HeadersFromTexts(const core::string* texts, size_t count)
{
    WWWHeaders headers;
    for (size_t i = 0; i + 1 < count; i += 2)
        headers[texts[i]] = texts[i + 1];
    return headers;
}

void WWW::Retain(WWW* www)
{
    www->m_References.fetch_add(1, std::memory_order_seq_cst);
}

void WWW::Release(WWW* www)
{
    if (www != nullptr && www->m_References.fetch_sub(1, std::memory_order_seq_cst) == 1)
        DeleteWithLabel(www, kMemWebRequest);
}

namespace
{
void CancelAndRelease(void* userData)
{
    WWW* www = static_cast<WWW*>(userData);
    www->Cancel();
    WWW::Release(www);
}
} // namespace

void WWW::Dispose(WWW* www, bool cancel)
{
    if (www == nullptr)
        return;
    // A cached download's cancel drives its cache lookup through the preload
    // manager, which only the main thread may do: it cancels on the caller.
    if (!cancel || GetJobQueue() == nullptr || www->GetKind() == kKindCached)
    {
        if (cancel)
            www->Cancel();
        Release(www);
        return;
    }
    JobFence fence;
    ScheduleJob(fence, &CancelAndRelease, www, kScheduleImmediate);
}

namespace
{
struct WWWWait
{
    WWW* www;
    WWW::Continuation continuation;
    int32_t hostID;
    void* coroutine;
    WWW::Cleanup cleanup;
};

bool SameWait(void* callUserData, void* matchData)
{
    return callUserData == matchData;
}

int PollWait(Object* host, void* userData)
{
    WWWWait* wait = static_cast<WWWWait*>(userData);
    // The delayed calls drop a wait whose host is gone: a host is always here.
    if (wait->www != nullptr && !wait->www->IsDone())
        return 0;
    if (wait->continuation != nullptr)
        wait->continuation(host, wait->coroutine);
    GetDelayedCallManager().CancelCallDelayed(wait->hostID, &PollWait, &SameWait, wait);
    return 0;
}

void CleanupWait(void* userData)
{
    WWWWait* wait = static_cast<WWWWait*>(userData);
    WWW::Release(wait->www);
    if (wait->cleanup != nullptr && wait->coroutine != nullptr)
        wait->cleanup(wait->coroutine);
    DeleteWithLabel(wait, kMemWebRequest);
}
} // namespace

void WWW::WaitFor(WWW* www, Continuation continuation, Object* host, void* coroutine, Cleanup cleanup)
{
    WWWWait* wait = VR_NEW(WWWWait, kMemWebRequest){www, continuation, host != nullptr ? host->GetInstanceID() : 0, coroutine, cleanup};
    if (www != nullptr)
        Retain(www);
    GetDelayedCallManager().CallDelayed(&PollWait, wait->hostID, wait, &CleanupWait, kRunDynamicFrameRate | kWaitForNextFrame, 0.f, -1.f);
}

WWW::Continuation WWW::GetWaitPoll()
{
    return &PollWait;
}

bool WWW::IsDone()
{
    if (WWWBundleStream* stream = GetBundleStream())
        return stream->IsDone();
    return IsDownloadingDone();
}

core::string WWW::GetError()
{
    Mutex::AutoLock lock(m_ErrorMutex);
    if (!m_Error.empty())
        return m_Error;
    WWWBundleStream* stream = GetBundleStream();
    if (stream != nullptr && stream->HasFailed())
    {
        m_Error = stream->GetError();
        m_Error += " URL: ";
        m_Error += GetUrl();
        return m_Error;
    }
    return core::string();
}

void WWW::SetError(const core::string& text)
{
    Mutex::AutoLock lock(m_ErrorMutex);
    m_Error = text;
}

core::string WWW::GetResponseHeaders()
{
    return m_ResponseHeaders;
}

bool WWW::IsCached() const
{
    if (WWWBundleStream* stream = GetBundleStream())
        return stream->IsStoredInCache();
    return m_Cached;
}

void WWW::SetPriority(int32_t priority)
{
    m_Priority.store(priority, std::memory_order_relaxed);
    if (WWWBundleStream* stream = GetBundleStream())
        stream->SetPriority(priority);
}

double EstimateTimeRemaining(uint64_t received, uint64_t expected, double startTime)
{
    const uint64_t remaining = expected > received ? expected - received : 0;
    if (remaining == 0)
        return 0;
    double elapsed = GetTimeSinceStartup() - startTime;
    if (elapsed < 0.1)
        elapsed = 0.1;
    const double rate = double(received) / elapsed;
    return double(remaining) / rate;
}
