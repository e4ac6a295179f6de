/*
 * Holds the lifetime code shared by handlers and the growable array that receives a body. An
 * announced length reserves memory ahead, then each chunk is appended and grows the array when it
 * no longer fits. The sizes are atomics, so progress can be read while the transfer thread
 * appends. Growing may move the array, so a pointer from GetData holds only until then.
 */
#include "Runtime/Web/DownloadHandler.h"

#include <cstring>

#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Web/UploadHandler.h"
#include "Runtime/Web/WebRequestErrors.h"

DownloadHandler::~DownloadHandler()
{
    Scripting::ReleaseAndClearGCHandle(m_ScriptObject);
}

void DownloadHandler::Release()
{
    if (m_References.Release())
        DeleteWithLabel(this, kMemWebRequest);
}

template<class Handler>
void SetScriptingObject(Handler& handler, ScriptingObjectPtr object)
{
    ScriptingGCHandle& handle = handler.GetScriptingHandle();
    if (handle.handle != -1)
    {
        // Runs while the handle still refers to the old object; -1 marks an empty handle.
        handler.OnUnbindScriptingObject();
        Scripting::ReleaseAndClearGCHandle(handle);
    }
    if (object.Get() != nullptr)
    {
        Scripting::AcquireGCHandle(handle, object, ScriptingGCHandle::kStrong);
        handler.OnBindScriptingObject(object);
    }
}
// The template's body is visible only here, so both handler kinds are instantiated for callers
// elsewhere.
template void SetScriptingObject<DownloadHandler>(DownloadHandler&, ScriptingObjectPtr);
template void SetScriptingObject<UploadHandler>(UploadHandler&, ScriptingObjectPtr);

DownloadHandlerBuffer::DownloadHandlerBuffer(MemLabel label)
    : m_Label(label)
{
}

DownloadHandlerBuffer::~DownloadHandlerBuffer()
{
    FreeMemory(m_Data, m_Label);
}

bool DownloadHandlerBuffer::Reserve(uint64_t capacity)
{
    if (capacity > SIZE_MAX)
        return false;
    // The members change only after the result proves non-null, so a failed try leaves pointer and
    // capacity as they were.
    void* grown = ReallocateMemory(m_Data, size_t(capacity), 16, m_Label, kAllowFailure, "", __LINE__);
    if (grown == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity.store(capacity, std::memory_order_relaxed);
    return true;
}

size_t DownloadHandlerBuffer::OnReceiveData(const void* bytes, size_t length)
{
    if (length == 0)
        return 0;
    const uint64_t size = m_Size.load(std::memory_order_relaxed);
    const uint64_t capacity = m_Capacity.load(std::memory_order_relaxed);
    if (length > UINT64_MAX - size)
    {
        m_ErrorCode.store(kWebErrorOutOfMemory, std::memory_order_release);
        return 0;
    }
    const uint64_t needed = size + length;
    if (needed > capacity)
    {
        const uint64_t doubled = capacity > UINT64_MAX / 2 ? UINT64_MAX : capacity * 2;
        // With capacity 100 and 90 bytes held, a chunk of 20 asks for 200 and, if refused, for
        // 110; a chunk of 500 asks for 590 directly.
        if (!Reserve(doubled > needed ? doubled : needed) && !Reserve(needed))
        {
            m_ErrorCode.store(kWebErrorOutOfMemory, std::memory_order_release);
            return 0;
        }
    }
    std::memcpy(m_Data + size, bytes, length);
    m_Size.store(needed, std::memory_order_relaxed);
    m_BytesReceived.fetch_add(length, std::memory_order_relaxed);
    return length;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    m_AnnouncedLength.store(length, std::memory_order_relaxed);
    const uint64_t reservation = length < kMaxReservation ? length : kMaxReservation;
    // Memory short even for this: the data's own growth decides.
    if (reservation > m_Capacity.load(std::memory_order_relaxed))
        Reserve(reservation);
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (IsDone())
        return 1.f;
    const uint64_t capacity = m_Capacity.load(std::memory_order_relaxed);
    const uint64_t announced = m_AnnouncedLength.load(std::memory_order_relaxed);
    // Taking the larger keeps a capped reservation from overstating progress: 32 MiB held of 256
    // MiB announced, with 64 MiB reserved, gives 0.125 and not 0.5.
    const uint64_t whole = capacity > announced ? capacity : announced;
    if (capacity == 0 || whole == 0)
        return 0.f;
    const double progress = double(m_Size.load(std::memory_order_relaxed)) / double(whole);
    return progress < 1.0 ? float(progress) : 1.f;
}
