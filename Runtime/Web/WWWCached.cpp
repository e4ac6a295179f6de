/*
 * Runs a bundle download as a small state machine: between polls it works on either a cache lookup
 * or an inner download, and IsDownloadingDone moves it from one to the other. Progress, errors and
 * size are answered from whichever of the two pointers is set. On success the source that holds
 * the bundle is kept, and GetAssetBundle fetches it from there; after a final error both may be
 * gone.
 */
#include "Runtime/Web/WWWCached.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/WWWBundleStream.h"

namespace
{
// IsDownloadingDone ends with an error on these two codes and starts no download; other failures
// count as a miss.
constexpr int32_t kCacheResultIncompatible = 6;
constexpr int32_t kCacheResultAlreadyLoaded = 7;
} // namespace

WWWCached::WWWCached(const char* url, const Hash128& version, uint32_t crc)
    : WWW(false, version, crc), m_Url(url)
{
    if (GetWWWCacheAccess().IsReady())
        StartCacheOperation();
    else
        StartDownload(false);
}

WWWCached::~WWWCached()
{
    ReleaseCacheOperation();
    ReleaseDownload();
}

void WWWCached::StartCacheOperation()
{
    ReleaseCacheOperation();
    m_CacheOperation = GetWWWCacheAccess().Begin(m_Url, m_Version, m_CRC);
    // SetPriority reaches just the objects alive when it is called, so a new lookup takes the
    // current priority here.
    if (m_CacheOperation != nullptr)
        m_CacheOperation->SetPriority(GetPriority());
}

void WWWCached::ReleaseCacheOperation()
{
    delete m_CacheOperation;
    m_CacheOperation = nullptr;
}

void WWWCached::ReleaseDownload()
{
    WWW::Release(m_Download);
    m_Download = nullptr;
}

void WWWCached::StartDownload(bool cached)
{
    ReleaseDownload();
    ConsolePrintf("starting www download: %s\n", m_Url.c_str());
    m_Download = WWW::Create(m_Url.c_str(), nullptr, 0, WWWHeaders(), cached, m_Version, m_CRC);
    m_Download->SetPriority(GetPriority());
}

void WWWCached::Finish(const core::string& error)
{
    SetError(error);
    m_Finished = true;
    ReleaseDownload();
}

// Takes at most one step per call and then returns false; the next poll sees the new state. A miss
// with the cache ready runs so: the lookup gives result 0 and ID 0, a cached download follows, a
// second lookup gives a non-zero ID, and the poll returns true.
bool WWWCached::IsDownloadingDone()
{
    if (m_Finished)
        return true;
    if (m_Download != nullptr)
    {
        if (!m_Download->IsDone())
            return false;
        // A copy, because Finish still needs the text while the download is released.
        const core::string error = m_Download->GetError();
        WWWBundleStream* stream = m_Download->GetBundleStream();
        if (!error.empty())
        {
            // A bundle that failed on its way into the cache gets one plain try.
            if (stream != nullptr && stream->UsesCache() && stream->HasFailed())
                StartDownload(false);
            else
                Finish(error);
            return false;
        }
        if (m_Download->IsCached())
        {
            // From now on a miss leads to a plain download. Without this flag, a bundle that never
            // gets stored would be downloaded for the cache again and again.
            m_LoadingFromCache = true;
            ConsolePrintf("loading from cache: %s\n", m_Url.c_str());
            ReleaseDownload();
            StartCacheOperation();
            return false;
        }
        return true;
    }
    if (m_CacheOperation == nullptr || !m_CacheOperation->IsDone())
        return false;
    const int32_t result = m_CacheOperation->GetResult();
    if (result == kCacheResultIncompatible || result == kCacheResultAlreadyLoaded)
    {
        // The text is taken over before the operation that supplies it is deleted.
        SetError(m_CacheOperation->GetErrorText());
        m_Finished = true;
        ReleaseCacheOperation();
        return false;
    }
    if (result != 0 || m_CacheOperation->GetBundleInstanceID() == 0)
    {
        StartDownload(m_LoadingFromCache ? false : GetWWWCacheAccess().IsReady());
        ReleaseCacheOperation();
        return false;
    }
    return true;
}

const uint8_t* WWWCached::GetData()
{
    LogError(kWWWCachedDataMessage);
    return nullptr;
}

uint64_t WWWCached::GetSize()
{
    return m_CacheOperation != nullptr ? m_CacheOperation->GetBundleDataSize() : 0;
}

double WWWCached::GetETA()
{
    if (m_LoadingFromCache || (m_CacheOperation != nullptr && m_CacheOperation->GetBundleInstanceID() != 0))
        return 0;
    return m_Download != nullptr ? m_Download->GetETA() : 0;
}

float WWWCached::GetProgress()
{
    // A result of 0 can also mean a lookup that found nothing, so the ID is tested too.
    if (m_LoadingFromCache ||
        (m_CacheOperation != nullptr && m_CacheOperation->GetResult() == 0 && m_CacheOperation->GetBundleInstanceID() != 0))
        return 1.f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.f;
}

core::string WWWCached::GetError()
{
    core::string own = WWW::GetError();
    if (!own.empty() || m_Download == nullptr)
        return own;
    return m_Download->GetError();
}

bool WWWCached::IsDataReady()
{
    const core::string error = GetError();
    if (!error.empty())
    {
        LogFormat(kLogModeError, 0, "You are trying to load data from a www stream which had the following error when downloading.\n%s",
                  error.c_str());
        return false;
    }
    // With no download this is true even while a lookup runs; GetAssetBundleFromWWW then goes on
    // and blocks.
    return m_Download != nullptr ? m_Download->IsDataReady() : true;
}

void WWWCached::BlockUntilDone()
{
    // Called on the main thread, this holds up the player loop, so Integrate has to turn loaded
    // data into objects here. Both pointers are tested on each turn, since a download can give way
    // to a lookup.
    while (!IsDone())
    {
        if (m_Download != nullptr)
            m_Download->BlockUntilDone();
        if (m_CacheOperation != nullptr)
            m_CacheOperation->Integrate();
        Thread::Sleep(0.05);
    }
}

void WWWCached::SetPriority(int32_t priority)
{
    m_Priority.store(priority, std::memory_order_relaxed);
    if (m_CacheOperation != nullptr)
        m_CacheOperation->SetPriority(priority);
    if (m_Download != nullptr)
        m_Download->SetPriority(priority);
}

void WWWCached::Cancel()
{
    if (m_Download != nullptr)
        m_Download->Cancel();
    // A lookup has no abort, so it is run to its end and its bundle unloaded, unless
    // GetAssetBundle has already given that bundle out.
    if (m_CacheOperation != nullptr && !m_BundleHandedOut)
    {
        while (!m_CacheOperation->IsDone())
        {
            m_CacheOperation->Integrate();
            Thread::Sleep(0.05);
        }
        if (m_CacheOperation->GetResult() == 0 && m_CacheOperation->GetBundleInstanceID() != 0)
            m_CacheOperation->UnloadBundle();
    }
    m_Finished = true;
}

Object* WWWCached::GetAssetBundle()
{
    BlockUntilDone();
    if (m_Download != nullptr)
        return GetAssetBundleFromWWW(m_Download);
    if (m_CacheOperation != nullptr)
    {
        m_BundleHandedOut = true;
        return FindRegisteredObject(m_CacheOperation->GetBundleInstanceID());
    }
    return nullptr;
}

Object* GetAssetBundleFromWWW(WWW* www)
{
    if (www == nullptr || !www->IsDataReady())
        return nullptr;
    www->BlockUntilDone();
    if (www->GetKind() == WWW::kKindCached)
        return static_cast<WWWCached*>(www)->GetAssetBundle();
    WWWBundleStream* stream = www->GetBundleStream();
    if (stream == nullptr)
        return nullptr;
    const int32_t id = stream->GetAssetBundleInstanceID(true);
    return id != 0 ? FindRegisteredObject(id) : nullptr;
}
