#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include "Runtime/Allocator/MemoryManager.h"

#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

namespace
{
// Below this a copy costs less than a fresh buffer for the recording.
const uint32_t kMinAdoptedSize = 64u << 10;
}

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, uint32_t size)
    : m_Copy(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size), m_Data(m_Copy.data()), m_Size(size)
{
}

ThreadedDisplayList::ThreadedDisplayList(ThreadedStreamBuffer& recording)
{
    const uint32_t size = recording.GetAllocatedSize();
    if (size >= kMinAdoptedSize && size >= recording.GetBufferSize() / 2)
    {
        m_AdoptedLabel = recording.GetLabel();
        m_Adopted = recording.TakeGrowableBuffer(m_Size);
        m_Data = static_cast<const uint8_t*>(m_Adopted);
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(recording.GetBuffer());
    m_Copy.assign(bytes, bytes + size);
    m_Data = m_Copy.data();
    m_Size = size;
    recording.ResetGrowable();
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    for (ThreadedDisplayList* list : m_Called)
        list->Release();
    if (m_Adopted)
        FreeMemory(m_Adopted, m_AdoptedLabel);
}

void ThreadedDisplayList::Call(GfxDeviceClient& device)
{
    if (device.IsSerializing())
    {
        // Live, the worker's play takes this reference over and drops it when
        // the list returns. Recorded, the outer list keeps it, since its bytes
        // call this list on every play.
        AddRef();
        gfxcmd::Write<gfxcmd::CallDisplayList>(device.GetCurrentStream(), static_cast<const void*>(this));
        if (device.IsRecording())
            device.AddCalledList(this);
        else
            device.GetCurrentStream().WriteSubmitData();
    }
    else
        device.GetWorker().PlayDisplayListNow(this);
    if (setsShaders)
        device.SetStageActive(stageActive);
    device.SetRecordedFlag(endRecordedFlag);
}
