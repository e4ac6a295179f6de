/*
 * Receives connection, disconnection and message notices and passes them to script subscribers
 * through events held by a single PlayerConnection object. The static callbacks fetch that object
 * through get_instance, which creates it on demand, so a notice may arrive before any script has
 * asked for it. A message's bytes are copied into a script array, its id is parsed into a Guid,
 * and the subscribers registered for that id are invoked with one shared argument object. The
 * Construct methods build the events and the subscriber list that this path relies on.
 */
#include "scripts/engine/EnginePlayerConnection.h"

#include <cstring>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::Class;

// Keeps all lookups in the namespace that DefinePlayerConnection registers into.
Class* ConnectionClass(const char* name) { return EngineApiClass(kPlayerConnectionNamespace, name); }

// Hidden, unsaved and not unloaded: the tool's connection outlives scenes.
constexpr int32_t kHiddenUnsavedHideFlags = 61;
constexpr const char* kNoSubscriberText = "No actions found for messageId: ";
} // namespace

namespace
{
// Allocates and then constructs explicitly. The cast is unchecked, so className has to name the
// class registered for E.
template <class E> E* NewEvent(const char* className)
{
    auto* e = static_cast<E*>(ScriptRuntime::NewObject(ConnectionClass(className)));
    e->Construct();
    return e;
}

// The event's one-slot argument array, then the event base.
void ConstructOneArgumentEvent(VororEventTyped* e)
{
    // One slot is enough because these events pass a single argument; the array is allocated once
    // here and kept by the event.
    e->m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    e->VororEventBase::Construct();
}
} // namespace

ConnectionChangeEvent* ConnectionChangeEvent::New() { return NewEvent<ConnectionChangeEvent>("ConnectionChangeEvent"); }
void ConnectionChangeEvent::Construct() { ConstructOneArgumentEvent(this); }
MessageEvent* MessageEvent::New() { return NewEvent<MessageEvent>("MessageEvent"); }
void MessageEvent::Construct() { ConstructOneArgumentEvent(this); }

// Gives the subscriber its event at once, as InvokeMessageIdSubscribers requires one. The id stays
// unset until set_MessageTypeId is called.
void MessageTypeSubscribers::Construct() { messageCallback = MessageEvent::New(); }

// The id is kept as text in a string field, and the getter parses it back into a Guid.
void MessageTypeSubscribers::set_MessageTypeId(ScriptRuntime::Guid value)
{
    m_messageTypeId = ScriptRuntime::NewString(ScriptRuntime::GuidToString(value).c_str());
}

void PlayerEditorConnectionEvents::Construct()
{
    // Starts as an empty list, not null, so a message without subscribers ends in the logged error
    // and not in the RequireObject check.
    messageTypeSubscribers = ScriptRuntime::NewList(ConnectionClass("MessageTypeSubscribers"));
    connectionEvent = ConnectionChangeEvent::New();
    disconnectionEvent = ConnectionChangeEvent::New();
}

// Works in two passes: the first finds out whether anyone listens for the id, the second invokes
// every match in list order. Several subscribers may share one id.
void PlayerEditorConnectionEvents::InvokeMessageIdSubscribers(ScriptRuntime::Guid messageId, ScriptRuntime::Array* data, int32_t playerId)
{
    RequireObject(messageTypeSubscribers);
    // The selection is a lazy filter: each walk parses every subscriber's id again.
    auto selected = [&](int32_t i) {
        // The list stores references, so the address of an element is the address of a pointer and
        // has to be dereferenced once.
        auto* s = *static_cast<MessageTypeSubscribers**>(ScriptRuntime::ListElementAddress(messageTypeSubscribers, i));
        RequireObject(s);
        return s->get_MessageTypeId() == messageId ? s : nullptr;
    };
    // This pass stops at the first match and calls no subscriber.
    bool any = false;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(messageTypeSubscribers) && !any; ++i)
        any = selected(i) != nullptr;
    // Nobody listening is reported as an error in the log, not thrown, and no argument object is
    // created.
    if (!any)
    {
        const std::string text = kNoSubscriberText + ScriptRuntime::GuidToString(messageId);
        DebugApi::LogError(ScriptRuntime::NewString(text.c_str()));
        return;
    }
    // One object serves all matching subscribers, so a change one of them makes to it or to the
    // data array is seen by those invoked later.
    auto* args = static_cast<MessageEventArgs*>(ScriptRuntime::NewObject(ConnectionClass("MessageEventArgs")));
    args->playerId = playerId;
    args->data = data;
    // The count is read again on each turn because a callback may add or remove subscribers while
    // the walk is under way.
    for (int32_t i = 0; i < ScriptRuntime::ListCount(messageTypeSubscribers); ++i)
        if (MessageTypeSubscribers* s = selected(i))
        {
            RequireObject(s->messageCallback);
            s->messageCallback->Invoke(static_cast<ScriptRuntime::Object*>(args));
        }
}

PlayerConnection* PlayerConnection::s_Instance = nullptr;

// The events object is built in full before the engine is asked to create its side of this object.
void PlayerConnection::Construct()
{
    m_PlayerEditorConnectionEvents = static_cast<PlayerEditorConnectionEvents*>(ScriptRuntime::NewObject(ConnectionClass("PlayerEditorConnectionEvents")));
    m_PlayerEditorConnectionEvents->Construct();
    EngineCall::ScriptableObject_Internal_CreateScriptableObject(this);
}

PlayerConnection* PlayerConnection::get_instance()
{
    // Uses the engine's object comparison and not a plain pointer test, so the decision to create
    // a new instance is left to it.
    if (CompareBaseObjects(s_Instance, nullptr))
        return CreateInstance();
    return s_Instance;
}

// Replaces s_Instance without looking at the old one; subscribers held by a previous instance are
// not carried over. Callers wanting the existing object use get_instance.
PlayerConnection* PlayerConnection::CreateInstance()
{
    s_Instance = static_cast<PlayerConnection*>(ScriptableObjectApi::CreateInstanceGeneric(ConnectionClass("PlayerConnection")));
    EngineCall::Object_set_hideFlags(s_Instance, kHiddenUnsavedHideFlags);
    return s_Instance;
}

// If no instance exists yet, one is created here, and its new event has no listeners.
void PlayerConnection::ConnectedCallbackInternal(int32_t playerId)
{
    get_instance()->m_PlayerEditorConnectionEvents->connectionEvent->Invoke(playerId);
}

void PlayerConnection::DisconnectedCallback(int32_t playerId)
{
    get_instance()->m_PlayerEditorConnectionEvents->disconnectionEvent->Invoke(playerId);
}

// Entry point for a raw message. The payload is copied before anything is invoked, so subscribers
// work on their own script array and not on the caller's buffer.
void PlayerConnection::MessageCallbackInternal(void* data, uint64_t size, uint64_t playerId, ScriptRuntime::String* messageId)
{
    // Stays null for an empty message, so subscribers must expect null data and not a zero-length
    // array.
    ScriptRuntime::Array* bytes = nullptr;
    if (size != 0)
    {
        // Sizes of 2^63 and above would turn negative in the cast to intptr_t below, so they are
        // refused before the allocation.
        if (size >> 63)
            ScriptRuntime::ThrowSystemException("OverflowException", "Arithmetic operation resulted in an overflow.");
        bytes = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(size));
        std::memcpy(ScriptRuntime::ArrayData(bytes), data, size_t(size));
    }
    const ScriptRuntime::Guid id = ScriptRuntime::ParseGuid(messageId);
    // The player id arrives as 64 bits and only its low 32 are kept: 4294967297 would be delivered
    // as 1.
    get_instance()->m_PlayerEditorConnectionEvents->InvokeMessageIdSubscribers(id, bytes, int32_t(playerId));
}

void DefinePlayerConnection(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = kPlayerConnectionNamespace;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<MessageEventArgs>(ns, "MessageEventArgs")
        .Field("playerId", &MessageEventArgs::playerId)
        .Field("data", &MessageEventArgs::data, "System.Byte[]");
    // The generic parents of both event classes are given as text, with the argument type in
    // brackets; for MessageEvent that text must match the registered name of MessageEventArgs.
    m.DefineClass<ConnectionChangeEvent>(ns, "ConnectionChangeEvent")
        .Parent("VororEngine.Events.VororEvent`1[System.Int32]")
        .Attribute("System.SerializableAttribute")
        .Method<&ConnectionChangeEvent::Construct>(".ctor");
    m.DefineClass<MessageEvent>(ns, "MessageEvent")
        .Parent("VororEngine.Events.VororEvent`1[VororEngine.Networking.PlayerConnection.MessageEventArgs]")
        .Attribute("System.SerializableAttribute")
        .Method<&MessageEvent::Construct>(".ctor");
    m.DefineClass<MessageTypeSubscribers>(ns, "MessageTypeSubscribers")
        .Attribute("System.SerializableAttribute")
        .Field("m_messageTypeId", &MessageTypeSubscribers::m_messageTypeId, kFieldPrivate)
        .Field("subscriberCount", &MessageTypeSubscribers::subscriberCount)
        .Field("messageCallback", &MessageTypeSubscribers::messageCallback)
        .Method<&MessageTypeSubscribers::Construct>(".ctor")
        .Method<&MessageTypeSubscribers::get_MessageTypeId>("get_MessageTypeId")
        .Method<&MessageTypeSubscribers::set_MessageTypeId>("set_MessageTypeId", {"value"});
    // ParamType counts from zero, so 1 is data, whose C++ type Array does not tell the element
    // type.
    m.DefineClass<PlayerEditorConnectionEvents>(ns, "PlayerEditorConnectionEvents")
        .Attribute("System.SerializableAttribute")
        .Field("messageTypeSubscribers", &PlayerEditorConnectionEvents::messageTypeSubscribers,
               "System.Collections.Generic.List`1[VororEngine.Networking.PlayerConnection.MessageTypeSubscribers]")
        .Field("connectionEvent", &PlayerEditorConnectionEvents::connectionEvent)
        .Field("disconnectionEvent", &PlayerEditorConnectionEvents::disconnectionEvent)
        .Method<&PlayerEditorConnectionEvents::Construct>(".ctor")
        .Method<&PlayerEditorConnectionEvents::InvokeMessageIdSubscribers>("InvokeMessageIdSubscribers", {"messageId", "data", "playerId"})
        .ParamType(1, "System.Byte[]");
    // The static field is registered by address, so scripts and this code share one s_Instance.
    // The third message parameter is published as guid, though the method uses it as the player
    // id.
    m.DefineClass<PlayerConnection>(ns, "PlayerConnection")
        .Parent<ScriptableObject>()
        .Field("m_PlayerEditorConnectionEvents", &PlayerConnection::m_PlayerEditorConnectionEvents, kFieldPrivate)
        .StaticField("s_Instance", &PlayerConnection::s_Instance, kFieldPrivate)
        .Method<&PlayerConnection::Construct>(".ctor")
        .Method<&PlayerConnection::get_instance>("get_instance")
        .Method<&PlayerConnection::CreateInstance>("CreateInstance")
        .Method<&PlayerConnection::ConnectedCallbackInternal>("ConnectedCallbackInternal", {"playerId"})
        .Method<&PlayerConnection::DisconnectedCallback>("DisconnectedCallback", {"playerId"})
        .Method<&PlayerConnection::MessageCallbackInternal>("MessageCallbackInternal", {"data", "size", "guid", "messageId"});
}
} // namespace VororEngine
