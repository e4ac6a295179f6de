/*
 * Runs one ENet host per Peer and puts a handshake on top: the connecting side sends its guid and
 * password, the other side answers with a welcome or a refusal, and only a welcomed link carries
 * user data. Receive drives it all. When no packet is waiting it pumps ENet, whose events change
 * the links and queue packets; these then pass the plug-ins before the caller gets them. Startup
 * must succeed before Connect or Send can, and a packet handed out goes back through
 * DeallocatePacket.
 */
#include "shims/NetKit/NetKit.h"
#include "shims/NetKit/NetTransport.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace NetKit
{
const SystemAddress kUnassignedSystemAddress;

namespace
{
// ENet channels: the two reliabilities the users choose, and the kit's own handshake.
constexpr uint8_t kReliableChannel = 0;
// A channel of its own, because ENet holds an unreliable packet back until the reliable ones sent
// before it on the same channel have arrived.
constexpr uint8_t kSequencedChannel = 1;
constexpr uint8_t kControlChannel = 2;
constexpr size_t kChannelCount = 3;

// Handshake messages on the control channel.
constexpr uint8_t kHello = 1;   // guid, password length, password
constexpr uint8_t kWelcome = 2; // guid
constexpr uint8_t kRefuse = 3;  // reason: a message id

// A disconnect the other side asked for carries this; a timeout carries 0.
constexpr uint32_t kOrderlyClose = 1;

// ENet is set up once per process, however many peers are made, and torn down at exit only if the
// set-up worked.
void InitializeENet()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() == 0)
            std::atexit(enet_deinitialize);
    });
}

// Both sides keep the host in network byte order and the port in host order, so nothing is
// swapped.
SystemAddress FromENet(const ENetAddress& address)
{
    SystemAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    return result;
}

// Highest byte first, as Get64 expects: 0x0102 becomes six zero bytes, then 1, then 2.
void Put64(std::vector<uint8_t>& out, uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// The caller must have checked that eight bytes are there.
uint64_t Get64(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | in[i];
    return value;
}
} // namespace

uint64_t GetTimeMS64()
{
    static const auto start = std::chrono::steady_clock::now();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Keeps the low 32 bits, so the value wraps to 0 after about 49.7 days; compare two times by
// unsigned subtraction.
uint32_t GetTimeMS()
{
    return uint32_t(GetTimeMS64());
}

// Asks for IPv4 only and takes the first answer. The call blocks while the resolver works.
std::string LookupHostName(const char* name)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (name == nullptr || getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return std::string();
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

std::string SystemAddress::ToString(bool withPort) const
{
    in_addr in;
    in.s_addr = binaryAddress;
    // INET_ADDRSTRLEN already counts the terminating zero, and the longest suffix, ":65535", takes
    // six of the eight extra bytes.
    char text[INET_ADDRSTRLEN + 8] = "";
    inet_ntop(AF_INET, &in, text, INET_ADDRSTRLEN);
    if (withPort)
    {
        const size_t used = std::strlen(text);
        snprintf(text + used, sizeof text - used, ":%u", unsigned(port));
    }
    return text;
}

bool SystemAddress::FromText(const char* text, uint16_t newPort)
{
    in_addr in;
    if (text == nullptr || inet_pton(AF_INET, text, &in) != 1)
        return false;
    binaryAddress = in.s_addr;
    port = newPort;
    return true;
}

std::string Guid::ToString() const
{
    return std::to_string(g);
}

// Owns the ENet host, the links and the packets still queued. Plug-ins are only pointed to. A null
// host means the peer is not started.
struct Peer::State
{
    // One ENet connection and where our handshake stands on it.
    struct Link
    {
        ENetPeer* peer = nullptr;
        // True when Connect made the link: this side then sends the hello and waits for a welcome
        // or refusal. False means it waits for a hello.
        bool outgoing = false;
        // Set once the handshake has succeeded; until then user data is neither sent nor accepted
        // on the link.
        bool ready = false;
        // Set on either side when the handshake is turned down, so that the disconnect that
        // follows is not also reported as a failed attempt.
        bool refused = false;
        Guid guid;
        // Sent in our hello; stays empty on incoming links.
        std::string password;
    };

    ENetHost* host = nullptr;
    uint16_t maxConnections = 0;
    Guid guid;
    std::string incomingPassword;
    bool occasionalPing = false;
    std::vector<std::unique_ptr<Link>> links;
    std::deque<Packet*> arrived;
    std::map<std::string, RemoteCallFunction> calls;
    std::vector<PluginInterface2*> plugins;
    Peer* self = nullptr;

    Link* Find(ENetPeer* peer)
    {
        for (auto& link : links)
            if (link->peer == peer)
                return link.get();
        return nullptr;
    }
    Link* Find(const SystemAddress& address) const
    {
        for (auto& link : links)
            if (FromENet(link->peer->address) == address)
                return link.get();
        return nullptr;
    }
    // Destroys the link, so a pointer to it must not be used afterwards.
    void Forget(Link* link)
    {
        for (size_t i = 0; i < links.size(); ++i)
            if (links[i].get() == link)
            {
                links.erase(links.begin() + std::ptrdiff_t(i));
                return;
            }
    }
    // Leaves out our own outgoing links and unfinished handshakes, so neither uses up a place
    // under maxConnections.
    uint16_t ReadyIncoming() const
    {
        uint16_t count = 0;
        for (auto& link : links)
            count = uint16_t(count + (link->ready && !link->outgoing ? 1 : 0));
        return count;
    }

    // Copies the bytes, since the source may be a local variable or an ENet packet about to be
    // destroyed. Sizes are whole bytes: a 9-bit stream arrives with a bitSize of 16.
    void Queue(const SystemAddress& from, const Guid& sender, const uint8_t* data, size_t size)
    {
        auto* packet = new Packet;
        packet->systemAddress = from;
        packet->guid = sender;
        packet->length = uint32_t(size);
        packet->bitSize = uint32_t(size * 8);
        packet->data = new uint8_t[size != 0 ? size : 1];
        if (size != 0)
            std::memcpy(packet->data, data, size);
        arrived.push_back(packet);
    }
    void QueueId(Link& link, uint8_t id) { Queue(FromENet(link.peer->address), link.guid, &id, 1); }

    void Control(ENetPeer* peer, const std::vector<uint8_t>& bytes)
    {
        enet_peer_send(peer, kControlChannel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    }
    // Disconnecting "later" lets the queued refusal go out first; a plain enet_peer_disconnect
    // would discard it and the other side would never learn the reason.
    void Refuse(Link& link, uint8_t reason)
    {
        Control(link.peer, {kRefuse, reason});
        link.refused = true;
        enet_peer_disconnect_later(link.peer, kOrderlyClose);
    }

    // Each message is accepted only in its direction and only before the link is ready, so a stray
    // or repeated one is ignored. The size checks come before the reads: a hello has 1 id byte, 8
    // guid bytes and 1 length byte, so a 5-byte password needs at least 15 bytes.
    void OnControl(Link& link, const uint8_t* data, size_t size)
    {
        if (size == 0)
            return;
        if (data[0] == kHello && !link.outgoing && !link.ready && size >= 10 && size_t(data[9]) + 10 <= size)
        {
            link.guid.g = Get64(data + 1);
            const std::string password(reinterpret_cast<const char*>(data + 10), data[9]);
            // The host has one slot more than maxConnections, so the limit on incoming systems
            // must be kept here. It is tested before the password: a full peer answers "no free
            // connections" even to a wrong one.
            if (ReadyIncoming() >= maxConnections)
                Refuse(link, kIdNoFreeIncomingConnections);
            else if (password != incomingPassword)
                Refuse(link, kIdInvalidPassword);
            else
            {
                std::vector<uint8_t> welcome{kWelcome};
                Put64(welcome, guid.g);
                Control(link.peer, welcome);
                link.ready = true;
                QueueId(link, kIdNewIncomingConnection);
            }
        }
        else if (data[0] == kWelcome && link.outgoing && !link.ready && size >= 9)
        {
            link.guid.g = Get64(data + 1);
            link.ready = true;
            QueueId(link, kIdConnectionRequestAccepted);
        }
        else if (data[0] == kRefuse && link.outgoing && !link.ready && size >= 2)
        {
            link.refused = true;
            // A reason other than the wrong password is reported as no free connections, so the
            // other side cannot make us queue an arbitrary message id.
            QueueId(link, data[1] == kIdInvalidPassword ? kIdInvalidPassword : kIdNoFreeIncomingConnections);
            enet_peer_disconnect(link.peer, kOrderlyClose);
        }
    }

    void OnEvent(const ENetEvent& event)
    {
        Link* link = Find(event.peer);
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            // An unknown ENet peer means the other side started the connection. Its link is only
            // recorded here; nothing is reported until a valid hello arrives.
            if (link == nullptr)
            {
                auto incoming = std::make_unique<Link>();
                incoming->peer = event.peer;
                links.push_back(std::move(incoming));
            }
            else if (link->outgoing)
            {
                std::vector<uint8_t> hello{kHello};
                Put64(hello, guid.g);
                // The length travels in one byte, so at most 255 bytes of the password are sent.
                const size_t length = link->password.size() < 255 ? link->password.size() : 255;
                hello.push_back(uint8_t(length));
                hello.insert(hello.end(), link->password.begin(), link->password.begin() + std::ptrdiff_t(length));
                Control(event.peer, hello);
            }
            if (occasionalPing)
                enet_peer_ping_interval(event.peer, 5000);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (link != nullptr)
            {
                // Control messages never reach the user. Other data is dropped when it is empty or
                // comes before the handshake is done.
                if (event.channelID == kControlChannel)
                    OnControl(*link, event.packet->data, event.packet->dataLength);
                else if (link->ready && event.packet->dataLength != 0)
                    Queue(FromENet(event.peer->address), link->guid, event.packet->data, event.packet->dataLength);
            }
            // ENet gives a received packet to us, so it is destroyed in every case, even without a
            // link.
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (link != nullptr)
            {
                // A ready link ends as an orderly close or a loss, told apart by the value sent
                // with the disconnect. An unfinished outgoing one ends as a failed attempt unless
                // its refusal was already queued. An unfinished incoming one ends silently, as its
                // arrival was never reported.
                if (link->ready)
                    QueueId(*link, event.data == kOrderlyClose ? kIdDisconnectionNotification : kIdConnectionLost);
                else if (link->outgoing && !link->refused)
                    QueueId(*link, kIdConnectionAttemptFailed);
                Forget(link);
            }
            break;
        default:
            break;
        }
    }

    void Pump()
    {
        if (host == nullptr)
            return;
        ENetEvent event;
        // A timeout of 0 never waits, and the cap of 1024 events keeps steady traffic from holding
        // the caller here.
        for (int i = 0; i < 1024 && enet_host_service(host, &event, 0) > 0; ++i)
            OnEvent(event);
        // Sends what the event handlers have just queued, such as a hello or a welcome.
        enet_host_flush(host);
    }

    void DropArrived()
    {
        for (Packet* packet : arrived)
        {
            delete[] packet->data;
            delete packet;
        }
        arrived.clear();
    }
};

Peer::Peer() : m_State(std::make_unique<State>())
{
    InitializeENet();
    // The identifier other systems know us by, from the transport's random
    // source: seeded from the system's entropy, so not guessable, and
    // repeatable in tests through NetTransport::SeedRandom.
    const uint64_t high = NetTransport::NextRandom();
    // The upper half is drawn in its own statement because the operands of | have no fixed order
    // of evaluation; a seeded run thus repeats the same guid.
    m_State->guid.g = high << 32 | NetTransport::NextRandom();
    m_State->self = this;
}

// Defined here, where State is complete, as its unique_ptr needs. Attached plug-ins get no
// OnDetach, so one that keeps the Peer pointer has to be detached first.
Peer::~Peer()
{
    Shutdown(0);
    m_State->DropArrived();
}

Peer* Peer::Create()
{
    return new Peer;
}

void Peer::Destroy(Peer* peer)
{
    delete peer;
}

// Registering a name again replaces its function. The name must not be null.
void Peer::RegisterRemoteCall(const char* name, RemoteCallFunction function)
{
    m_State->calls[name] = function;
}

// Read when a connection is made, so it does not change the links that already exist.
void Peer::SetOccasionalPing(bool enabled)
{
    m_State->occasionalPing = enabled;
}

// On a running peer this answers true and changes nothing, even for another port or limit; call
// Shutdown first to change them.
bool Peer::Startup(uint16_t maxConnections, int, uint16_t port, int)
{
    if (m_State->host != nullptr)
        return true;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = port;
    // One more slot than incoming systems, for our own outgoing connection.
    m_State->host = enet_host_create(&address, size_t(maxConnections) + 1, kChannelCount, 0, 0);
    m_State->maxConnections = maxConnections;
    return m_State->host != nullptr;
}

// True means only that an attempt is under way or a link to that address exists; the outcome comes
// through Receive. Resolving a host name can block.
bool Peer::Connect(const char* host, uint16_t port, const char* password, int passwordLength, unsigned, unsigned attempts,
    unsigned attemptIntervalMs, uint32_t)
{
    if (m_State->host == nullptr || host == nullptr)
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, host) != 0)
        return false;
    address.port = port;
    // Matches unfinished attempts too, so a second Connect to the same address never makes a
    // second link.
    if (State::Link* known = m_State->Find(FromENet(address)))
    {
        m_State->QueueId(*known, kIdAlreadyConnected);
        return true;
    }
    ENetPeer* peer = enet_host_connect(m_State->host, &address, kChannelCount, 0);
    if (peer == nullptr)
        return false;
    // The defaults give 12 * 500 = 6000 ms. As minimum and maximum are equal, ENet gives up after
    // that time without an acknowledgement, and the limit stays on the link once it is connected.
    const uint32_t wait = attempts * attemptIntervalMs;
    enet_peer_timeout(peer, 0, wait, wait);
    auto link = std::make_unique<State::Link>();
    link->peer = peer;
    link->outgoing = true;
    if (password != nullptr && passwordLength > 0)
        link->password.assign(password, size_t(passwordLength));
    m_State->links.push_back(std::move(link));
    // Sends the connection request now instead of with the next Receive.
    enet_host_flush(m_State->host);
    return true;
}

// Reports nothing for the links it ends, and drops packets not yet received. Those already handed
// out stay the caller's to free.
void Peer::Shutdown(uint32_t blockMs, uint8_t, int)
{
    State& s = *m_State;
    if (s.host == nullptr)
        return;
    for (auto& link : s.links)
        enet_peer_disconnect(link->peer, kOrderlyClose);
    enet_host_flush(s.host);
    // Waits for the others' acknowledgements, at most the block time.
    const uint64_t until = GetTimeMS64() + blockMs;
    ENetEvent event;
    while (blockMs != 0 && !s.links.empty() && GetTimeMS64() < until)
    {
        // User data arriving during the wait is thrown away. ENet sets the type to none when
        // nothing came, so the second test cannot free a packet twice.
        if (enet_host_service(s.host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT)
            s.Forget(s.Find(event.peer));
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
    enet_host_destroy(s.host);
    s.host = nullptr;
    s.links.clear();
    s.DropArrived();
}

bool Peer::IsActive() const
{
    return m_State->host != nullptr;
}

// Queues no event for this side. Without notify the other side is told nothing and finds out by
// its own timeout.
void Peer::CloseConnection(const SystemAddress& address, bool notify, uint8_t, int)
{
    State::Link* link = m_State->Find(address);
    if (link == nullptr)
        return;
    if (notify)
    {
        enet_peer_disconnect_now(link->peer, kOrderlyClose);
        enet_host_flush(m_State->host);
    }
    else
        enet_peer_reset(link->peer);
    // Neither ENet call above raises a disconnect event here, so the link has to be removed by
    // hand.
    m_State->Forget(link);
}

// By default only a finished handshake counts. With includeInProgress an attempt counts too, until
// it is refused.
bool Peer::IsConnected(const SystemAddress& address, bool includeInProgress, bool) const
{
    const State::Link* link = m_State->Find(address);
    return link != nullptr && (link->ready || (includeInProgress && !link->refused));
}

bool Peer::Send(const uint8_t* data, size_t size, int, int reliability, uint8_t, const SystemAddress& address, bool broadcast)
{
    State& s = *m_State;
    if (s.host == nullptr || size == 0)
        return false;
    // Every value other than kUnreliableSequenced is sent reliably.
    const bool reliable = reliability != kUnreliableSequenced;
    const uint8_t channel = reliable ? kReliableChannel : kSequencedChannel;
    // An addressed message succeeds only if ENet took it; a broadcast on a running peer succeeds
    // even when nobody is connected.
    bool sent = false;
    for (auto& link : s.links)
    {
        if (!link->ready)
            continue;
        const bool isAddress = FromENet(link->peer->address) == address;
        // One test for both modes: a broadcast skips the given address, an addressed send skips
        // all the others.
        if (broadcast == isAddress)
            continue;
        // Each link gets its own packet. ENet owns it once enet_peer_send succeeds; on failure it
        // is still ours to destroy.
        ENetPacket* packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (enet_peer_send(link->peer, channel, packet) == 0)
            sent = true;
        else
            enet_packet_destroy(packet);
    }
    // Goes out with the next Receive (or a shutdown or close), many messages to a datagram.
    return sent || (broadcast && s.host != nullptr);
}

// Sends whole bytes, so the receiver cannot see how many bits of the last one were used.
bool Peer::Send(const BitStream& stream, int priority, int reliability, uint8_t channel, const SystemAddress& address, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, channel, address, broadcast);
}

void WriteRemoteCallPacket(BitStream& out, const char* name, const BitStream* arguments, const uint32_t* timestamp)
{
    if (timestamp != nullptr)
    {
        out.Write(uint8_t(kIdTimestamp));
        out.Write(uint64_t(*timestamp));
    }
    out.Write(uint8_t(kIdRemoteCall));
    out.WriteCompressedString(name);
    // The exact bit count goes ahead of the rounded-up bytes: 13 bits are sent as the number 13
    // and two bytes.
    const uint32_t bits = arguments != nullptr ? uint32_t(arguments->GetNumberOfBitsUsed()) : 0;
    out.Write(bits);
    if (arguments != nullptr)
        out.WriteBytes(arguments->GetData(), arguments->GetNumberOfBytesUsed());
}

bool Peer::RemoteCall(const char* name, const BitStream* arguments, int priority, int reliability, uint8_t channel,
    const SystemAddress& address, bool broadcast, const uint32_t* timestamp)
{
    BitStream out;
    WriteRemoteCallPacket(out, name, arguments, timestamp);
    return Send(out, priority, reliability, channel, address, broadcast);
}

// Reads what WriteRemoteCallPacket wrote and calls the registered function before returning. The
// sender is what the caller passes, not something read from the packet.
const char* Peer::HandleRemoteCallPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender)
{
    if (data == nullptr)
        return "Remote call packet is empty";
    BitStream in(data, length);
    uint8_t id = 0;
    uint64_t timestamp = 0;
    if (!in.Read(id))
        return "Remote call packet is empty";
    // The timestamp comes first when there is one, so the id is read a second time to reach the
    // call itself.
    if (id == kIdTimestamp && (!in.Read(timestamp) || !in.Read(id)))
        return "Remote call packet is cut short";
    if (id != kIdRemoteCall)
        return "Not a remote call packet";
    // Holds a name of up to 255 bytes and its terminating zero; a longer one is reported as cut
    // short.
    char name[256];
    uint32_t bits = 0;
    if (!in.ReadCompressedString(name, sizeof name) || !in.Read(bits))
        return "Remote call packet is cut short";
    if (bits > in.GetNumberOfUnreadBits())
        return "Remote call arguments are cut short";
    auto found = m_State->calls.find(name);
    if (found == m_State->calls.end())
        return "Remote call to an unregistered function";
    std::vector<uint8_t> arguments((bits + 7) / 8);
    // Cannot run short: the fields before it are whole bytes, so the bits left are a multiple of 8
    // and a bit count that fits also fits rounded up.
    in.ReadBytes(arguments.data(), arguments.size());
    RemoteCallParameters parameters;
    // Points into a local buffer, so the called function must copy whatever it wants to keep.
    parameters.input = arguments.data();
    parameters.numberOfBitsOfData = bits;
    parameters.sender = sender;
    // Stays 0 when the packet had no timestamp.
    parameters.remoteTimestamp = uint32_t(timestamp);
    parameters.peer = this;
    found->second(&parameters);
    return nullptr;
}

// Null means nothing is left for the caller, though plug-ins may have kept some packets.
Packet* Peer::Receive()
{
    State& s = *m_State;
    // Packets already taken in are handed out before the socket is asked again.
    if (s.arrived.empty())
        s.Pump();
    else if (s.host != nullptr)
        enet_host_flush(s.host);
    while (!s.arrived.empty())
    {
        Packet* packet = s.arrived.front();
        s.arrived.pop_front();
        bool kept = false;
        // Plug-ins are asked in the order they were attached, up to the first that keeps the
        // packet. They must not attach or detach plug-ins from OnReceive, as that changes the list
        // being walked.
        for (PluginInterface2* plugin : s.plugins)
            if ((kept = plugin->OnReceive(*packet)))
                break;
        if (!kept)
            return packet;
        // A kept packet is freed right here, so a plug-in has to copy the data it needs later.
        DeallocatePacket(packet);
    }
    return nullptr;
}

void Peer::DeallocatePacket(Packet* packet)
{
    if (packet == nullptr)
        return;
    delete[] packet->data;
    delete packet;
}

// Asks the socket, so after Startup with port 0 it gives the port the system picked.
SystemAddress Peer::GetInternalID() const
{
    if (m_State->host == nullptr)
        return kUnassignedSystemAddress;
    sockaddr_in bound = {};
    socklen_t size = sizeof bound;
    if (getsockname(m_State->host->socket, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
        return kUnassignedSystemAddress;
    SystemAddress result;
    // Bound to every address: the loopback stands for this system.
    result.binaryAddress = bound.sin_addr.s_addr != INADDR_ANY ? bound.sin_addr.s_addr : htonl(INADDR_LOOPBACK);
    result.port = ntohs(bound.sin_port);
    return result;
}

Guid Peer::GetMyGUID() const
{
    return m_State->guid;
}

// Counts finished links in both directions, unlike ReadyIncoming.
uint16_t Peer::NumberOfConnections() const
{
    uint16_t count = 0;
    for (auto& link : m_State->links)
        count = uint16_t(count + (link->ready ? 1 : 0));
    return count;
}

uint16_t Peer::GetMaximumNumberOfPeers() const
{
    return m_State->maxConnections;
}

bool Peer::HasIncomingPassword() const
{
    return !m_State->incomingPassword.empty();
}

// Null or a length of 0 or less clears the password. It is compared when a hello arrives, so
// accepted links are unaffected; while it is empty, a hello that carries a password is refused.
void Peer::SetIncomingPassword(const char* password, int length)
{
    m_State->incomingPassword = password != nullptr && length > 0 ? std::string(password, size_t(length)) : std::string();
}

// The peer does not own the plug-in, which must stay alive until it is detached.
void Peer::AttachPlugin(PluginInterface2* plugin)
{
    if (plugin == nullptr)
        return;
    m_State->plugins.push_back(plugin);
    plugin->OnAttach(*this);
}

void Peer::DetachPlugin(PluginInterface2* plugin)
{
    for (size_t i = 0; i < m_State->plugins.size(); ++i)
        if (m_State->plugins[i] == plugin)
        {
            m_State->plugins.erase(m_State->plugins.begin() + std::ptrdiff_t(i));
            // Called after the removal, and only for a plug-in that was attached.
            plugin->OnDetach(*this);
            return;
        }
}
} // namespace NetKit
