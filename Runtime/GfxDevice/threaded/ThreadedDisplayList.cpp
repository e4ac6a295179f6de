#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"

#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

namespace
{
// From this size on a recording is copied past the cache.
const uint32_t kMinStreamedSize = 64u << 10;

// Writes whole lines straight to memory. The render thread plays the copy,
// so whatever it caches moves to its core; bytes the recording thread
// itself cached would have to be won back from there, line by line, before
// the next recording could write them (several times the cost of recording
// on one core).
void CopyPastCache(void* destination, const void* source, size_t size)
{
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    size_t done = 0;
#if defined(__SSE2__)
    for (; done + 64 <= size; done += 64)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + done), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + done + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + done + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + done + 48), d);
    }
    // Streaming stores are weakly ordered: they must land before the list is handed on.
    _mm_sfence();
#endif
    std::memcpy(out + done, in + done, size - done);
}
} // namespace

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, uint32_t size)
    : m_Copy(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size), m_Data(m_Copy.data()), m_Size(size)
{
}

// The recording keeps its buffer: its lines stay with the recording thread,
// which only writes them, and never with the render thread.
ThreadedDisplayList::ThreadedDisplayList(ThreadedStreamBuffer& recording)
{
    const uint32_t size = recording.GetAllocatedSize();
    const uint8_t* bytes = static_cast<const uint8_t*>(recording.GetBuffer());
    m_Size = size;
    if (size >= kMinStreamedSize)
    {
        m_BlockLabel = recording.GetLabel();
        m_Block = AllocateMemory(size, 64, m_BlockLabel, 0, "", __LINE__);
        CopyPastCache(m_Block, bytes, size);
        m_Data = static_cast<uint8_t*>(m_Block);
    }
    else
    {
        m_Copy.assign(bytes, bytes + size);
        m_Data = m_Copy.data();
    }
    recording.ResetGrowable();
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    for (ThreadedDisplayList* list : m_Called)
        list->Release();
    if (m_Block)
        FreeMemory(m_Block, m_BlockLabel);
}

namespace
{
uint32_t PatchSize(const ParamPatch& patch)
{
    return uint32_t(ShaderPropertySheet::ElementSize(patch.kind)) * patch.count;
}
} // namespace

void ThreadedDisplayList::AdoptPatches(std::vector<ParamPatch>& patches)
{
    m_Patches.clear();
    m_PatchBytes = 0;
    for (const ParamPatch& patch : patches)
    {
        const uint32_t size = PatchSize(patch);
        if (patch.dataOffset > m_Size || size > m_Size - patch.dataOffset)
            continue;
        m_Patches.push_back(patch);
        m_PatchBytes += size;
    }
    patches.clear();
}

void ThreadedDisplayList::WritePatchValues(uint8_t* out, const ShaderPropertySheet& properties) const
{
    static const float kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    for (const ParamPatch& patch : m_Patches)
    {
        const size_t element = size_t(ShaderPropertySheet::ElementSize(patch.kind));
        const int index = properties.FindPropertyIndex(patch.name, patch.kind);
        size_t found = 0;
        if (index >= 0)
        {
            found = std::min<size_t>(size_t(std::max(properties.GetArraySize(index), 1)), patch.count);
            std::memcpy(out, properties.GetValueBytes() + properties.GetValueOffset(index), found * element);
        }
        for (size_t e = found; e < patch.count; ++e)
            if (patch.kind == kSheetMatrix)
                std::memcpy(out + e * element, kIdentity, element);
            else
                std::memset(out + e * element, 0, element);
        out += element * patch.count;
    }
}

void ThreadedDisplayList::ReadPatchValues(const uint8_t* values)
{
    for (const ParamPatch& patch : m_Patches)
    {
        const uint32_t size = PatchSize(patch);
        std::memcpy(m_Data + patch.dataOffset, values, size);
        values += size;
    }
}

void ThreadedDisplayList::Call(GfxDeviceClient& device, const ShaderPropertySheet* properties)
{
    // Values travel only when there is something to refresh them from.
    uint32_t valueBytes = properties ? m_PatchBytes : 0;
    if (device.IsSerializing())
    {
        ThreadedStreamBuffer& stream = device.GetCurrentStream();
        if (valueBytes > stream.GetBufferSize() / 4 && stream.GetMode() != ThreadedStreamBuffer::kModeGrowable)
        {
            LogFormat(kLogModeError, __LINE__, "Display list: %u bytes of property values do not fit the command stream", valueBytes);
            valueBytes = 0;
        }
        // Live, the worker's play takes this reference over and drops it when
        // the list returns. Recorded, the outer list keeps it, since its bytes
        // call this list on every play.
        AddRef();
        gfxcmd::Write<gfxcmd::CallDisplayList>(stream, static_cast<const void*>(this));
        stream.WriteValue<uint32_t>(valueBytes);
        if (valueBytes)
            if (void* out = stream.GetWritePointer(valueBytes, 4))
                WritePatchValues(static_cast<uint8_t*>(out), *properties);
        if (device.IsRecording())
            device.AddCalledList(this);
        else
            stream.WriteSubmitData();
    }
    else
    {
        if (valueBytes)
        {
            std::vector<uint8_t> values(valueBytes);
            WritePatchValues(values.data(), *properties);
            ReadPatchValues(values.data());
        }
        device.GetWorker().PlayDisplayListNow(this);
    }
    if (setsShaders)
        device.SetStageActive(stageActive);
    device.SetRecordedFlag(endRecordedFlag);
}
