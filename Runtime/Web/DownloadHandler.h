// Where a web request's response body goes. The transport hands it the
// announced length and the data chunk by chunk from the host's transfer
// thread; the request's finish step completes or aborts it. Handlers are
// shared by a script object and the requests that use them: allocate them with
// VR_NEW(..., kMemWebRequest); the last Release destroys them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Web/AtomicRefCounter.h"

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;
    // Releases the script object's handle.
    virtual ~DownloadHandler();

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr) {}
    // Transfer thread: the bytes it took.
    virtual size_t OnReceiveData(const void* bytes, size_t length) = 0;
    // Transfer thread: the body's announced length (never 0).
    virtual void OnReceiveContentLength(uint64_t length) = 0;
    virtual void OnTransferFinished() {}
    virtual void OnCompleteContent() = 0;
    // True: the finish step runs OnCompleteContent on the main thread.
    virtual bool WantsMainThreadCompletion() const { return false; }
    virtual const void* GetData() const = 0;
    virtual uint64_t GetCapacity() const = 0;
    virtual uint64_t GetDataLength() const = 0;
    virtual float GetProgress() const = 0;
    // A non-zero code stops the request before it is sent.
    virtual int32_t PreSendCheck() { return 0; }
    virtual void OnAbort() {}
    virtual bool IsDone() const { return m_Complete.load(std::memory_order_acquire); }
    // Becomes the request's result when the transfer itself succeeded.
    virtual int32_t GetErrorCode() const { return 0; }
    // Data received but not yet handed on (the finish step waits for it).
    virtual bool HasPendingData() const { return false; }

    void Acquire() { m_References.Retain(); }
    void Release();
    int32_t GetReferenceCount() const { return m_References.Count(); }

    ScriptingGCHandle& GetScriptingHandle() { return m_ScriptObject; }
    // Set when a response with header text arrived.
    bool GetHeadersReceived() const { return m_HeadersReceived.load(std::memory_order_acquire); }
    void SetHeadersReceived() { m_HeadersReceived.store(true, std::memory_order_release); }
    // Total bytes taken (the script handler counts what it delivered).
    uint64_t GetBytesReceived() const { return m_BytesReceived.load(std::memory_order_relaxed); }

protected:
    ScriptingGCHandle m_ScriptObject;
    std::atomic<bool> m_HeadersReceived{false};
    std::atomic<bool> m_Complete{false};
    AtomicRefCounter m_References;
    std::atomic<uint64_t> m_BytesReceived{0};
};

// Everything into one growable byte array.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // The most an announced length reserves at once; a larger body grows past it.
    static constexpr uint64_t kMaxReservation = 64ull << 20;

    // The array lives under `label`.
    explicit DownloadHandlerBuffer(MemLabel label = kMemWebRequest);
    ~DownloadHandlerBuffer() override;

    // Appends, growing to the larger of twice the capacity and the size
    // needed; when that memory cannot be had it takes nothing and the error
    // code becomes 13.
    size_t OnReceiveData(const void* bytes, size_t length) override;
    // Reserves the length (at most kMaxReservation), never shrinking.
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override { m_Complete.store(true, std::memory_order_release); }
    const void* GetData() const override { return m_Data; }
    uint64_t GetCapacity() const override { return m_Capacity.load(std::memory_order_relaxed); }
    uint64_t GetDataLength() const override { return m_Size.load(std::memory_order_relaxed); }
    // 1 when complete; else the size over the capacity (or the announced
    // length when larger), at most 1; 0 before anything is held.
    float GetProgress() const override;
    int32_t GetErrorCode() const override { return m_ErrorCode.load(std::memory_order_acquire); }

private:
    bool Reserve(uint64_t capacity);

    MemLabel m_Label;
    uint8_t* m_Data = nullptr;
    std::atomic<uint64_t> m_Size{0};
    std::atomic<uint64_t> m_Capacity{0};
    std::atomic<uint64_t> m_AnnouncedLength{0};
    std::atomic<int32_t> m_ErrorCode{0};
};

// Part of the script bindings' handler lifecycle, the same for both handler
// kinds: unbinds from the object held so far, then holds `object` strongly and
// binds to it (null only unbinds).
template<class Handler>
void SetScriptingObject(Handler& handler, ScriptingObjectPtr object);
