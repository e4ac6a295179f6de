// The online client's two packet handlers (interface NetPacketHandler:
// HandlePacket(type, payload)). ReplyDispatcher takes category 1 on the main
// thread: it decodes each reply with the client's serializer, updates the
// session and raises the reply's event. FrameDataHandler takes category 0 on
// the runner thread: input steps into the client's buffer, game starts.
//
// Refused on arrival, with a debug-log line: a session reply that accepts with
// an input period below 1 (play could never advance) becomes a refusal
// (event 5 with the reason), and a game start below frame 0 is dropped.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
struct OnlineClient;

// The reason event 5 carries when a session reply names a period below 1.
inline constexpr const char* kBadInputPeriodReason = "The server gave an input period below 1.";

struct ReplyDispatcher : ScriptRuntime::Object
{
    OnlineClient* client;

    void Construct() {}
    // Raises InvalidOperationException for a reply 0-6 without payload or one
    // that does not decode, and for a reply 3 or 4 without a peer.
    void HandlePacket(int32_t type, ScriptRuntime::Array* payload);
};

struct FrameDataHandler : ScriptRuntime::Object
{
    OnlineClient* client;

    void Construct() {}
    void HandlePacket(int32_t type, ScriptRuntime::Array* payload);
    void OnFrameData(ScriptRuntime::Array* payload);
    void OnGameStart(int32_t startFrame, ScriptRuntime::Array* state);
};

void DefineOnlineHandlers(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
