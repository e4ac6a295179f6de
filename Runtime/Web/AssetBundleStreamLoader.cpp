/*
 * Gathers the first twelve bytes of a stream across chunks, checks them for the archive signature
 * and only counts what follows. Feed drives the state: a failure latches and turns later chunks
 * away. WaitAndFinish and Complete poll a flag that Feed sets, so they belong on a different
 * thread from the feeding one.
 */
#include "Runtime/Web/AssetBundleStreamLoader.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// "VororFS" and its NUL.
constexpr uint64_t kSignatureLength = 8;
} // namespace

AssetBundleStreamLoader* AssetBundleStreamLoader::Create(const core::string& url, const Hash128&, uint32_t, bool cached)
{
    return VR_NEW(AssetBundleStreamLoader, kMemFile)(url, cached);
}

void AssetBundleStreamLoader::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteWithLabel(this, kMemFile);
}

void AssetBundleStreamLoader::Fail(const char* text)
{
    {
        std::lock_guard<std::mutex> lock(m_ErrorMutex);
        m_Error = text;
    }
    // Raised only after the text is stored, so a reader that sees the flag finds its error.
    m_Failed.store(true, std::memory_order_release);
}

core::string AssetBundleStreamLoader::GetError() const
{
    std::lock_guard<std::mutex> lock(m_ErrorMutex);
    return m_Error;
}

bool AssetBundleStreamLoader::Feed(const void* bytes, uint64_t count, bool final)
{
    if (HasFailed())
        return false;
    const uint64_t before = m_FedBytes.load(std::memory_order_relaxed);
    if (before < sizeof m_Head && count != 0)
    {
        // Copies only what the head still lacks: with 10 bytes held, a chunk of 5 gives 2.
        const uint64_t n = count < sizeof m_Head - before ? count : sizeof m_Head - before;
        std::memcpy(m_Head + before, bytes, size_t(n));
    }
    const uint64_t fed = before + count;
    m_FedBytes.store(fed, std::memory_order_release);
    const uint64_t judged = fed < sizeof m_Head ? fed : sizeof m_Head;
    // A short head is judged only at the end, with the bytes there are; until then its chunks are
    // accepted unjudged. A stream of exactly 8 bytes with a good signature fails the second test,
    // one of 9 passes it.
    if ((final || judged == sizeof m_Head) && !IsArchiveSignature(m_Head, size_t(judged)))
        Fail("Failed to decompress data for the AssetBundle: not an AssetBundle stream.");
    else if (final && fed <= kSignatureLength)
        Fail("Failed to decompress data for the AssetBundle: the stream ends inside its header.");
    if (final)
    {
        m_AllDataReceived.store(true, std::memory_order_release);
        if (!HasFailed())
            m_Finished.store(true, std::memory_order_release);
    }
    return !HasFailed();
}

void AssetBundleStreamLoader::WaitAndFinish()
{
    while (!IsAllDataReceived())
        Thread::Sleep(0.001);
    if (!HasFailed())
        m_Finished.store(true, std::memory_order_release);
}

int32_t AssetBundleStreamLoader::Complete()
{
    WaitAndFinish();
    return 0;
}
