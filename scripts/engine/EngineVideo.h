// The video player's script face (namespace "VororEngine.Video") with the
// seven events the native player raises through static methods found by
// name, and the waits a coroutine polls (CustomYieldInstruction and the two
// built on it).
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
struct Texture;

struct VideoPlayer : Behaviour
{
    // Delegate chains, null without subscribers.
    ScriptRuntime::DelegateObject* prepareCompleted; // VideoPlayer/EventHandler (source)
    ScriptRuntime::DelegateObject* loopPointReached;
    ScriptRuntime::DelegateObject* started;
    ScriptRuntime::DelegateObject* frameDropped;
    ScriptRuntime::DelegateObject* seekCompleted;
    ScriptRuntime::DelegateObject* errorReceived; // VideoPlayer/ErrorEventHandler (source, message)
    ScriptRuntime::DelegateObject* frameReady;    // VideoPlayer/FrameReadyEventHandler (source, frame index)

    // add_ and remove_ of each event field.
    template <ScriptRuntime::DelegateObject* VideoPlayer::*Event> void AddHandler(ScriptRuntime::DelegateObject* value);
    template <ScriptRuntime::DelegateObject* VideoPlayer::*Event> void RemoveHandler(ScriptRuntime::DelegateObject* value);

    Texture* get_texture();
    void Prepare();
    bool get_isPrepared();
    void Play();
    bool get_isPlaying();

    // The raisers: a null source raises NullReferenceException; an event
    // without subscribers does nothing; otherwise its chain runs in order of
    // subscription, and a subscriber's exception stops the rest.
    static void InvokePrepareCompletedCallback_Internal(VideoPlayer* source);
    static void InvokeLoopPointReachedCallback_Internal(VideoPlayer* source);
    static void InvokeStartedCallback_Internal(VideoPlayer* source);
    static void InvokeFrameDroppedCallback_Internal(VideoPlayer* source);
    static void InvokeSeekCompletedCallback_Internal(VideoPlayer* source);
    static void InvokeErrorReceivedCallback_Internal(VideoPlayer* source, ScriptRuntime::String* message);
    static void InvokeFrameReadyCallback_Internal(VideoPlayer* source, int64_t frameIndex);
};

// A wait that a coroutine polls: an enumerator whose MoveNext is the virtual
// keepWaiting, whose Current is null and whose Reset does nothing.
struct CustomYieldInstruction : ScriptRuntime::Object
{
    void Construct() {}
    bool MoveNext();
    ScriptRuntime::Object* get_Current() { return nullptr; }
    void Reset() {}
};

// Ends at a real-time instant fixed when it is made (unaffected by the time scale).
struct WaitForSecondsRealtime : CustomYieldInstruction
{
    float waitUntil;

    void Construct(float time);
    bool get_keepWaiting();
};
// A new real-time wait of `seconds`, for coroutines that must run on while
// play is paused (time scale 0).
WaitForSecondsRealtime* NewWaitForSecondsRealtime(float seconds);

// Waits while its predicate (a Func<bool>) says true; a null predicate raises
// NullReferenceException at the first check.
struct WaitWhile : CustomYieldInstruction
{
    ScriptRuntime::DelegateObject* m_Predicate;

    void Construct(ScriptRuntime::DelegateObject* predicate) { m_Predicate = predicate; }
    bool get_keepWaiting();
};
} // namespace VororEngine
