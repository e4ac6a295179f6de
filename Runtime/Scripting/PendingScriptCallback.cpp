/*
 * Queues script calls and delivers them later, oldest first. A record holds either a function to
 * run or a method name with arguments; strings travel as native text and become script strings
 * only at delivery. Push and PopFront share one locked queue, and its atomic count lets a poll of
 * an empty queue return without the lock. RunScriptCalls wraps a delivery with the runtime checks
 * and thread attachment it needs.
 */
#include "Runtime/Scripting/PendingScriptCallback.h"

#include <atomic>
#include <deque>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
struct PendingCallbackQueue
{
    Mutex mutex;
    std::deque<PendingScriptCallback> records;
    // The common frame has nothing queued: it takes no lock.
    std::atomic<int> count{0};
};

PendingCallbackQueue& GetQueue()
{
    // Never deleted, so the queue outlasts static destruction at exit.
    static PendingCallbackQueue* queue = new PendingCallbackQueue();
    return *queue;
}

void Push(PendingScriptCallback&& record)
{
    PendingCallbackQueue& q = GetQueue();
    Mutex::AutoLock lock(q.mutex);
    q.records.push_back(std::move(record));
    q.count.store(int(q.records.size()), std::memory_order_release);
}

bool PopFront(PendingScriptCallback& record)
{
    PendingCallbackQueue& q = GetQueue();
    Mutex::AutoLock lock(q.mutex);
    if (q.records.empty())
        return false;
    record = std::move(q.records.front());
    q.records.pop_front();
    q.count.store(int(q.records.size()), std::memory_order_release);
    return true;
}

void Invoke(const PendingScriptCallback& record)
{
    ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage("VororEngine.dll");
    ScriptRuntime::Class* platform =
        image ? ScriptRuntime::FindClass(image, "VororEngine.SocialPlatforms.GameCenter", "GameCenterPlatform") : nullptr;
    const int count = record.arguments.GetCount();
    ScriptingMethodPtr method = platform ? ScriptRuntime::FindMethod(platform, record.methodName, count) : nullptr;
    if (method == nullptr)
    {
        ConsolePrintf("game services: the script method %s is missing\n", record.methodName);
        return;
    }
    ScriptingInvocation invocation(platform, method);
    // Copies the argument part only. The strings must be set after it, or it would overwrite them
    // with the null placeholders.
    static_cast<ScriptingArguments&>(invocation) = record.arguments;
    for (int i = 0; i < count; ++i)
        if (record.texts[i])
            invocation.SetString(i, Scripting::NewString(record.texts[i]->c_str()));
    invocation.Invoke();
}
} // namespace

void RunScriptCalls(const std::function<void()>& calls)
{
    if (!ScriptRuntime::IsRunning() || ScriptRuntime::GetDomain() == nullptr)
        return;
    ScriptRuntime::ThreadInfo* attached = nullptr;
    if (!ScriptRuntime::IsMainThread() && !ScriptRuntime::IsCurrentThreadAttached())
        attached = ScriptRuntime::AttachCurrentThread(ScriptRuntime::GetDomain());
    {
        ScriptRuntime::ManagedScope scope;
        calls();
    }
    // Detaches only a thread attached above, and after the managed scope has closed.
    if (attached)
        ScriptRuntime::DetachThread(attached);
}

void AddStringOrNull(PendingScriptCallback& record, const char* text)
{
    const int index = record.arguments.GetCount();
    if (index >= ScriptingArguments::kMaxArguments)
        return;
    // A null text leaves the slot unset, and Invoke then passes null. The placeholder below still
    // takes the slot, so later arguments keep their index and the count used to find the method
    // stays right.
    if (text)
        record.texts[index] = text;
    record.arguments.AddScriptingString(nullptr);
}

void QueuePendingScriptCallback(const PendingScriptCallback& record)
{
    PendingScriptCallback copy(record);
    Push(std::move(copy));
}

void QueuePendingScriptCalls(std::function<void()> calls)
{
    PendingScriptCallback record;
    record.immediate = std::move(calls);
    Push(std::move(record));
}

bool DeliverPendingScriptCallback()
{
    if (GetQueue().count.load(std::memory_order_acquire) == 0)
        return false;
    PendingScriptCallback record;
    // Taken off the queue before the call, so that what the call queues (from
    // this or any thread) waits for a later pass and no producer waits on
    // script code.
    while (PopFront(record))
    {
        // Functions do not end the pass, a method call does: with function, function, method,
        // method queued, the first call runs three and returns true, the next runs the last. A
        // queue of functions alone returns false.
        if (record.immediate)
        {
            RunScriptCalls(record.immediate);
            continue;
        }
        RunScriptCalls([&] { Invoke(record); });
        // Cleared even when the runtime is down and the call was skipped.
        Scripting::ReleaseAndClearGCHandle(record.callbackHandle);
        return true;
    }
    return false;
}

int GetPendingScriptCallbackCount() { return GetQueue().count.load(std::memory_order_acquire); }

void DiscardPendingScriptCallbacks()
{
    std::deque<PendingScriptCallback> dropped;
    {
        PendingCallbackQueue& q = GetQueue();
        Mutex::AutoLock lock(q.mutex);
        // Swapped out under the lock; the handles are freed after it, so producers do not wait on
        // the runtime. Queued functions are dropped unrun.
        dropped.swap(q.records);
        q.count.store(0, std::memory_order_release);
    }
    for (PendingScriptCallback& record : dropped)
        Scripting::ReleaseAndClearGCHandle(record.callbackHandle);
}
