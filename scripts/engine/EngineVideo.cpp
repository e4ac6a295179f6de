/*
 * Forwards the video player's script methods to the engine, keeps its events as delegate fields on
 * the object, and answers the waits that a coroutine polls. Subscribing and unsubscribing rewrite
 * one of those fields, and the static Invoke methods later run the chain found there on the player
 * they are given. A wait has no timer of its own: each MoveNext asks keepWaiting again, and the
 * answer decides whether the coroutine goes on waiting. DefineVideoAndWaits registers the classes
 * under the names that scripts and the native player use to find them.
 */
#include "scripts/engine/EngineVideo.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineScriptRefs.h"
#include "scripts/engine/EngineTextures.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::DelegateObject;

ScriptClassRef s_CustomYieldInstruction("VororEngine.dll", "VororEngine", "CustomYieldInstruction");
// The C++ structs have no virtual functions, so MoveNext reaches the override through this lookup
// by name and parameter count (0).
ScriptMethodRef s_KeepWaiting(s_CustomYieldInstruction, "get_keepWaiting", 0);

// The member pointer picks the chain, so one body serves all the events. The arguments after
// source must match the handler type the field is registered with: nothing more for EventHandler,
// a message for ErrorEventHandler, a 64-bit index for FrameReadyEventHandler.
template <class... A> void Raise(VideoPlayer* source, DelegateObject* VideoPlayer::*event, A... arguments)
{
    RequireObject(source);
    // The chain is read into a local first: a handler that subscribes or unsubscribes while it
    // runs writes the field, not this local.
    if (DelegateObject* chain = source->*event)
        ScriptRuntime::CallDelegate<void>(chain, source, arguments...);
}

// The event's field and its add_ and remove_ members.
template <DelegateObject* VideoPlayer::*Event>
void RegisterEvent(ScriptRuntime::ClassBuilder<VideoPlayer>& player, const char* name, const char* handlerType)
{
    // The name started gives add_started and remove_started, the accessor pair that .NET expects
    // of an event.
    const std::string add = std::string("add_") + name, remove = std::string("remove_") + name;
    player.Field(name, Event, handlerType, ScriptRuntime::kFieldPrivate)
        .template Method<&VideoPlayer::AddHandler<Event>>(add.c_str(), {"value"})
        .ParamType(0, handlerType)
        .template Method<&VideoPlayer::RemoveHandler<Event>>(remove.c_str(), {"value"})
        .ParamType(0, handlerType);
}
} // namespace

template <DelegateObject* VideoPlayer::*Event> void VideoPlayer::AddHandler(DelegateObject* value)
{
    // The change is passed as a function from the old chain to the new one, with no other effect,
    // so it is applied to whichever chain ChangeDelegate hands it.
    ChangeDelegate(this->*Event, [value](DelegateObject* chain) { return ScriptRuntime::CombineDelegates(chain, value); });
}

template <DelegateObject* VideoPlayer::*Event> void VideoPlayer::RemoveHandler(DelegateObject* value)
{
    ChangeDelegate(this->*Event, [value](DelegateObject* chain) { return ScriptRuntime::RemoveDelegate(chain, value); });
}

// Other modules subscribe through the header's declarations: every event's pair
// is emitted here, since the registrations above may inline their own uses.
#define VR_VIDEO_EVENT_HANDLERS(event)                                                    \
    template void VideoPlayer::AddHandler<&VideoPlayer::event>(DelegateObject*);          \
    template void VideoPlayer::RemoveHandler<&VideoPlayer::event>(DelegateObject*);
// The template bodies are visible in this file alone, so a use elsewhere links only against the
// instantiations listed here. A new event needs a line here as well as its field and its
// RegisterEvent call.
VR_VIDEO_EVENT_HANDLERS(prepareCompleted)
VR_VIDEO_EVENT_HANDLERS(loopPointReached)
VR_VIDEO_EVENT_HANDLERS(started)
VR_VIDEO_EVENT_HANDLERS(frameDropped)
VR_VIDEO_EVENT_HANDLERS(seekCompleted)
VR_VIDEO_EVENT_HANDLERS(errorReceived)
VR_VIDEO_EVENT_HANDLERS(frameReady)
#undef VR_VIDEO_EVENT_HANDLERS

Texture* VideoPlayer::get_texture() { return static_cast<Texture*>(EngineCall::Video_VideoPlayer_get_texture(this)); }
void VideoPlayer::Prepare() { EngineCall::Video_VideoPlayer_INTERNAL_CALL_Prepare(this); }
bool VideoPlayer::get_isPrepared() { return EngineCall::Video_VideoPlayer_get_isPrepared(this); }
void VideoPlayer::Play() { EngineCall::Video_VideoPlayer_INTERNAL_CALL_Play(this); }
bool VideoPlayer::get_isPlaying() { return EngineCall::Video_VideoPlayer_get_isPlaying(this); }

// The native player finds the raisers by name, so the strings registered for them in
// DefineVideoAndWaits must stay even if a C++ name changes.
void VideoPlayer::InvokePrepareCompletedCallback_Internal(VideoPlayer* source) { Raise(source, &VideoPlayer::prepareCompleted); }
void VideoPlayer::InvokeLoopPointReachedCallback_Internal(VideoPlayer* source) { Raise(source, &VideoPlayer::loopPointReached); }
void VideoPlayer::InvokeStartedCallback_Internal(VideoPlayer* source) { Raise(source, &VideoPlayer::started); }
void VideoPlayer::InvokeFrameDroppedCallback_Internal(VideoPlayer* source) { Raise(source, &VideoPlayer::frameDropped); }
void VideoPlayer::InvokeSeekCompletedCallback_Internal(VideoPlayer* source) { Raise(source, &VideoPlayer::seekCompleted); }

void VideoPlayer::InvokeErrorReceivedCallback_Internal(VideoPlayer* source, ScriptRuntime::String* message)
{
    Raise(source, &VideoPlayer::errorReceived, message);
}

void VideoPlayer::InvokeFrameReadyCallback_Internal(VideoPlayer* source, int64_t frameIndex) { Raise(source, &VideoPlayer::frameReady, frameIndex); }

// True means one more round of waiting. Calling through the slot lets the override of the object's
// own class answer, since the base class has none.
bool CustomYieldInstruction::MoveNext() { return CallSlot<bool>(s_KeepWaiting, this); }

// Made at second 12.5 with a time of 3, the wait ends at 15.5. A zero or negative time is already
// over at the first check. The sum is kept as a float, so its steps grow with running time: from
// 131072 seconds on they are 1/64 second or more.
void WaitForSecondsRealtime::Construct(float time) { waitUntil = EngineCall::Time_get_realtimeSinceStartup() + time; }

WaitForSecondsRealtime* NewWaitForSecondsRealtime(float seconds)
{
    ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "WaitForSecondsRealtime");
    auto* wait = static_cast<WaitForSecondsRealtime*>(ScriptRuntime::NewObject(k));
    // NewObject is given only the class, so the length has to be set by this call before the wait
    // is handed out.
    wait->Construct(seconds);
    return wait;
}

// The comparison is strict, so a wait until 15.5 is over at exactly 15.5.
bool WaitForSecondsRealtime::get_keepWaiting() { return EngineCall::Time_get_realtimeSinceStartup() < waitUntil; }

// Nothing is remembered between polls: the wait ends at the first poll that finds the predicate
// false, and a false spell between two polls goes unnoticed.
bool WaitWhile::get_keepWaiting() { return ScriptRuntime::CallDelegate<bool>(m_Predicate); }

void DefineVideoAndWaits(ScriptRuntime::ModuleBuilder& m)
{
    using V = VideoPlayer;
    auto player = m.DefineClass<V>("VororEngine.Video", "VideoPlayer").Parent<Behaviour>().Flags(ScriptRuntime::kTypeSealed);
    ScriptRuntime::Class* playerClass = player.Get();
    // The handler types are nested in the player and defined ahead of the events, which name them
    // in the Outer/Nested form.
    const char* const handlers[] = {"EventHandler", "ErrorEventHandler", "FrameReadyEventHandler"};
    for (const char* name : handlers)
        m.DefineClass<DelegateObject>("", name).NestedIn(playerClass).Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
    // The handler type of the five events that pass nothing but the source.
    constexpr const char* kPlain = "VororEngine.Video.VideoPlayer/EventHandler";
    RegisterEvent<&V::prepareCompleted>(player, "prepareCompleted", kPlain);
    RegisterEvent<&V::loopPointReached>(player, "loopPointReached", kPlain);
    RegisterEvent<&V::started>(player, "started", kPlain);
    RegisterEvent<&V::frameDropped>(player, "frameDropped", kPlain);
    RegisterEvent<&V::seekCompleted>(player, "seekCompleted", kPlain);
    RegisterEvent<&V::errorReceived>(player, "errorReceived", "VororEngine.Video.VideoPlayer/ErrorEventHandler");
    RegisterEvent<&V::frameReady>(player, "frameReady", "VororEngine.Video.VideoPlayer/FrameReadyEventHandler");
    player.Method<&V::get_texture>("get_texture")
        .Method<&V::Prepare>("Prepare")
        .Method<&V::get_isPrepared>("get_isPrepared")
        .Method<&V::Play>("Play")
        .Method<&V::get_isPlaying>("get_isPlaying")
        .Method<&V::InvokePrepareCompletedCallback_Internal>("InvokePrepareCompletedCallback_Internal", {"source"})
        .Method<&V::InvokeLoopPointReachedCallback_Internal>("InvokeLoopPointReachedCallback_Internal", {"source"})
        .Method<&V::InvokeStartedCallback_Internal>("InvokeStartedCallback_Internal", {"source"})
        .Method<&V::InvokeFrameDroppedCallback_Internal>("InvokeFrameDroppedCallback_Internal", {"source"})
        .Method<&V::InvokeSeekCompletedCallback_Internal>("InvokeSeekCompletedCallback_Internal", {"source"})
        .Method<&V::InvokeErrorReceivedCallback_Internal>("InvokeErrorReceivedCallback_Internal", {"source", "errorStr"})
        .Method<&V::InvokeFrameReadyCallback_Internal>("InvokeFrameReadyCallback_Internal", {"source", "frameIdx"});

    using C = CustomYieldInstruction;
    // get_keepWaiting is declared here without a body. The waits below supply one and mark it
    // Override, which is how the call in MoveNext reaches them.
    m.DefineClass<C>("VororEngine", "CustomYieldInstruction")
        .Abstract()
        .Implements("System.Collections.IEnumerator")
        .AbstractMethod("get_keepWaiting", "System.Boolean")
        .Method<&C::Construct>(".ctor")
        .Method<&C::MoveNext>("MoveNext")
        .Method<&C::get_Current>("get_Current")
        .Method<&C::Reset>("Reset");
    m.DefineClass<WaitForSecondsRealtime>("VororEngine", "WaitForSecondsRealtime")
        .Parent<C>()
        .Field("waitUntil", &WaitForSecondsRealtime::waitUntil, ScriptRuntime::kFieldPrivate)
        .Method<&WaitForSecondsRealtime::Construct>(".ctor", {"time"})
        .Method<&WaitForSecondsRealtime::get_keepWaiting>("get_keepWaiting")
        .Override();
    // A DelegateObject pointer does not say which delegate type it holds, so the field and the
    // constructor parameter both spell out Func of Boolean.
    m.DefineClass<WaitWhile>("VororEngine", "WaitWhile")
        .Parent<C>()
        .Field("m_Predicate", &WaitWhile::m_Predicate, "System.Func`1[System.Boolean]", ScriptRuntime::kFieldPrivate)
        .Method<&WaitWhile::Construct>(".ctor", {"predicate"})
        .ParamType(0, "System.Func`1[System.Boolean]")
        .Method<&WaitWhile::get_keepWaiting>("get_keepWaiting")
        .Override();
}
} // namespace VororEngine
