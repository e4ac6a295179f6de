#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Runtime/ScriptMessages/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

// A prepared call of a static method of the script class
// VororEngine.SocialPlatforms.GameCenter.GameCenterPlatform, made by native
// code on any thread and delivered on the main thread. It has no destructor:
// whoever removes it from the queue releases the handle.
struct PendingScriptCallback
{
    const char* methodName = nullptr;
    ScriptingGCHandle callbackHandle;
    ScriptingArguments arguments;
    // The texts of string arguments stay UTF-8 until delivery: a script
    // string made on the producer's thread is rooted by nothing while it
    // waits, and the collection at the frame's safe point would free it.
    std::optional<std::string> texts[ScriptingArguments::kMaxArguments];
    // Script calls the producer has to make at once (records passed by
    // reference, arrays): run in queue order on the main thread, ahead of
    // the next record's delivery. No method then.
    std::function<void()> immediate;
};

// Appends a string argument: the text, or a null string for a null text;
// either way the call gets its string parameter.
void AddStringOrNull(PendingScriptCallback& record, const char* text);

// Any thread: the record is copied into the queue, which takes over its handle.
void QueuePendingScriptCallback(const PendingScriptCallback& record);
// Any thread: script calls to make on the main thread before the next record.
void QueuePendingScriptCalls(std::function<void()> calls);
// Main thread, a step of the player loop: runs the immediate calls that lead
// the queue, then delivers at most one record and releases its handle.
// Returns whether a record was delivered.
bool DeliverPendingScriptCallback();
int GetPendingScriptCallbackCount();
// Runs `calls` where they may make script objects and call script code: a
// thread other than the main thread is attached to the script domain for them.
// Nothing runs without a running script runtime.
void RunScriptCalls(const std::function<void()>& calls);
// Drops everything queued, releasing the records' handles.
void DiscardPendingScriptCallbacks();
