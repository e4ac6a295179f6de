// A download handler whose data goes to methods of its own script object
// (ReceiveData, ReceiveContentLength, CompleteContent, GetProgress). The
// transfer thread writes into a 65,536-byte ring and blocks while it is full,
// so a slow script throttles the network instead of piling data up; once per
// frame the main thread's PumpAll hands what arrived to the scripts.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Web/BlockingRingBuffer.h"
#include "Runtime/Web/DownloadHandler.h"

class DownloadHandlerScript : public DownloadHandler
{
public:
    static constexpr uint32_t kRingSize = 65536;

    DownloadHandlerScript();
    ~DownloadHandlerScript() override;

    // Forgets the script methods, aborts (a blocked transfer wakes) and leaves
    // the pump's list.
    void OnUnbindScriptingObject() override;
    // Takes the object's overrides of the four methods and joins the pump's
    // list; a null object is warned about and leaves the handler unbound.
    void OnBindScriptingObject(ScriptingObjectPtr object) override;
    // Blocks while the ring is full; 0 once aborted.
    size_t OnReceiveData(const void* bytes, size_t length) override;
    // Kept for the next pump, which tells the script (as an int, at most 2^31 - 1).
    void OnReceiveContentLength(uint64_t length) override;
    // Main thread: the script's CompleteContent, once, unless aborted.
    void OnCompleteContent() override;
    bool WantsMainThreadCompletion() const override { return true; }
    const void* GetData() const override { return nullptr; }
    uint64_t GetCapacity() const override { return 0; }
    uint64_t GetDataLength() const override { return 0; }
    // Main thread: the script's GetProgress within 0..1; 0 when it is missing or throws.
    float GetProgress() const override;
    void OnAbort() override;
    bool HasPendingData() const override;
    // Once aborted (the script refused data, or went): the transfer ends with
    // this error instead of receiving on with nobody taking the data.
    int32_t GetErrorCode() const override;

    // Main thread: every ReceiveData gets this array (at most its length at a
    // time) instead of a new one; null goes back to new arrays.
    void SetPreallocatedBuffer(ScriptingArrayPtr array);
    // Received bytes waiting in the ring.
    uint32_t GetPendingByteCount() const { return m_Ring.GetStoredBytes(); }
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire) != 0; }

    // Main thread, once per frame: every bound handler hands its data on;
    // handlers that completed, aborted or whose script failed leave the list.
    static void PumpAll();

private:
    enum PumpResult { kPumpKeep, kPumpRemove };
    PumpResult Pump(ScriptingClassPtr byteClass);
    PumpResult FailFromScript();
    void ForgetMethods();

    ScriptingMethodPtr m_ReceiveData = nullptr;
    ScriptingMethodPtr m_GetProgress = nullptr;
    ScriptingMethodPtr m_ReceiveContentLength = nullptr;
    ScriptingMethodPtr m_CompleteContent = nullptr;
    ScriptingGCHandle m_PreallocatedBuffer;
    int32_t m_PreallocatedLength = 0;
    BlockingRingBuffer m_Ring;
    std::atomic<uint64_t> m_PendingContentLength{0};
    std::atomic<int32_t> m_Completed{0};
    std::atomic<int32_t> m_Aborted{0};
};

// The bound script handlers, walked by PumpAll. Its lock is recursive: scripts
// called during the walk may bind or unbind handlers.
class ScriptHandlerList
{
public:
    void Add(DownloadHandlerScript* handler);
    void Remove(DownloadHandlerScript* handler);
    bool Contains(const DownloadHandlerScript* handler);
    size_t GetCount();

private:
    friend class DownloadHandlerScript;
    Mutex m_Mutex;
    std::list<DownloadHandlerScript*> m_Handlers;
};

ScriptHandlerList& GetScriptHandlerList();
