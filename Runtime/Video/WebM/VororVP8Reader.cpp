/*
 * Gives the WebM code random access to its bytes through one owned VideoDataProvider, which Open
 * creates from the path or Adopt takes over. Read and Length then work on that provider and report
 * -1 while there is none.
 */
#include "Runtime/Video/WebM/VororVP8Reader.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Video/VideoDataProvider.h"
#include "Runtime/Video/VideoPlayback.h"

namespace vp8_types
{
namespace
{
const char kFile[] = "Runtime/Video/WebM/VororVP8Reader";
}

VororVP8Reader::~VororVP8Reader()
{
    if (m_Provider != nullptr)
    {
        m_Provider->~VideoDataProvider();
        FreeMemory(m_Provider, kMemVideo);
    }
}

bool VororVP8Reader::IsWebPath(const char* path)
{
    if (path == nullptr || !IsVideoURL(path))
        return false;
    static const char kFileScheme[] = "file:";
    // The scheme is compared without case, so "FILE:" counts as local. The first mismatch returns,
    // which also stops a short string at its terminator.
    for (int i = 0; i < 5; ++i)
        if (ToLower(path[i]) != kFileScheme[i])
            return true;
    return false;
}

int VororVP8Reader::Open(const char* path, uint64_t offset, uint64_t size)
{
    if (path == nullptr)
        return -1;
    if (m_Provider != nullptr)
    {
        m_Provider->~VideoDataProvider();
        FreeMemory(m_Provider, kMemVideo);
    }
    if (IsWebPath(path))
        m_Provider = new (kMemVideo, 8, kFile, __LINE__) VideoDataWebProvider();
    else
        m_Provider = new (kMemVideo, 8, kFile, __LINE__) VideoDataFileProvider();
    // A provider that failed to open stays in place until the next Open, Adopt or the destructor
    // releases it.
    return m_Provider->Open(path, offset, size) ? 1 : 0;
}

void VororVP8Reader::Adopt(VideoDataProvider* provider)
{
    if (m_Provider != nullptr)
    {
        m_Provider->~VideoDataProvider();
        FreeMemory(m_Provider, kMemVideo);
    }
    // Null is accepted and leaves the reader without a source.
    m_Provider = provider;
}

int VororVP8Reader::Read(int64_t position, int32_t length, uint8_t* buffer)
{
    if (position < 0 || length < 0 || m_Provider == nullptr)
        return -1;
    if (length == 0)
        return 0;
    // A short read counts as a failure; no partial length is reported.
    return m_Provider->ReadAt(uint64_t(position), uint64_t(length), buffer) == uint64_t(length) ? 0 : -1;
}

int VororVP8Reader::Length(int64_t* total, int64_t* available) const
{
    if (m_Provider == nullptr)
        return -1;
    const int64_t size = int64_t(m_Provider->GetSize());
    if (total)
        *total = size;
    if (available)
        *available = size;
    return 0;
}
} // namespace vp8_types
