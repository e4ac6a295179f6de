// ProtoSocketClient: the online client's TCP connection to the game server.
// Connect resolves and connects over IPv4, then retries once over IPv6; each
// connection has one reader thread that cuts the byte stream into packets in
// its 1 MiB receive buffer, inflates compressed payloads, and only then
// attaches to the script runtime to build NetPacket records, which it hands to
// two queues: category 0 (game frames) for the emulator's runner thread, the
// others for the main thread. Sends write one whole packet under one lock.
//
// Connection events reach the main thread through one slot (PendingEvent):
// 1 connecting, 2 connected, 3 connect failed, 4 connection lost. Completions
// of an attempt that is no longer current (after Close or a newer Connect)
// change nothing; a late successful connect of one is closed at once.
//
// The owner closes the client before the script runtime shuts down (the
// online client does on teardown); a client that becomes unreachable is
// closed silently by its finalizer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/app/online/wire/PacketIntake.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
struct NetPacket;

// The reader thread's framing and inflation (shared with our game server).
using OnlineWire::PacketIntake;
using OnlineWire::ReceivedPacket;

enum : int32_t
{
    kSocketClosed = 0,
    kSocketConnecting = 1,
    kSocketConnected = 2,
};

enum : int32_t
{
    kSocketEventNone = 0,
    kSocketEventConnecting = 1,
    kSocketEventConnected = 2,
    kSocketEventConnectFailed = 3,
    kSocketEventLost = 4,
};

struct ProtoSocketClient : ScriptRuntime::Object
{
    int64_t client;      // the current attempt or connection (its link id), 0 when closed
    int64_t stream;      // the same link once connected, else 0
    int32_t State;       // 0 closed, 1 connecting, 2 connected
    int32_t PendingEvent;
    int32_t ipv6;        // whether the current attempt is the IPv6 retry
    ScriptRuntime::String* host;
    int32_t port;
    int32_t replyLock;   // lock words, held only to append a record or swap a list
    ScriptRuntime::ListObject* replyQueue; // List<NetPacket>: categories 1 to 3
    int32_t frameLock;
    ScriptRuntime::ListObject* frameQueue; // List<NetPacket>: category 0

    void Construct();
    // Records host and port, empties both queues, sets State 1 and event 1, and
    // starts the IPv4 attempt. Returns at once.
    void Connect(ScriptRuntime::String* host, int32_t port);
    void Reconnect();
    // State 0; with a client socket: event 4 when asked, the socket closed and
    // dropped, both queues emptied.
    void Close(bool withEvent);
    // Encodes the packet (NetPacket.Encode) and writes it whole; raises when no
    // connection exists. A write that fails is a lost connection (event 4).
    void Send(int32_t category, int32_t type, ScriptRuntime::Object* message);
    void SendBare(int32_t category, int32_t type);
    // The queue's whole list, a new empty one left in its place.
    ScriptRuntime::ListObject* TakeReplyPackets();
    ScriptRuntime::ListObject* TakeFramePackets();
    int32_t get_State();
    int32_t get_PendingEvent();
    // Reads the pending event and clears it in one step.
    int32_t TakePendingEvent();
    void Finalize();

    // A record to its queue: category 0 to the frame queue, others to the replies.
    void Enqueue(NetPacket* packet);
    // Builds the records of a read completion and queues them in order.
    void Deliver(std::vector<ReceivedPacket>& packets);
};

void DefineProtoSocketClient(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
