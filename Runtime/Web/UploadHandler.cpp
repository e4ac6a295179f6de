/*
 * Destroys an upload handler with its last reference and serves a request body from a private copy
 * in memory. Read moves a single position forward, and the remaining count and the progress are
 * computed from it. Once rewound, the same bytes can be read again for another transmission.
 */
#include "Runtime/Web/UploadHandler.h"

#include <cstring>

#include "Runtime/Scripting/ScriptingUtility.h"

UploadHandler::~UploadHandler()
{
    Scripting::ReleaseAndClearGCHandle(m_ScriptObject);
}

void UploadHandler::Release()
{
    if (m_References.Release())
        DeleteWithLabel(this, kMemWebRequest);
}

UploadHandlerRaw::UploadHandlerRaw(const void* bytes, uint64_t length)
{
    if (bytes == nullptr || length == 0 || length > SIZE_MAX)
        return;
    m_Data = static_cast<uint8_t*>(AllocateMemory(size_t(length), 16, kMemWebRequest, kAllowFailure, "", __LINE__));
    if (m_Data == nullptr)
        return;
    std::memcpy(m_Data, bytes, size_t(length));
    m_Length = length;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    FreeMemory(m_Data, kMemWebRequest);
    m_Data = nullptr;
    m_Length = 0;
    m_Position.store(0, std::memory_order_relaxed);
}

uint64_t UploadHandlerRaw::Read(void* destination, uint64_t elementSize, uint64_t count)
{
    // Without data this is a failure, not an end of body; the transport never gets here then,
    // since it skips Read when GetRemaining is 0.
    if (m_Data == nullptr || m_Length == 0)
        return kReadFailed;
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    if (position >= m_Length)
        return 0;
    // A product that overflows asks for more than there is anyway.
    const uint64_t wanted = count != 0 && elementSize > UINT64_MAX / count ? UINT64_MAX : elementSize * count;
    // With 10 bytes held and the position at 8, a request for 4 gives 2, and the next call gives
    // 0.
    const uint64_t n = wanted < m_Length - position ? wanted : m_Length - position;
    std::memcpy(destination, m_Data + position, size_t(n));
    m_Position.store(position + n, std::memory_order_relaxed);
    return n;
}

uint64_t UploadHandlerRaw::GetRemaining() const
{
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    return position < m_Length ? m_Length - position : 0;
}

float UploadHandlerRaw::GetProgress() const
{
    if (m_Length == 0)
        return 1.f;
    return float(double(m_Position.load(std::memory_order_relaxed)) / double(m_Length));
}
