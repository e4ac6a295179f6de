#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

class GfxDeviceClient;

// A recorded stretch of the command stream, played again on each call. It
// ends with the end-of-list command; the worker plays it from its own bytes.
class ThreadedDisplayList : public ThreadSharedObject
{
public:
    ThreadedDisplayList(const void* bytes, uint32_t size);
    ~ThreadedDisplayList() override;

    // Plays the list on `device`: through its command stream when it writes
    // commands, else at once on the calling thread.
    void Call(GfxDeviceClient& device);

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    uint32_t GetSize() const { return uint32_t(m_Bytes.size()); }

    // The lists this one calls: it holds one reference to each for as long
    // as its bytes may call them.
    void AdoptCalledLists(std::vector<ThreadedDisplayList*>& lists) { m_Called.swap(lists); }

    bool setsShaders = false;
    uint8_t stageActive[6] = {};
    int32_t endRecordedFlag = 0;

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<ThreadedDisplayList*> m_Called;
};
