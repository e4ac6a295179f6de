/*
 * Turns packets from the game server into state on the OnlineClient and events for its listeners.
 * For a reply, HandlePacket decodes the payload, stores what it says on the client and posts the
 * event last, because on the main thread Post calls the handler at once and the handler may read
 * the client. Frame packets go to the client's frame exchange instead, as inputs or game starts.
 * Packet types without a case are logged and dropped.
 */
#include "scripts/app/online/OnlineHandlers.h"

#include <atomic>
#include <cstring>
#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/app/online/ProtoSerializer.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using ScriptRuntime::Array;
using ScriptRuntime::String;

namespace
{
ScriptRuntime::Class* s_Boolean = nullptr;
ScriptRuntime::Class* s_Int32 = nullptr;
// The class slots above stay null until InitializeMethodMetadata fills them through these
// pointers, so code that boxes a value makes that call first.
const ScriptRuntime::ClassReference kClasses[] = {
    {"mscorlib.dll", "System", "Boolean", &s_Boolean},
    {"mscorlib.dll", "System", "Int32", &s_Int32},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 2, nullptr, 0, 0};

void Log(const std::string& text) { VelmoraDebug::Log(ScriptRuntime::NewString(("[Online] " + text).c_str())); }

[[noreturn]] void ReplyError(const std::string& text) { ScriptRuntime::ThrowSystemException("InvalidOperationException", text.c_str()); }

// The message type's own key selects the class to build, and the unchecked cast relies on the
// serializer returning an object of that class. A null payload raises here; an empty array still
// goes to the serializer.
template <class M> M* Decode(OnlineClient* client, int32_t type, Array* payload)
{
    if (!payload) ReplyError("reply " + std::to_string(type) + " came without a payload");
    return static_cast<M*>(client->Serializer->DeserializeBytes(static_cast<const uint8_t*>(ScriptRuntime::ArrayData(payload)),
                                                                size_t(ScriptRuntime::GetArrayLength(payload)),
                                                                NetClassForKey(M::kKey)));
}

std::string Utf8(String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string("(none)"); }

// Exact text comparison; an absent id equals only an absent one.
bool SameId(String* a, String* b)
{
    if (!a || !b) return a == b;
    // The length check comes first so that memcmp can't read past the shorter string. Characters
    // take two bytes, so ids of 8 characters compare 16 bytes.
    return a->length == b->length && std::memcmp(ScriptRuntime::Chars(a), ScriptRuntime::Chars(b), size_t(a->length) * 2) == 0;
}

ScriptRuntime::Object* BoxBool(bool value)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    return ScriptRuntime::Box(s_Boolean, &value);
}

// Callers use this before they store the status, so a reply that names no player raises and leaves
// the client as it was.
NetPeer* RequirePeer(NetPeer* peer, int32_t type)
{
    if (!peer) ReplyError("reply " + std::to_string(type) + " names no player");
    return peer;
}
} // namespace

void ReplyDispatcher::HandlePacket(int32_t type, Array* payload)
{
    OnlineClient* c = client;
    switch (type)
    {
    case 0:
    {
        NetReply0* r = Decode<NetReply0>(c, type, payload);
        // Both refusals return before any session field is written, so the earlier session data
        // stays in place. A reply that accepts with period 0 ends here; one with period 1 goes on.
        if (r->field1 && r->field9 < 1)
        {
            Log("session refused: the server gave input period " + std::to_string(r->field9));
            c->Post(5, ScriptRuntime::NewString(kBadInputPeriodReason));
            return;
        }
        if (!r->field1)
        {
            Log("session refused: " + Utf8(r->field2));
            c->Post(5, r->field2);
            return;
        }
        // The reply is accepted from here on. The session is stored in full before event 4 goes
        // out, so its handler can already read the player, status and input period.
        c->SessionText = r->field4;
        // A lobby's session names its room's code: the room this player is in now.
        if (r->field4) RememberOnlineRoom(ScriptRuntime::StringToUtf8(r->field4));
        c->PlayerId = r->field3;
        c->SessionNumber = r->field5;
        Log("session accepted for player " + Utf8(r->field3));
        c->set_Status(r->field7);
        c->SessionToken = r->field8;
        c->SetInputPeriod(r->field9);
        c->Post(4, r);
        return;
    }
    case 1: c->Heartbeat->OnPong(Decode<NetReply1>(c, type, payload)->field2); return;
    case 2:
    {
        NetReply2* r = Decode<NetReply2>(c, type, payload);
        c->set_Status(r->field1);
        c->Post(6, r->field1);
        return;
    }
    case 3:
    {
        NetReply3* r = Decode<NetReply3>(c, type, payload);
        NetPeer* peer = RequirePeer(r->field2, type);
        c->set_Status(r->field3);
        c->Post(7, BoxBool(SameId(peer->field1, c->PlayerId)));
        return;
    }
    case 4:
    {
        NetReply4* r = Decode<NetReply4>(c, type, payload);
        // Here the peer is field1 and the status field2, each one lower than in reply 3.
        NetPeer* peer = RequirePeer(r->field1, type);
        c->set_Status(r->field2);
        c->Post(8, BoxBool(SameId(peer->field1, c->PlayerId)));
        return;
    }
    case 5:
    {
        NetReply5* r = Decode<NetReply5>(c, type, payload);
        c->set_Status(r->field2);
        // Set before the event, so the runner thread can pick up the request whether or not a
        // screen handles event 9.
        c->set_StateUploadRequested(1);
        c->Post(9, r->field1);
        return;
    }
    case 6:
    {
        NetReply6* r = Decode<NetReply6>(c, type, payload);
        c->set_Status(r->field2);
        c->Post(10, r->field1);
        return;
    }
    // The payload isn't read, so this type may come without one.
    case 8: c->SendPong(); return;
    default: Log("no handler for reply type " + std::to_string(type) + "; dropped");
    }
}

void FrameDataHandler::HandlePacket(int32_t type, Array* payload)
{
    switch (type)
    {
    case 0: OnFrameData(payload); return;
    case 2:
    {
        // A start without a payload counts as a start at frame 0 with no state.
        if (!payload) return OnGameStart(0, nullptr);
        NetData2* start = static_cast<NetData2*>(client->Serializer->DeserializeBytes(
            static_cast<const uint8_t*>(ScriptRuntime::ArrayData(payload)), size_t(ScriptRuntime::GetArrayLength(payload)),
            NetClassForKey(NetData2::kKey)));
        return OnGameStart(start->field1, start->field2);
    }
    default: Log("no handler for frame packet type " + std::to_string(type) + "; dropped");
    }
}

void FrameDataHandler::OnFrameData(Array* payload)
{
    // A packet without a payload still reaches PushFrameInput, as a null input.
    NetData* input = nullptr;
    if (payload)
        input = static_cast<NetData*>(client->Serializer->DeserializeBytes(static_cast<const uint8_t*>(ScriptRuntime::ArrayData(payload)),
                                                                           size_t(ScriptRuntime::GetArrayLength(payload)),
                                                                           NetClassForKey(NetData::kKey)));
    client->PushFrameInput(input);
}

void FrameDataHandler::OnGameStart(int32_t startFrame, Array* state)
{
    if (startFrame < 0)
    {
        Log("game start at frame " + std::to_string(startFrame) + " dropped");
        return;
    }
    // The client is set up first, so the start is in place when event 11 is handled. Posted from
    // the runner thread, the event loses its boxed frame and arrives as an id alone.
    client->OnGameStart(startFrame, state);
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    client->Post(11, ScriptRuntime::Box(s_Int32, &startFrame));
}

void DefineOnlineHandlers(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    // The interface is defined ahead of the two classes that implement it. An Array* doesn't tell
    // its element type, so ParamType names it; its index counts from 0, which makes 1 the payload
    // of HandlePacket.
    m.DefineInterface(kAppNamespace, "NetPacketHandler").AbstractMethod("HandlePacket", "System.Void", {"System.Int32", "System.Byte[]"});
    m.DefineClass<ReplyDispatcher>(kAppNamespace, "ReplyDispatcher")
        .Implements("NetPacketHandler")
        .Field("client", &ReplyDispatcher::client, kFieldPrivate)
        .Method<&ReplyDispatcher::Construct>(".ctor")
        .Method<&ReplyDispatcher::HandlePacket>("HandlePacket", {"type", "payload"})
        .ParamType(1, "System.Byte[]");
    m.DefineClass<FrameDataHandler>(kAppNamespace, "FrameDataHandler")
        .Implements("NetPacketHandler")
        .Field("client", &FrameDataHandler::client, kFieldPrivate)
        .Method<&FrameDataHandler::Construct>(".ctor")
        .Method<&FrameDataHandler::HandlePacket>("HandlePacket", {"type", "payload"})
        .ParamType(1, "System.Byte[]")
        .Method<&FrameDataHandler::OnFrameData>("OnFrameData", {"payload"})
        .ParamType(0, "System.Byte[]")
        .Method<&FrameDataHandler::OnGameStart>("OnGameStart", {"startFrame", "state"})
        .ParamType(1, "System.Byte[]");
}
} // namespace Kavrim
