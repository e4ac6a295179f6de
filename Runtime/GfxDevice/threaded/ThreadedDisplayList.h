#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Streams/ThreadedStreamBuffer.h"

class GfxDeviceClient;

// A recorded stretch of the command stream, played again on each call. It
// ends with the end-of-list command; the worker plays it from its own bytes.
class ThreadedDisplayList : public ThreadSharedObject
{
public:
    ThreadedDisplayList(const void* bytes, uint32_t size);
    // Takes a recording's bytes and rewinds it: a long recording's buffer is
    // adopted whole (no copy), a short one is copied, so that a short list
    // never keeps a large buffer alive.
    explicit ThreadedDisplayList(ThreadedStreamBuffer& recording);
    ~ThreadedDisplayList() override;

    // Plays the list on `device`: through its command stream when it writes
    // commands, else at once on the calling thread.
    void Call(GfxDeviceClient& device);

    const uint8_t* GetBytes() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

    // The lists this one calls: it holds one reference to each for as long
    // as its bytes may call them.
    void AdoptCalledLists(std::vector<ThreadedDisplayList*>& lists) { m_Called.swap(lists); }

    bool setsShaders = false;
    uint8_t stageActive[6] = {};
    int32_t endRecordedFlag = 0;

private:
    std::vector<uint8_t> m_Copy;
    void* m_Adopted = nullptr;
    MemLabel m_AdoptedLabel = kMemUtility;
    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    std::vector<ThreadedDisplayList*> m_Called;
};
