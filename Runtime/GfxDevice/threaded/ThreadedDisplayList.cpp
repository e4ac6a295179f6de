#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, uint32_t size)
    : m_Bytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size)
{
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    for (ThreadedDisplayList* list : m_Called)
        list->Release();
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
