// Where a web request's body comes from. The transport reads the whole body
// before it starts the connection, on the thread that starts it, and tells the
// handler of the bytes sent from the host's transfer thread. Handlers are
// shared by a script object and the requests that use them: allocate them with
// VR_NEW(..., kMemWebRequest); the last Release destroys them.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/String.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Web/AtomicRefCounter.h"

class UploadHandler
{
public:
    // What Read returns when the handler cannot give a body at all.
    static constexpr uint64_t kReadFailed = 0xffffffffu;

    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;
    // Releases the script object's handle.
    virtual ~UploadHandler();

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr) {}
    virtual void Rewind() = 0;
    // Up to elementSize * count bytes into destination; the bytes given, 0 at
    // the end, kReadFailed without data.
    virtual uint64_t Read(void* destination, uint64_t elementSize, uint64_t count) = 0;
    virtual uint64_t GetRemaining() const = 0;
    virtual const void* GetData() const = 0;
    virtual uint64_t GetBytesSent() const = 0;
    virtual float GetProgress() const = 0;
    // The host's running total of body bytes written to the connection.
    virtual void OnBytesSent(int64_t) {}

    void Acquire() { m_References.Retain(); }
    void Release();
    int32_t GetReferenceCount() const { return m_References.Count(); }

    ScriptingGCHandle& GetScriptingHandle() { return m_ScriptObject; }
    // The request's "Content-Type" when the script gives none.
    const core::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const core::string& type) { m_ContentType = type; }

private:
    AtomicRefCounter m_References;
    ScriptingGCHandle m_ScriptObject;
    core::string m_ContentType;
};

// A private copy of the bytes given at construction.
class UploadHandlerRaw : public UploadHandler
{
public:
    // Copies the bytes; holds none when either is null or 0, or when the copy
    // cannot be allocated (HasData tells).
    UploadHandlerRaw(const void* bytes, uint64_t length);
    ~UploadHandlerRaw() override;

    bool HasData() const { return m_Data != nullptr; }

    void Rewind() override { m_Position.store(0, std::memory_order_relaxed); }
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t count) override;
    uint64_t GetRemaining() const override;
    const void* GetData() const override { return m_Data; }
    uint64_t GetBytesSent() const override { return m_Position.load(std::memory_order_relaxed); }
    // Bytes handed out over the length; 1 when there is nothing to send.
    float GetProgress() const override;

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Length = 0;
    // Read by a progress poll while the transport reads.
    std::atomic<uint64_t> m_Position{0};
};
