// NativeCallbackDispatcher: brings events that native code raises on its own
// threads (the emulator's link events) to the main thread. A registration
// hands native code a pair of (context, function): the context is a strong GC
// handle of the script handler, the function the dispatcher's one native
// entry. The entry only turns the text into a script text and queues the
// handler's call; the component drains the queue once a frame on the main
// thread, where the handlers run.
//
// The drain takes the whole queue out under the lock and runs it after
// releasing it: a handler may then wait on native code that itself raises an
// event (the link layer raises its events on the frame thread, under the
// emulator's frame lock) without both threads hanging. Events keep their
// order; one raised during a drain runs at the next one; when a handler
// throws, the exception leaves the drain and the rest go back to the front
// of the queue for the next frame.
//
// A component of the app's persistent scene, reached through its static
// instance. "MainThreadDispatcher" names the same operations
// (RegisterNativeCallback, Drain, OnNativeEvent).
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
// The C form of a native event: function(context, NUL-terminated UTF-8 text).
using NativeCallbackFunction = void (*)(void* context, const char* text);

struct NativeCallbackPair
{
    void* context;
    NativeCallbackFunction function;
};

struct NativeCallbackDispatcher : VororEngine::ScriptBehaviour
{
    ScriptRuntime::ListObject* keptDelegates; // every registration function and handler, kept alive

    static NativeCallbackDispatcher* s_Instance;
    static ScriptRuntime::ListObject* s_Pending;         // queued calls, oldest first
    static ScriptRuntime::DelegateObject* s_Dispatch;    // the one NativeDispatchCallback, made at first registration

    void Constructor() {}
    // Set-up (Awake): becomes the instance and starts an empty queue, dropping
    // whatever an earlier set-up left queued.
    void Initialize();
    // Every frame (Update), main thread: runs the queued calls.
    void DrainQueue();
    // Destruction (OnDestroy): forgets the kept delegates and what is queued.
    void Shutdown();
    void Start() {}

    // Keeps both delegates, then calls registration(handler, the dispatch
    // callback). Returns true.
    bool Register(ScriptRuntime::DelegateObject* registration, ScriptRuntime::DelegateObject* handler);
    static NativeCallbackDispatcher* get_Instance() { return s_Instance; }
    // The script form of the native entry: queues handler(message).
    static void OnNativeMessage(ScriptRuntime::DelegateObject* handler, ScriptRuntime::String* message);

    // What a registration function hands native code for (handler, dispatch):
    // the handler's strong handle as the context (null for a null handler), the
    // native entry as the function (null for a null dispatch). Only the
    // dispatcher's own callback has a native form; another delegate raises
    // ArgumentException. Main thread.
    static NativeCallbackPair ToNative(ScriptRuntime::DelegateObject* handler, ScriptRuntime::DelegateObject* dispatch);
    // The native entry, callable from any thread. A context that is not a
    // registration of the running domain is ignored; a null text arrives as "".
    static void NativeEntry(void* context, const char* text);
};

void DefineNativeCallbackDispatcher(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
