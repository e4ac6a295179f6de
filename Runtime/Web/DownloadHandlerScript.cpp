/*
 * Carries body bytes from the transfer thread to script methods through a bounded ring.
 * OnReceiveData blocks while the ring is full, and PumpAll, called repeatedly, empties it by
 * invoking the script, so a slow script holds the transfer back. The announced length and the
 * completion mark pass between threads as atomics that a pump takes and clears. Binding an object
 * looks up its methods and lists the handler for pumping; aborting stops the ring and makes the
 * next pump drop the handler.
 */
#include "Runtime/Web/DownloadHandlerScript.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Web/WebRequestErrors.h"
#include "Runtime/Web/WebRequestScriptMethods.h"

ScriptHandlerList& GetScriptHandlerList()
{
    // Lives to the end of the process: handlers may be destroyed late.
    static ScriptHandlerList* list = new ScriptHandlerList();
    return *list;
}

void ScriptHandlerList::Add(DownloadHandlerScript* handler)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Handlers.push_back(handler);
}

void ScriptHandlerList::Remove(DownloadHandlerScript* handler)
{
    Mutex::AutoLock lock(m_Mutex);
    // Does nothing for a handler already gone, which the destructor and the pump count on.
    m_Handlers.remove(handler);
}

bool ScriptHandlerList::Contains(const DownloadHandlerScript* handler)
{
    Mutex::AutoLock lock(m_Mutex);
    return std::find(m_Handlers.begin(), m_Handlers.end(), handler) != m_Handlers.end();
}

size_t ScriptHandlerList::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Handlers.size();
}

DownloadHandlerScript::DownloadHandlerScript()
    : m_Ring(kRingSize, kMemWebRequest)
{
}

DownloadHandlerScript::~DownloadHandlerScript()
{
    // Normally gone already (unbound, or dropped by the pump).
    GetScriptHandlerList().Remove(this);
    Scripting::ReleaseAndClearGCHandle(m_PreallocatedBuffer);
}

void DownloadHandlerScript::ForgetMethods()
{
    m_ReceiveData = m_GetProgress = m_ReceiveContentLength = m_CompleteContent = nullptr;
}

void DownloadHandlerScript::OnUnbindScriptingObject()
{
    ForgetMethods();
    // Also wakes a transfer blocked on the full ring: nobody will empty it.
    OnAbort();
    GetScriptHandlerList().Remove(this);
}

void DownloadHandlerScript::OnBindScriptingObject(ScriptingObjectPtr object)
{
    if (object.Get() == nullptr)
    {
        DebugLogMessage("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object", 0, "", 0, kLogModeWarning);
        OnUnbindScriptingObject();
        return;
    }
    const WebRequestScriptMethods methods = GetWebRequestScriptMethods();
    auto overrideOf = [&](ScriptingMethodPtr base) { return base != nullptr ? ScriptRuntime::GetVirtualMethod(object, base) : nullptr; };
    m_ReceiveData = overrideOf(methods.receiveData);
    m_GetProgress = overrideOf(methods.getProgress);
    m_ReceiveContentLength = overrideOf(methods.receiveContentLength);
    m_CompleteContent = overrideOf(methods.completeContent);
    // Listed last, so a pump that finds the handler also finds its methods looked up.
    GetScriptHandlerList().Add(this);
}

size_t DownloadHandlerScript::OnReceiveData(const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t left = length;
    while (left > 0)
    {
        if (IsAborted())
            return 0;
        const uint32_t k = m_Ring.TryWrite(p, left < UINT32_MAX ? uint32_t(left) : UINT32_MAX);
        if (k == 0)
        {
            // Returns at once when the ring is stopped; the next turn then sees the abort and
            // gives up with 0, even if part of the chunk was already stored.
            m_Ring.WaitForSpace();
            continue;
        }
        p += k;
        left -= k;
    }
    return length;
}

void DownloadHandlerScript::OnReceiveContentLength(uint64_t length)
{
    m_PendingContentLength.exchange(length, std::memory_order_acq_rel);
}

void DownloadHandlerScript::OnCompleteContent()
{
    if (IsAborted() || m_CompleteContent == nullptr)
        return;
    ScriptingInvocation invocation(Scripting::GetGCHandleObject(m_ScriptObject), m_CompleteContent);
    invocation.Invoke();
    // Set only after the script has run; the next Pump takes the mark and has the handler dropped
    // from the list.
    m_Completed.store(1, std::memory_order_release);
}

float DownloadHandlerScript::GetProgress() const
{
    ScriptingObjectPtr target = Scripting::GetGCHandleObject(m_ScriptObject);
    if (m_GetProgress == nullptr || target.Get() == nullptr)
        return 0.f;
    ScriptingInvocation invocation(target, m_GetProgress);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (exception != nullptr || result.Get() == nullptr)
        return 0.f;
    const float progress = *static_cast<const float*>(ScriptRuntime::Unbox(result));
    // Also maps NaN to 0.
    return progress > 0.f ? std::min(progress, 1.f) : 0.f;
}

void DownloadHandlerScript::OnAbort()
{
    // Must come before Stop: a writer that wakes to a stopped ring but no abort would keep
    // retrying a full ring without sleeping.
    m_Aborted.store(1, std::memory_order_release);
    m_Ring.Stop();
}

int32_t DownloadHandlerScript::GetErrorCode() const
{
    return IsAborted() ? int32_t(kWebErrorFailedToReceiveData) : 0;
}

bool DownloadHandlerScript::HasPendingData() const
{
    // The announced length too: a transfer that ends without a body still tells its script what was announced.
    return !IsAborted() && (m_Ring.GetStoredBytes() > 0 || m_PendingContentLength.load(std::memory_order_acquire) != 0);
}

void DownloadHandlerScript::SetPreallocatedBuffer(ScriptingArrayPtr array)
{
    Scripting::ReleaseAndClearGCHandle(m_PreallocatedBuffer);
    m_PreallocatedLength = 0;
    if (array == nullptr)
        return;
    Scripting::AcquireGCHandle(m_PreallocatedBuffer, ScriptingObjectPtr(array), ScriptingGCHandle::kStrong);
    m_PreallocatedLength = ScriptRuntime::GetArrayLength(array);
}

DownloadHandlerScript::PumpResult DownloadHandlerScript::FailFromScript()
{
    OnAbort();
    return kPumpRemove;
}

DownloadHandlerScript::PumpResult DownloadHandlerScript::Pump(ScriptingClassPtr byteClass)
{
    if (IsAborted())
        return kPumpRemove;
    int32_t completed = 1;
    // Exchanging 1 for 0 uses the mark up, so a handler bound again later is not dropped for an
    // old completion.
    if (m_Completed.compare_exchange_strong(completed, 0, std::memory_order_acq_rel))
        return kPumpRemove;
    ScriptingObjectPtr target = Scripting::GetGCHandleObject(m_ScriptObject);

    // Taken and cleared in one step, so a length is told once and one stored meanwhile stays for a
    // later pass.
    const uint64_t contentLength = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
    if (contentLength != 0 && m_ReceiveContentLength != nullptr)
    {
        ScriptingInvocation invocation(target, m_ReceiveContentLength);
        // The script takes a 32-bit int: 3,000,000,000 arrives as 2147483647.
        invocation.AddInt(int32_t(std::min<uint64_t>(contentLength, INT32_MAX)));
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            return FailFromScript();
    }
    // Asked after the script call, which may have unbound the handler and so aborted it.
    if (!HasPendingData())
        return kPumpKeep;
    // Data nobody can take: the transfer must not wait for it.
    if (m_ReceiveData == nullptr)
        return FailFromScript();

    ScriptingArrayPtr preallocated = static_cast<ScriptingArrayPtr>(Scripting::GetGCHandleObject(m_PreallocatedBuffer).Get());
    // Counted once, so bytes arriving during the loop wait for the next pass and a fast transfer
    // cannot hold this thread here.
    uint32_t available = m_Ring.GetStoredBytes();
    while (available > 0)
    {
        uint32_t want = available;
        if (preallocated != nullptr)
            want = std::min<uint32_t>(want, uint32_t(m_PreallocatedLength));
        if (want == 0)
            break; // an empty preallocated array can take nothing
        uint32_t contiguous = 0;
        const uint8_t* source = m_Ring.PeekContiguous(contiguous);
        // With 100 bytes stored, 30 of them before the ring's end, and no preallocated array, the
        // script gets 30 bytes in an array of 100, then 70 in one of 70; a preallocated array of
        // 40 gives 30, 40 and 30.
        const uint32_t k = std::min(want, contiguous);
        ScriptingArrayPtr destination = preallocated != nullptr ? preallocated : ScriptRuntime::NewArray(byteClass, want);
        std::memcpy(ScriptRuntime::ArrayData(destination), source, k);
        // The bytes are copied out by now, so the space is freed before the script runs and the
        // transfer can go on meanwhile.
        m_Ring.CommitRead(k);
        m_BytesReceived.fetch_add(k, std::memory_order_relaxed);
        ScriptingInvocation invocation(target, m_ReceiveData);
        invocation.AddArray(destination);
        invocation.AddInt(int32_t(k));
        ScriptingExceptionPtr exception = nullptr;
        if (!invocation.InvokeBoolean(&exception) || exception != nullptr)
            return FailFromScript();
        available -= k;
    }
    return kPumpKeep;
}

void DownloadHandlerScript::PumpAll()
{
    ScriptHandlerList& list = GetScriptHandlerList();
    // Held across the script calls; a script that unbinds a handler locks it again on this thread,
    // so the mutex must allow re-entry.
    Mutex::AutoLock lock(list.m_Mutex);
    if (list.m_Handlers.empty())
        return;
    // Scripts may unbind or release handlers (their own or others) while the
    // pass runs: walk a copy, each handler held until the pass is over.
    std::vector<DownloadHandlerScript*> snapshot(list.m_Handlers.begin(), list.m_Handlers.end());
    for (DownloadHandlerScript* handler : snapshot)
        handler->Acquire();
    ScriptingClassPtr byteClass = ScriptRuntime::FindCorlibClass("System", "Byte");
    // A handler unbound earlier in the pass is still visited, but its abort makes Pump ask for a
    // removal that finds nothing.
    for (DownloadHandlerScript* handler : snapshot)
        if (handler->Pump(byteClass) == kPumpRemove)
            list.m_Handlers.remove(handler);
    for (DownloadHandlerScript* handler : snapshot)
        handler->Release();
}
