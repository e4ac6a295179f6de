#pragma once

#include <cstdint>

#include "Runtime/ScriptMessages/ScriptingGCHandle.h"

namespace ScriptRuntime { struct Object; struct String; }

// Arguments of one script call (at most 12). Value arguments live in the
// list's own slots; reference arguments are held as they are.
struct ScriptingArguments
{
    enum { kMaxArguments = 12 };
    enum Kind
    {
        kBoolean = 0,
        kInteger = 1,
        kFloat = 2,
        kObject = 3,
        kString = 4
    };

    uint64_t values[kMaxArguments];
    void* arguments[kMaxArguments];
    int32_t kinds[kMaxArguments];
    int32_t count;

    ScriptingArguments();
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    bool AddInt(int32_t value);
    bool AddObject(ScriptRuntime::Object* object);
    // A new script string made from the UTF-8 text.
    bool AddString(const char* utf8);
    bool AddScriptingString(ScriptRuntime::String* string);

    int32_t GetInt(int index) const { return *static_cast<const int32_t*>(arguments[index]); }

private:
    bool AddValue(uint64_t bits, int32_t kind);
    bool AddReference(void* reference, int32_t kind);
};

// Appends the text as a script string, or a null string for a null text:
// either way the call gets its string parameter.
void AddStringOrNull(ScriptingArguments& arguments, const char* text);

// A prepared call of a static method of the Game Center platform script class.
// It has no destructor: whoever removes it from the queue releases the handle.
struct PendingScriptCallback
{
    const char* methodName = nullptr;
    ScriptingGCHandle callbackHandle;
    ScriptingArguments arguments;
};

// Any thread: the record is copied into the queue, which takes over its handle.
void QueuePendingScriptCallback(const PendingScriptCallback& record);
// Main thread, once per pass of the player loop: delivers the oldest record
// (if any) through the invoker, outside the queue's lock, then releases its
// handle. Returns whether a record was delivered.
typedef void (*PendingCallbackInvoker)(const char* methodName, ScriptingArguments& arguments, void* userData);
void SetPendingCallbackInvoker(PendingCallbackInvoker invoker, void* userData);
bool DeliverPendingScriptCallback();
int GetPendingScriptCallbackCount();
