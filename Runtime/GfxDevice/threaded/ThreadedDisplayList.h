#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Streams/ThreadedStreamBuffer.h"

class GfxDeviceClient;
class ShaderPropertySheet;

// A value of a recording that is fetched again on every call: the bytes of a
// global property, looked up by name in the sheet the list is called with.
struct ParamPatch
{
    uint32_t dataOffset; // where the value lies in the recorded bytes
    int32_t name;
    uint8_t kind;        // the sheet's property kind (float ... buffer)
    uint16_t count;      // elements reserved in the recording
};

// A recorded stretch of the command stream, played again on each call. It
// ends with the end-of-list command; the worker plays it from its own bytes.
class ThreadedDisplayList : public ThreadSharedObject
{
public:
    ThreadedDisplayList(const void* bytes, uint32_t size);
    // Copies a recording's bytes and rewinds it; the recording keeps its
    // buffer for the next one.
    explicit ThreadedDisplayList(ThreadedStreamBuffer& recording);
    ~ThreadedDisplayList() override;

    // Plays the list on `device`: through its command stream when it writes
    // commands, else at once on the calling thread. With `properties`, every
    // patched value is taken from them first.
    void Call(GfxDeviceClient& device, const ShaderPropertySheet* properties = nullptr);

    const uint8_t* GetBytes() const { return m_Data; }
    // Patches beyond the recorded bytes are dropped.
    void AdoptPatches(std::vector<ParamPatch>& patches);
    const std::vector<ParamPatch>& GetPatches() const { return m_Patches; }
    // Bytes of one call's values of every patch, in patch order.
    uint32_t GetPatchBytes() const { return m_PatchBytes; }
    // The values of every patch from `properties`: what they lack is zero
    // (identity for matrices).
    void WritePatchValues(uint8_t* out, const ShaderPropertySheet& properties) const;
    // Puts values written as above into the recorded bytes; on the thread
    // that plays the list.
    void ReadPatchValues(const uint8_t* values);
    uint32_t GetSize() const { return m_Size; }

    // The lists this one calls: it holds one reference to each for as long
    // as its bytes may call them.
    void AdoptCalledLists(std::vector<ThreadedDisplayList*>& lists) { m_Called.swap(lists); }

    bool setsShaders = false;
    uint8_t stageActive[6] = {};
    int32_t endRecordedFlag = 0;

private:
    std::vector<uint8_t> m_Copy;
    // A long recording's copy, aligned for streaming stores.
    void* m_Block = nullptr;
    MemLabel m_BlockLabel = kMemUtility;
    uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    std::vector<ParamPatch> m_Patches;
    uint32_t m_PatchBytes = 0;
    std::vector<ThreadedDisplayList*> m_Called;
};
