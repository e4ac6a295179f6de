#include "scripts/app/online/ProtoSocketClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "scripts/app/AppModule.h"
#include "scripts/app/online/NetPacket.h"
#include "scripts/app/online/OnlineSockets.h"
#include "scripts/app/online/WordLock.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using ScriptRuntime::ListObject;

namespace
{
ScriptRuntime::Class* s_NetPacketClass = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {{kAppAssembly, kAppNamespace, "NetPacket", &s_NetPacketClass}};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};

// One connection attempt and, once it connects, the connection: shared by the
// script object (through its id in the registry) and the attempt's thread.
struct Link
{
    int64_t id = 0;
    ProtoSocketClient* owner = nullptr; // touched only through LiveOwnerLocked
    // The owner as the collector sees it, and the script world it lives in:
    // a client dropped without a close, or a world shut down under a live
    // connection, leaves the link with an owner it must not touch.
    uint32_t ownerHandle = 0;
    uint32_t generation = 0;
    std::string host;
    int32_t port = 0;
    bool current = true; // under s_Mutex: false once the owner closed or moved on
    int fd = -1;         // set once when connected, before the id is published as the stream
    std::mutex writeLock;

    ~Link()
    {
        if (fd >= 0) close(fd);
    }
};

// Guards every link's `current`, the registry, and the hand-over to script
// objects. A thread enters its ManagedScope before it takes this lock, never
// the other way round, so a collection never waits on a thread that waits here.
std::mutex s_Mutex;
std::unordered_map<int64_t, std::shared_ptr<Link>> s_Links;
int64_t s_NextId = 0;

std::atomic_ref<int32_t> Word(int32_t& w) { return std::atomic_ref<int32_t>(w); }
std::atomic_ref<int64_t> Word(int64_t& w) { return std::atomic_ref<int64_t>(w); }

void Log(const std::string& text)
{
    VelmoraDebug::Log(ScriptRuntime::NewString(("[Online] " + text).c_str()));
}

void EmptyQueues(ProtoSocketClient* c, bool keepReplies = false)
{
    if (!keepReplies)
    {
        WordLock lock(c->replyLock);
        ScriptRuntime::ListClear(c->replyQueue);
    }
    WordLock lock(c->frameLock);
    ScriptRuntime::ListClear(c->frameQueue);
}

bool SameWorld(const Link& link) { return ScriptRuntime::IsRunning() && ScriptRuntime::GetDomainGeneration() == link.generation; }

// The owner moves on: completions of this link change nothing from now on,
// and a connected socket is shut down (its thread then ends and closes it).
void AbandonLocked(Link& link)
{
    link.current = false;
    link.owner = nullptr;
    // A handle of a world that is gone went with it.
    if (link.ownerHandle && SameWorld(link)) ScriptRuntime::FreeGCHandle(link.ownerHandle);
    link.ownerHandle = 0;
    s_Links.erase(link.id);
    if (link.fd >= 0) shutdown(link.fd, SHUT_RDWR);
}

// The current link's owner, or null once the link is abandoned, the owner
// collected or its world shut down (such a link is abandoned here). Called
// inside a ManagedScope with s_Mutex held: no collection and no shutdown's
// reset of the heap runs meanwhile, and a reset before it left no handle.
ProtoSocketClient* LiveOwnerLocked(Link& link)
{
    if (!link.current) return nullptr;
    if (SameWorld(link) && ScriptRuntime::GetGCHandleTarget(link.ownerHandle) == link.owner) return link.owner;
    AbandonLocked(link);
    return nullptr;
}

std::shared_ptr<Link> FindLocked(int64_t id)
{
    if (!id) return nullptr;
    const auto it = s_Links.find(id);
    return it == s_Links.end() ? nullptr : it->second;
}

void CloseLocked(ProtoSocketClient* c, bool withEvent, bool keepReplies = false)
{
    Word(c->State).store(kSocketClosed);
    const int64_t id = Word(c->client).load();
    if (!id) return;
    if (std::shared_ptr<Link> link = FindLocked(id)) AbandonLocked(*link);
    Word(c->client).store(0);
    Word(c->stream).store(0);
    EmptyQueues(c, keepReplies);
    // Last, so that whoever sees the event sees the close complete.
    if (withEvent) Word(c->PendingEvent).store(kSocketEventLost);
}

// A completion's error on a live link: a debug-log line, then Close with event.
void LoseLocked(ProtoSocketClient* c, const std::string& why)
{
    Log("connection lost: " + why);
    // What the server said before it closed (why it let this player go) is still heard.
    CloseLocked(c, true, true);
}

void ReadLoop(const std::shared_ptr<Link>& link)
{
    PacketIntake intake;
    std::vector<ReceivedPacket> batch;
    for (;;)
    {
        std::string error;
        const size_t room = intake.FreeSize();
        if (!room) error = "receive buffer full";
        else
        {
            const ssize_t n = recv(link->fd, intake.FreeData(), room, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) error = "closed by the server";
            else if (n < 0) error = std::strerror(errno);
            else if (!intake.Receive(size_t(n), batch, error)) batch.clear();
            if (error.empty() && batch.empty()) continue;
        }
        ScriptRuntime::ManagedScope scope;
        std::lock_guard lock(s_Mutex);
        ProtoSocketClient* owner = LiveOwnerLocked(*link);
        if (!owner) return;
        if (!error.empty())
        {
            LoseLocked(owner, error);
            return;
        }
        owner->Deliver(batch);
        batch.clear();
    }
}

void RunLink(std::shared_ptr<Link> link)
{
    bool ipv6 = false;
    for (;;)
    {
        OnlineSockets::ConnectResult r = OnlineSockets::CurrentConnector()(link->host, link->port, ipv6);
        ScriptRuntime::ManagedScope scope;
        std::lock_guard lock(s_Mutex);
        ProtoSocketClient* c = LiveOwnerLocked(*link);
        if (!c)
        {
            // An abandoned attempt: a late connection is closed at once.
            if (r.fd >= 0) close(r.fd);
            return;
        }
        if (r.outcome == OnlineSockets::ConnectOutcome::kConnected)
        {
            link->fd = r.fd;
            Word(c->stream).store(link->id);
            Word(c->State).store(kSocketConnected);
            Word(c->PendingEvent).store(kSocketEventConnected);
            break;
        }
        if (r.outcome == OnlineSockets::ConnectOutcome::kNotConnected && !ipv6)
        {
            ipv6 = true;
            Word(c->ipv6).store(1);
            continue;
        }
        Log("connect failed: " + r.error);
        Word(c->State).store(kSocketClosed);
        Word(c->PendingEvent).store(kSocketEventConnectFailed);
        return;
    }
    ReadLoop(link);
}

// Makes a new attempt the current one and starts its thread (s_Mutex held).
void BeginConnectLocked(ProtoSocketClient* c)
{
    if (std::shared_ptr<Link> old = FindLocked(Word(c->client).load())) AbandonLocked(*old);
    auto link = std::make_shared<Link>();
    link->id = ++s_NextId;
    link->owner = c;
    link->ownerHandle = ScriptRuntime::NewGCHandle(c, ScriptRuntime::kHandleWeak);
    link->generation = ScriptRuntime::GetDomainGeneration();
    link->host = ScriptRuntime::StringToUtf8(c->host);
    link->port = c->port;
    s_Links.emplace(link->id, link);
    Word(c->client).store(link->id);
    Word(c->stream).store(0);
    Word(c->ipv6).store(0);
    try
    {
        std::thread(RunLink, link).detach();
    }
    catch (const std::system_error& e)
    {
        Log(std::string("connect failed: ") + e.what());
        Word(c->State).store(kSocketClosed);
        Word(c->PendingEvent).store(kSocketEventConnectFailed);
    }
}

// Writes one whole packet on the current connection.
void WritePacket(ProtoSocketClient* c, const uint8_t* data, size_t size)
{
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(s_Mutex);
        link = FindLocked(Word(c->stream).load());
    }
    if (!link) ScriptRuntime::ThrowSystemException("InvalidOperationException", "The online socket is not connected.");
    std::string error;
    {
        std::lock_guard lock(link->writeLock);
        while (size)
        {
            const ssize_t n = send(link->fd, data, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
            {
                error = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? "write timed out" : std::strerror(errno);
                break;
            }
            data += n;
            size -= size_t(n);
        }
    }
    if (error.empty()) return;
    ScriptRuntime::ManagedScope scope;
    std::lock_guard lock(s_Mutex);
    if (ProtoSocketClient* owner = LiveOwnerLocked(*link)) LoseLocked(owner, "write failed: " + error);
}
} // namespace

void ProtoSocketClient::Construct()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    replyQueue = ScriptRuntime::NewList(s_NetPacketClass);
    frameQueue = ScriptRuntime::NewList(s_NetPacketClass);
}

void ProtoSocketClient::Connect(ScriptRuntime::String* hostName, int32_t portNumber)
{
    if (!hostName) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("host"));
    if (portNumber < 0 || portNumber > 65535)
        ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "port");
    // Resolved here, so that the reader thread never takes the metadata lock.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ScriptRuntime::ManagedScope scope;
    std::lock_guard lock(s_Mutex);
    host = hostName;
    port = portNumber;
    EmptyQueues(this);
    Word(State).store(kSocketConnecting);
    Word(PendingEvent).store(kSocketEventConnecting);
    BeginConnectLocked(this);
}

void ProtoSocketClient::Reconnect() { Connect(host, port); }

void ProtoSocketClient::Close(bool withEvent)
{
    ScriptRuntime::ManagedScope scope;
    std::lock_guard lock(s_Mutex);
    CloseLocked(this, withEvent);
}

void ProtoSocketClient::Send(int32_t category, int32_t type, ScriptRuntime::Object* message)
{
    ScriptRuntime::Array* bytes = NetPacket::Encode(category, type, message);
    WritePacket(this, static_cast<const uint8_t*>(ScriptRuntime::ArrayData(bytes)), size_t(ScriptRuntime::GetArrayLength(bytes)));
}

void ProtoSocketClient::SendBare(int32_t category, int32_t type)
{
    if (!OnlineWire::IsValidKind(category, type))
        ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "no packet has this category and type");
    uint8_t bytes[2];
    WritePacket(this, bytes, OnlineWire::WriteBarePacket(bytes, category, type));
}

namespace
{
// Hands over the queue's whole list and leaves a new empty one (made before
// the lock, so the lock covers the swap alone).
ListObject* SwapQueue(int32_t& lockWord, ListObject*& queue)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ListObject* fresh = ScriptRuntime::NewList(s_NetPacketClass);
    WordLock lock(lockWord);
    ListObject* taken = queue;
    queue = fresh;
    return taken;
}
} // namespace

ListObject* ProtoSocketClient::TakeReplyPackets() { return SwapQueue(replyLock, replyQueue); }
ListObject* ProtoSocketClient::TakeFramePackets() { return SwapQueue(frameLock, frameQueue); }

int32_t ProtoSocketClient::get_State() { return Word(State).load(); }
int32_t ProtoSocketClient::get_PendingEvent() { return Word(PendingEvent).load(); }
int32_t ProtoSocketClient::TakePendingEvent() { return Word(PendingEvent).exchange(kSocketEventNone); }

void ProtoSocketClient::Finalize()
{
    std::lock_guard lock(s_Mutex);
    if (std::shared_ptr<Link> link = FindLocked(Word(client).load())) AbandonLocked(*link);
}

void ProtoSocketClient::Enqueue(NetPacket* packet)
{
    if (packet->category == 0)
    {
        WordLock lock(frameLock);
        ScriptRuntime::ListAdd(frameQueue, &packet);
    }
    else
    {
        WordLock lock(replyLock);
        ScriptRuntime::ListAdd(replyQueue, &packet);
    }
}

void ProtoSocketClient::Deliver(std::vector<ReceivedPacket>& packets)
{
    for (ReceivedPacket& p : packets)
        Enqueue(NetPacket::Make(p.typeByte, p.payload.data(), p.payload.size(), p.hasPayload));
}

void DefineProtoSocketClient(ScriptRuntime::ModuleBuilder& m)
{
    using C = ProtoSocketClient;
    using ScriptRuntime::kFieldPrivate;
    const char* packetList = "System.Collections.Generic.List`1[NetPacket]";
    m.DefineClass<C>(kAppNamespace, "ProtoSocketClient")
        .Field("client", &C::client, kFieldPrivate)
        .Field("stream", &C::stream, kFieldPrivate)
        .Field("State", &C::State)
        .Field("PendingEvent", &C::PendingEvent)
        .Field("ipv6", &C::ipv6, kFieldPrivate)
        .Field("host", &C::host, kFieldPrivate)
        .Field("port", &C::port, kFieldPrivate)
        .Field("replyLock", &C::replyLock, kFieldPrivate)
        .Field("replyQueue", &C::replyQueue, packetList, kFieldPrivate)
        .Field("frameLock", &C::frameLock, kFieldPrivate)
        .Field("frameQueue", &C::frameQueue, packetList, kFieldPrivate)
        .Method<&C::Construct>(".ctor")
        .Method<&C::Connect>("Connect", {"host", "port"})
        .Method<&C::Reconnect>("Reconnect")
        .Method<&C::Close>("Close", {"withEvent"})
        .Method<&C::Send>("Send", {"category", "type", "message"})
        .Method<&C::SendBare>("SendBare", {"category", "type"})
        .Method<&C::TakeReplyPackets>("TakeReplyPackets")
        .ReturnType(packetList)
        .Method<&C::TakeFramePackets>("TakeFramePackets")
        .ReturnType(packetList)
        .Method<&C::get_State>("get_State")
        .Method<&C::get_PendingEvent>("get_PendingEvent")
        .Method<&C::TakePendingEvent>("TakePendingEvent")
        .Method<&C::Finalize>("Finalize");
}
} // namespace Kavrim
