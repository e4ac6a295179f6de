/*
 * Builds argument lists for script calls and keeps prepared calls in a mutex-guarded queue until
 * they are delivered one at a time. A list stores a pointer per argument: for values it points
 * into the list's own slots, for references it is the reference itself, so copying a list has to
 * rebuild those pointers. Each delivery takes the oldest record out under the lock, then invokes
 * it and releases its handle with the lock free.
 */
#include "Runtime/ScriptMessages/PendingScriptCallback.h"

#include <cstring>
#include <deque>
#include "Runtime/Threads/Mutex.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
bool IsValueKind(int32_t kind)
{
    return kind == ScriptingArguments::kBoolean || kind == ScriptingArguments::kInteger || kind == ScriptingArguments::kFloat;
}
}

ScriptingArguments::ScriptingArguments() : values(), arguments(), kinds(), count(0)
{
}

// Delegating to the default constructor zeroes every slot first; the assignment itself resets only
// the count and the pointers.
ScriptingArguments::ScriptingArguments(const ScriptingArguments& other) : ScriptingArguments()
{
    *this = other;
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    if (this == &other)
        return *this;
    count = 0;
    for (int i = 0; i < kMaxArguments; ++i)
        arguments[i] = nullptr;
    // Values are copied into our own slots so nothing points into the source.
    for (int32_t i = 0; i < other.count; ++i)
    {
        // Copying a value's pointer as it stands would leave it aimed at the source's slots,
        // dangling once a queued record is popped.
        if (IsValueKind(other.kinds[i]))
            AddValue(other.values[i], other.kinds[i]);
        else
            AddReference(other.arguments[i], other.kinds[i]);
    }
    return *this;
}

bool ScriptingArguments::AddValue(uint64_t bits, int32_t kind)
{
    // A thirteenth argument is refused and the list stays as it was.
    if (count >= kMaxArguments)
        return false;
    values[count] = bits;
    arguments[count] = &values[count];
    kinds[count] = kind;
    ++count;
    return true;
}

bool ScriptingArguments::AddReference(void* reference, int32_t kind)
{
    if (count >= kMaxArguments)
        return false;
    values[count] = 0;
    arguments[count] = reference;
    kinds[count] = kind;
    ++count;
    return true;
}

bool ScriptingArguments::AddInt(int32_t value)
{
    uint64_t bits = 0;
    // GetInt reads an int32_t from the slot's first bytes, which is where memcpy puts it whatever
    // the byte order. AddInt(7) on an empty list sets values[0], points arguments[0] at it and
    // makes count 1.
    std::memcpy(&bits, &value, sizeof(value));
    return AddValue(bits, kInteger);
}

bool ScriptingArguments::AddObject(ScriptRuntime::Object* object)
{
    return AddReference(object, kObject);
}

bool ScriptingArguments::AddString(const char* utf8)
{
    return AddReference(ScriptRuntime::NewString(utf8), kString);
}

bool ScriptingArguments::AddScriptingString(ScriptRuntime::String* string)
{
    return AddReference(string, kString);
}

// A null text still takes up a slot, so the arguments after it keep their positions.
void AddStringOrNull(ScriptingArguments& arguments, const char* text)
{
    if (text)
        arguments.AddString(text);
    else
        arguments.AddScriptingString(nullptr);
}

namespace
{
struct PendingCallbackQueue
{
    Mutex mutex;
    std::deque<PendingScriptCallback> records;
    PendingCallbackInvoker invoker = nullptr;
    void* invokerUserData = nullptr;
};

PendingCallbackQueue& GetQueue()
{
    static PendingCallbackQueue queue;
    return queue;
}
}

void QueuePendingScriptCallback(const PendingScriptCallback& record)
{
    PendingCallbackQueue& q = GetQueue();
    Mutex::AutoLock lock(q.mutex);
    q.records.push_back(record);
}

void SetPendingCallbackInvoker(PendingCallbackInvoker invoker, void* userData)
{
    PendingCallbackQueue& q = GetQueue();
    Mutex::AutoLock lock(q.mutex);
    q.invoker = invoker;
    q.invokerUserData = userData;
}

bool DeliverPendingScriptCallback()
{
    PendingCallbackQueue& q = GetQueue();
    PendingScriptCallback record;
    PendingCallbackInvoker invoker;
    void* userData;
    {
        Mutex::AutoLock lock(q.mutex);
        if (q.records.empty())
            return false;
        // front() returns a reference into the deque, so the record is copied before pop_front
        // destroys it.
        record = q.records.front();
        q.records.pop_front();
        invoker = q.invoker;
        userData = q.invokerUserData;
    }
    // The call may queue more records (from this or any thread); they wait
    // for later passes.
    if (invoker)
        invoker(record.methodName, record.arguments, userData);
    // Released only after the call, so the handle stays valid while the invoker runs. With no
    // invoker installed the record is dropped, but its handle is released all the same.
    Scripting::ReleaseAndClearGCHandle(record.callbackHandle);
    return true;
}

int GetPendingScriptCallbackCount()
{
    PendingCallbackQueue& q = GetQueue();
    Mutex::AutoLock lock(q.mutex);
    return static_cast<int>(q.records.size());
}
