// The player's side of a development tool's connection (namespace
// "VororEngine.Networking.PlayerConnection"): connection changes and
// tool-to-player messages reach script subscribers through PlayerConnection,
// whose three static entry points the engine calls by name.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineEvents.h"

namespace VororEngine
{
inline constexpr const char* kPlayerConnectionNamespace = "VororEngine.Networking.PlayerConnection";

struct MessageEventArgs : ScriptRuntime::Object
{
    int32_t playerId;
    ScriptRuntime::Array* data; // Byte[], null for an empty message
};

// VororEvent<int> over a player id.
struct ConnectionChangeEvent : VororEventTyped
{
    static ConnectionChangeEvent* New();
    void Construct();
};

// VororEvent<MessageEventArgs>.
struct MessageEvent : VororEventTyped
{
    static MessageEvent* New();
    void Construct();
};

struct MessageTypeSubscribers : ScriptRuntime::Object
{
    ScriptRuntime::String* m_messageTypeId;
    int32_t subscriberCount;
    MessageEvent* messageCallback;

    void Construct();
    // The id text parsed again on every read (FormatException for a bad text).
    ScriptRuntime::Guid get_MessageTypeId() const { return ScriptRuntime::ParseGuid(m_messageTypeId); }
    void set_MessageTypeId(ScriptRuntime::Guid value);
};

struct PlayerEditorConnectionEvents : ScriptRuntime::Object
{
    ScriptRuntime::ListObject* messageTypeSubscribers; // List<MessageTypeSubscribers>
    ConnectionChangeEvent* connectionEvent;
    ConnectionChangeEvent* disconnectionEvent;

    void Construct();
    // One MessageEventArgs for every subscriber of the id, in list order; an id
    // nobody subscribed to is logged as an error.
    void InvokeMessageIdSubscribers(ScriptRuntime::Guid messageId, ScriptRuntime::Array* data, int32_t playerId);
};

struct PlayerConnection : ScriptableObject
{
    PlayerEditorConnectionEvents* m_PlayerEditorConnectionEvents;

    static PlayerConnection* s_Instance;

    void Construct();
    // The single hidden instance, made again when it was destroyed.
    static PlayerConnection* get_instance();
    static PlayerConnection* CreateInstance();
    static void ConnectedCallbackInternal(int32_t playerId);
    static void DisconnectedCallback(int32_t playerId);
    // A size with its top bit set raises OverflowException before anything is
    // copied; a message id that is no GUID raises FormatException.
    static void MessageCallbackInternal(void* data, uint64_t size, uint64_t playerId, ScriptRuntime::String* messageId);
};
} // namespace VororEngine
