#include "Runtime/Web/WWWBundleStream.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/AssetBundleStreamLoad.h"
#include "Runtime/Misc/CachingManager/CachingManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

struct WWWBundleStreamList
{
    Mutex lock;
    WWWBundleStreamLink sentinel;

    WWWBundleStreamList() { sentinel.previous = sentinel.next = &sentinel; }
    // At exit: every stream still listed leaves the list and loses the list's
    // reference; a download that still holds one frees it later.
    ~WWWBundleStreamList()
    {
        Mutex::AutoLock guard(lock);
        while (sentinel.next != &sentinel)
        {
            auto* stream = static_cast<WWWBundleStream*>(sentinel.next);
            stream->Unlink();
            stream->ReleaseLocked();
        }
    }
};

namespace
{
WWWBundleStreamList& List()
{
    static WWWBundleStreamList list;
    return list;
}
} // namespace

WWWBundleStream::WWWBundleStream(const core::string& url, const Hash128& version, uint32_t crc, int32_t priority, bool useCache)
    : m_UseCache(useCache)
{
    m_Operation = VR_NEW(AssetBundleLoadFromStreamAsyncOperation, kMemFile)(url);
    if (useCache)
        m_Operation->SetCachePath(Cache::GetFolderNameForURL(url, version));
    m_Operation->SetExpectedCRC(crc);
    m_Operation->SetPriority(priority);
    // The transfer thread only hands bytes over; a worker decodes them meanwhile.
    m_Operation->SetConvertInBackground(true);
    WWWBundleStreamList& list = List();
    Mutex::AutoLock guard(list.lock);
    m_References = 1;
    previous = list.sentinel.previous;
    next = &list.sentinel;
    previous->next = this;
    list.sentinel.previous = this;
}

WWWBundleStream::~WWWBundleStream()
{
    DeleteWithLabel(m_Operation, kMemFile);
}

void WWWBundleStream::Unlink()
{
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

void WWWBundleStream::ReleaseLocked()
{
    --m_References;
    // Only the list's reference left on a stream that failed or will never
    // get its last chunk: no sweep would complete it, so it goes now rather
    // than at exit.
    const bool abandoned = m_References == 1 && next != nullptr && (HasFailed() || !IsFed());
    if (m_References > 0 && !abandoned)
        return;
    Unlink();
    DeleteWithLabel(this, kMemFile);
}

void WWWBundleStream::Retain()
{
    Mutex::AutoLock guard(List().lock);
    ++m_References;
}

void WWWBundleStream::Release()
{
    Mutex::AutoLock guard(List().lock);
    ReleaseLocked();
}

size_t WWWBundleStream::GetLiveCount()
{
    WWWBundleStreamList& list = List();
    Mutex::AutoLock guard(list.lock);
    size_t count = 0;
    for (WWWBundleStreamLink* link = list.sentinel.next; link != &list.sentinel; link = link->next)
        ++count;
    return count;
}

void WWWBundleStream::FailWithOperationError()
{
    {
        Mutex::AutoLock guard(List().lock);
        m_Error = m_Operation->GetErrorMessage();
        if (m_Error.empty())
            m_Error = FormatAssetBundleErrorMessage(m_Operation->GetErrorCode(), m_Operation->GetDisplayName().c_str());
    }
    m_Failed.store(true, std::memory_order_release);
}

core::string WWWBundleStream::GetError() const
{
    Mutex::AutoLock guard(List().lock);
    return m_Error;
}

void WWWBundleStream::Feed(const void* bytes, uint64_t count, bool last)
{
    if (m_Operation == nullptr)
        return;
    m_FedBytes.fetch_add(count, std::memory_order_acq_rel);
    if (!HasFailed() && !m_Operation->FeedStream(bytes, count))
        FailWithOperationError();
    if (last && !HasFailed())
    {
        if (m_Operation->FinishStream())
        {
            m_StoredInCache.store(m_Operation->IsDataPathCacheEntry(), std::memory_order_release);
            m_HasBundle.store(m_Operation->GetArchive() != nullptr, std::memory_order_release);
        }
        else
            FailWithOperationError();
    }
    if (last)
        m_Done.store(true, std::memory_order_release);
}

bool WWWBundleStream::IsDone() const
{
    if (HasFailed())
        return true;
    return IsFed() && IsCompleted();
}

float WWWBundleStream::GetProgress() const
{
    if (m_Operation != nullptr)
        return m_Operation->GetProgress();
    // The bundle was taken: the operation has done its part.
    return m_BundleInstanceID != 0 ? 1.f : 0.f;
}

void WWWBundleStream::SetPriority(int32_t priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

uint64_t WWWBundleStream::GetExpectedSize() const
{
    const int64_t size = m_Operation != nullptr ? m_Operation->GetStreamDataSize() : 0;
    return size > 0 ? uint64_t(size) : 0;
}

void WWWBundleStream::Complete()
{
    if (HasFailed() || m_Operation == nullptr || !IsFed())
        return;
    // A waiting thread and the sweep may both get here: one completes.
    Mutex::AutoLock guard(List().lock);
    if (IsCompleted())
        return;
    m_Completed.store(true, std::memory_order_release);
    Unlink();
    ReleaseLocked();
}

void WWWBundleStream::WaitUntilDone()
{
    while (!IsFed())
        Thread::Sleep(0.001);
    Complete();
}

int32_t WWWBundleStream::GetAssetBundleInstanceID(bool wait)
{
    if (m_BundleInstanceID != 0)
        return m_BundleInstanceID;
    if (HasFailed() || m_Operation == nullptr)
        return 0;
    if (!IsFed())
    {
        if (!wait)
            return 0;
        WaitUntilDone();
    }
    // Leaves the list before the operation goes, so no sweep can miss it.
    Complete();
    if (!HasFailed() && HasBundle())
    {
        m_Operation->CompleteNow();
        m_BundleInstanceID = m_Operation->GetAssetBundleInstanceID();
        if (m_BundleInstanceID == 0)
            FailWithOperationError();
    }
    DeleteWithLabel(m_Operation, kMemFile);
    m_Operation = nullptr;
    return m_BundleInstanceID;
}

void SweepFinishedBundleStreams()
{
    WWWBundleStreamList& list = List();
    Mutex::AutoLock guard(list.lock);
    for (WWWBundleStreamLink* link = list.sentinel.next; link != &list.sentinel;)
    {
        auto* stream = static_cast<WWWBundleStream*>(link);
        link = link->next;
        // Most streams of a frame are still arriving: one flag tells.
        if (stream->IsFed())
            stream->Complete();
    }
}
