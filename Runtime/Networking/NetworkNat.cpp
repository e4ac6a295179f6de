// The network manager's side of the three helpers for systems behind address
// translation: the NAT facilitator with its punch-through results and the
// internal-address connect, the proxy server with its relay messages
// (132-136), and the connection tester's start.
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/NetworkManager.h"

using NetKit::BitStream;
using NetKit::SystemAddress;

namespace
{
// Held for the whole process, not per manager. ResolveProxyAddress reads it when no proxy address
// is set, so a name stored after an address was resolved has no effect until that address is
// cleared.
std::string s_ProxyServerHost;

// Both init messages to the proxy, the server's and the client's, go out with this priority and
// channel, reliable and ordered.
constexpr int kHelperPriority = 1;
constexpr uint8_t kHelperChannel = 0;
// The relay header: id, complemented IPv4, port.
constexpr uint32_t kRelayHeaderBytes = 7;

// Reads the six bytes behind a relay message's id, the mirror of what WriteRelayHeader puts there.
// The address travels with every bit flipped: a binaryAddress of 0x7F000001 arrives as 0x80FFFFFE
// and is flipped back here. `out` is written only after both reads succeed, so a short packet
// leaves it untouched.
bool ReadRelayAddress(BitStream& in, SystemAddress& out)
{
    uint32_t complemented = 0;
    uint16_t port = 0;
    if (!in.Read(complemented) || !in.Read(port))
        return false;
    out.binaryAddress = ~complemented;
    out.port = port;
    return true;
}
} // namespace

// The field order and widths must stay in step with ReadRelayAddress and kRelayHeaderBytes: 1 byte
// of id, 4 of address and 2 of port make 7. The message to be forwarded is appended directly
// behind them by the caller.
void NetworkManager::WriteRelayHeader(BitStream& out, const SystemAddress& destination)
{
    out.Write(uint8_t(kNetworkProxyRelay));
    out.Write(~destination.binaryAddress);
    out.Write(destination.port);
}

void SetProxyServerHost(const char* host)
{
    // A null host is stored as the empty string, because constructing a std::string from null is
    // undefined.
    s_ProxyServerHost = host != nullptr ? host : "";
}

// The pointer refers to the stored string's own buffer, so it must not be kept across a call to
// SetProxyServerHost.
const char* GetProxyServerHost()
{
    return s_ProxyServerHost.c_str();
}

// Attaches or detaches the punch-through plug-in once per change; a repeated request returns
// early, so the peer never gets the same plug-in twice in a row. NatClient() is evaluated anew on
// each call, so the override has to be the same at detach as it was at attach. The flag also tells
// HandleFacilitatorPacket whether an accepted connection should start a punch.
void NetworkManager::SetNatClientAttached(bool attached)
{
    if (attached == m_NatClientAttached)
        return;
    if (attached)
        m_Peer->AttachPlugin(&NatClient());
    else
        m_Peer->DetachPlugin(&NatClient());
    m_NatClientAttached = attached;
}

// Answers true at once when an address is already set, without looking the name up again.
// Otherwise the host name is resolved and combined with the port already held in m_ProxyAddress,
// so that port has to be set beforehand. An empty host name skips the lookup and fails, and a
// failure leaves m_ProxyAddress as it was.
bool NetworkManager::ResolveProxyAddress()
{
    if (m_ProxyAddress.binaryAddress != 0 && !m_ProxyAddress.IsUnassigned())
        return true;
    const std::string address = s_ProxyServerHost.empty() ? std::string() : NetKit::LookupHostName(s_ProxyServerHost.c_str());
    SystemAddress resolved;
    if (address.empty() || !resolved.FromText(address.c_str(), m_ProxyAddress.port))
        return false;
    m_ProxyAddress = resolved;
    return true;
}

// Only starts a connection; a result of 0 means the request went out, not that the server
// accepted. With the proxy in use the peer connects to the proxy alone, and the server's address
// and password wait in members until HandleProxyPacket sees the proxy accept and sends them on.
int32_t NetworkManager::ConnectToServer(const char* host, uint16_t port, const char* password)
{
    // With the flag cleared, a facilitator acceptance that arrives later no longer starts a punch
    // towards an earlier target.
    SetNatClientAttached(false);
    const int passwordLength = password != nullptr ? int(std::strlen(password)) : 0;
    // A peer that is already running is reused as it is. Only an inactive one is started, and a
    // failed start gives -3 whether or not the proxy is in use.
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, 0))
    {
        LogNetworkError(nullptr, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    if (m_UseProxy)
    {
        if (!ResolveProxyAddress())
            LogNetworkError(nullptr, "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
        const std::string proxy = m_ProxyAddress.ToString(false);
        if (!m_Peer->Connect(proxy.c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(), int(m_ProxyPassword.size()), 0, 12, 500, 0))
        {
            LogNetworkError(nullptr, "Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
            return -2;
        }
        LogNetworkInfo(nullptr, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
        // The proxy's client init message names this address as the final destination, so it has
        // to be stored before the proxy's acceptance is handled.
        m_ServerAddress.FromText(host, port);
        if (passwordLength > 0)
            m_ConnectPassword = password;
    }
    else if (!m_Peer->Connect(host, port, password, passwordLength, 0, 12, 500, 0))
    {
        LogNetworkError(nullptr, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    LogNetworkInfo(nullptr, "Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::ChangeFacilitator(const SystemAddress& address)
{
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, 3);
    // The old address is saved before it is overwritten because the check below asks about that
    // one. A connection to the new facilitator is opened only if the peer still reports the old
    // one after the close request; a manager that had no facilitator connection just takes over
    // the address.
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (m_Peer->IsConnected(m_PreviousFacilitatorAddress, true, true))
    {
        const std::string host = address.ToString(false);
        if (!m_Peer->Connect(host.c_str(), address.port, "", 0, 0, 12, 500, 0))
            LogNetworkError(nullptr, "Internal problem connecting to new facilitator address");
    }
}

// Sends nothing itself: it records the target, the password and the start time, and ReceivePong
// does the connecting. A second call replaces a wait that is still running and restarts its clock.
// The guid is what HandleFacilitatorPacket hands to OpenNAT.
void NetworkManager::BeginNatConnect(const SystemAddress& target, const NetKit::Guid& guid, const char* password)
{
    m_NatTargetAddress = target;
    m_NatTargetGuid = guid;
    m_ConnectPassword = password != nullptr ? password : "";
    m_NatConnectPending = true;
    m_NatConnectStart = GetNetworkTime();
}

void NetworkManager::ReceivePong()
{
    const SystemAddress& sender = m_Packet->systemAddress;
    DebugLogMessage(("Received pong from " + sender.ToString()).c_str(), 0, "", 0, kLogModeLog);
    // Only the target's answer ends the wait: the connect password goes to no other system.
    if (!m_NatConnectPending || sender != m_NatTargetAddress)
        return;
    // Cleared before connecting, so further pongs from the same target do not start a second
    // connection.
    m_NatConnectPending = false;
    const std::string host = sender.ToString(false);
    ConnectToServer(host.c_str(), sender.port, m_ConnectPassword.c_str());
}

// The result says whether the packet was consumed; false leaves it to the caller. Packets from any
// address but the facilitator's are refused first. A client or unconnected peer consumes only the
// acceptance, while a server takes every other id passed in here as a lost connection and
// reconnects.
bool NetworkManager::HandleFacilitatorPacket(uint8_t id)
{
    const NetKit::Packet& packet = *m_Packet;
    if (packet.systemAddress != m_FacilitatorAddress)
        return false;
    const std::string facilitator = m_FacilitatorAddress.ToString();
    if (id == NetKit::kIdConnectionRequestAccepted)
    {
        LogNetworkInfo(nullptr, "Connected to facilitator at %s\n", facilitator.c_str());
        // A server needs no more than the connection itself, since others punch towards it. Any
        // other peer with the plug-in attached asks for a punch now, so m_NatTargetGuid must be
        // set before the facilitator accepts.
        if (m_PeerType != kNetworkServer && m_NatClientAttached)
        {
            LogNetworkInfo(nullptr, "Doing NAT punch through to %s using %s\n", m_NatTargetGuid.ToString().c_str(), facilitator.c_str());
            if (!NatClient().OpenNAT(m_NatTargetGuid, m_FacilitatorAddress))
                LogNetworkError(nullptr, "Failed to request NAT punch through to %s\n", m_NatTargetGuid.ToString().c_str());
        }
        return true;
    }
    if (m_PeerType != kNetworkServer)
        return false;
    const std::string host = m_FacilitatorAddress.ToString(false);
    if (m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, "", 0, 0, 12, 500, 0))
        DebugLogMessage("Connection lost to NAT facilitator, reconnecting.\n", 0, "", 0, kLogModeLog);
    else
        LogNetworkError(nullptr, "Failed to reconnect to NAT facilitator at %s\n", facilitator.c_str());
    return true;
}

// Handles three outcomes: the target is missing or silent, the punch failed, or it succeeded.
// Scripts hear kOnFailedToConnect with the packet id as its value, but for a failed punch only on
// the side that started it; the receiving side just logs.
void NetworkManager::HandleNatResult(uint8_t id)
{
    const NetKit::Packet& packet = *m_Packet;
    BitStream in(packet.data, packet.length);
    in.IgnoreBits(8);
    const std::string from = packet.systemAddress.ToString();
    if (id == NetKit::kIdNatTargetNotConnected || id == NetKit::kIdNatTargetUnresponsive)
    {
        uint64_t guid = 0;
        // Both of these ids carry the target's 64-bit guid behind the id byte. A packet too short
        // for it is logged and dropped, and scripts get no message.
        if (!in.Read(guid))
        {
            LogNetworkError(nullptr, "Unhandled message %d from %s", int(id), from.c_str());
            return;
        }
        const std::string text = NetKit::Guid{guid}.ToString();
        if (id == NetKit::kIdNatTargetNotConnected)
            LogNetworkError(nullptr, "NAT target %s not connected to NAT facilitator %s\n", text.c_str(), from.c_str());
        else
            LogNetworkError(nullptr, "Connection to target %s lost\n", text.c_str());
        SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(id));
        return;
    }
    if (id == NetKit::kIdNatPunchthroughFailed)
    {
        // Starts as false so that a packet without this field counts as the receiving side's
        // failure and raises no script message.
        bool initiated = false;
        in.Read(initiated);
        const std::string remote = packet.guid.ToString();
        if (initiated)
        {
            LogNetworkError(nullptr, "Initiating NAT punchthrough attempt to target %s failed\n", remote.c_str());
            SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(id));
        }
        else
            LogNetworkError(nullptr, "Receiving NAT punchthrough attempt from target %s failed\n", remote.c_str());
        return;
    }
    // Byte 1 is nonzero on the side that began the punch, and only that side connects; the other
    // logs and waits to be connected to. The length test keeps a one-byte packet from being read
    // past its end, and such a packet counts as the receiving side.
    if (packet.length >= 2 && packet.data[1] != 0)
    {
        LogNetworkInfo(nullptr, "Successfully performed NAT punchthrough to %s\n", from.c_str());
        m_ServerAddress = packet.systemAddress;
        const std::string host = packet.systemAddress.ToString(false);
        if (!m_Peer->Connect(host.c_str(), packet.systemAddress.port, m_ConnectPassword.c_str(), int(m_ConnectPassword.size()), 0, 12, 500, 0))
            LogNetworkError(nullptr, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
    }
    else
        LogNetworkInfo(nullptr, "Successfully accepted NAT punchthrough connection from %s\n", from.c_str());
}

// Consumes the packet when it returns true; false leaves it to the caller, as for any sender other
// than the proxy. The exchange runs in two steps: the proxy's acceptance is answered with an init
// message for the current role, and a server then gets message 136 back with its relay port.
bool NetworkManager::HandleProxyPacket(uint8_t id)
{
    const NetKit::Packet& packet = *m_Packet;
    if (packet.systemAddress != m_ProxyAddress)
        return false;
    switch (id)
    {
    case NetKit::kIdConnectionRequestAccepted:
    {
        BitStream out;
        if (m_PeerType == kNetworkServer)
        {
            if (!m_UseProxy)
            {
                LogNetworkError(nullptr, "Connected to proxy server but proxy support not enabled.");
                return true;
            }
            out.Write(uint8_t(kNetworkProxyServerInit));
            out.Write(int32_t(1));
            if (!m_Peer->Send(out, kHelperPriority, NetKit::kReliableOrdered, kHelperChannel, m_ProxyAddress, false))
                LogNetworkError(nullptr, "Failed to send server init to proxy server.");
            LogNetworkInfo(nullptr, "Sending init req. to proxy server at %s", m_ProxyAddress.ToString().c_str());
            return true;
        }
        // Unlike the server branch, which logs and consumes the acceptance, a client without the
        // proxy in use hands it back to the caller.
        if (!m_UseProxy)
            return false;
        out.Write(uint8_t(kNetworkProxyClientInit));
        out.Write(int32_t(1));
        out.Write(~m_ServerAddress.binaryAddress);
        out.Write(m_ServerAddress.port);
        // The flag tells the reader whether a length and the password bytes follow; with an empty
        // password the NAT flag comes directly behind it. The order of these writes is the message
        // format, so a field cannot be moved on this side alone.
        out.Write(!m_ConnectPassword.empty());
        if (!m_ConnectPassword.empty())
        {
            out.Write(uint64_t(m_ConnectPassword.size()));
            out.WriteBytes(m_ConnectPassword.c_str(), m_ConnectPassword.size());
        }
        out.Write(m_UseNat);
        out.Write(int32_t(1));
        if (!m_Peer->Send(out, kHelperPriority, NetKit::kReliableOrdered, kHelperChannel, m_ProxyAddress, false))
            LogNetworkError(nullptr, "Failed to send client init to server.");
        LogNetworkInfo(nullptr, "Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
        return true;
    }
    case NetKit::kIdDisconnectionNotification:
    case NetKit::kIdConnectionLost:
        LogNetworkDetail(nullptr, "Lost connection to proxy server at %s", m_ProxyAddress.ToString().c_str());
        // Only a client's scripts are told, since for a client the proxy is the path to its
        // server. On other peers the loss is logged and consumed.
        if (m_PeerType == kNetworkClient)
            SendToAllObjects(kOnDisconnectedFromServer, MessageData::FromInt(id));
        return true;
    case NetKit::kIdInvalidPassword:
        LogNetworkError(nullptr, "The proxy server is using a password and has refused our connection because we did not set it correctly.");
        SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(id));
        return true;
    case kNetworkProxyServerInit:
    {
        if (m_PeerType != kNetworkServer)
            return false;
        BitStream in(packet.data, packet.length);
        in.IgnoreBits(8);
        int32_t version = 0;
        uint16_t port = 0;
        if (!in.Read(version) || !in.Read(port))
        {
            LogNetworkError(nullptr, "Failed to read the proxy server's answer from %s", m_ProxyAddress.ToString().c_str());
            return true;
        }
        LogNetworkDetail(nullptr, "Proxy version %d", version);
        // Port 0 is the proxy's way of saying that it had none to give. Scripts tell the cases
        // apart by the value of kOnServerInitialized: -2 for a working relay, -1 for a refusal.
        // m_RelayPort is written only for a nonzero port.
        if (port != 0)
        {
            m_RelayPort = port;
            LogNetworkDetail(nullptr, "Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
            SendToAllObjects(kOnServerInitialized, MessageData::FromInt(-2));
        }
        else
        {
            LogNetworkDetail(nullptr, "Failed to initialize relay service from proxy server. No available ports reported.");
            SendToAllObjects(kOnServerInitialized, MessageData::FromInt(-1));
        }
        return true;
    }
    default:
        return false;
    }
}

// Unwraps a message that the proxy forwarded for one of its clients and handles it under the
// client's own address, `origin`, instead of the proxy's. This is why player lookups, remote calls
// and state updates below take `origin`, not packet.systemAddress.
void NetworkManager::HandleRelayed()
{
    NetKit::Packet& packet = *m_Packet;
    BitStream in(packet.data, packet.length);
    in.IgnoreBits(8);
    SystemAddress origin;
    uint8_t inner = 0;
    uint32_t innerAt = kRelayHeaderBytes;
    bool read = ReadRelayAddress(in, origin) && in.Read(inner);
    // A timestamp of 8 bytes may stand before the real id, and `inner` is then read a second time.
    // With it, byte 7 of the packet is 27 and the id sits at byte 7 + 1 + 8 = 16; without it, the
    // id is byte 7 itself.
    if (read && inner == NetKit::kIdTimestamp)
    {
        uint64_t timestamp = 0;
        read = in.Read(timestamp) && in.Read(inner);
    }
    if (!read)
    {
        LogNetworkError(nullptr, "Failed to read a relayed message from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    m_ProxyAddress = packet.systemAddress;
    const std::string originText = origin.ToString();
    // The body begins directly behind the relay header even when a timestamp is present, so
    // ReceiveState gets the same layout as from a direct packet, with the id at byte 0 or byte 9.
    // The reads above prove at least 8 bytes, so the subtraction of 7 cannot wrap.
    const uint8_t* body = packet.data + innerAt;
    const uint32_t bodyLength = packet.length - innerAt;
    switch (inner)
    {
    case NetKit::kIdRemoteCall:
        // The call returns null on success and otherwise an error text, which is only logged.
        if (const char* error = m_Peer->HandleRemoteCallPacket(body, bodyLength, origin))
            LogNetworkError(nullptr, "Error receiving proxy RPC: %s", error);
        break;
    case NetKit::kIdDisconnectionNotification:
        LogNetworkInfo(nullptr, "A proxied client has disconnected from this server. Player ID %d, IP %s", FindPlayerIndex(origin), originText.c_str());
        RemovePlayer(origin);
        break;
    case kNetworkStateUpdate:
    case kNetworkStateInitial:
        LogNetworkDetail(nullptr, "State update from client %s, through proxy", originText.c_str());
        ReceiveState(origin, body, bodyLength);
        break;
    case kNetworkClientInit:
    {
        BitStream init(body, bodyLength);
        init.IgnoreBits(8);
        int32_t version = 0;
        if (!init.Read(version))
        {
            LogNetworkError(nullptr, "Failed to read the client init from %s", originText.c_str());
            break;
        }
        LogNetworkDetail(nullptr, "Proxy version %d", version);
        // Reading the version moved the offset from bit 8 to bit 40. It is set back to just behind
        // the id, so that RegisterNewPlayer receives the stream with the version still unread.
        init.SetReadOffset(8);
        RegisterNewPlayer(packet, init, &origin);
        break;
    }
    default:
        LogNetworkError(nullptr, "Unhandled relayed message %d from %s", int(inner), originText.c_str());
        break;
    }
}

// Gives false when the tester's address cannot be resolved or the test does not start. In the
// first case an earlier tester stays in place; in the second it has already been replaced, and no
// tester is left.
bool NetworkManager::TestConnection(int32_t phase)
{
    if (m_ConnTesterAddress.binaryAddress == 0 || m_ConnTesterAddress.IsUnassigned())
    {
        SystemAddress resolved;
        // The leading :: is needed because the member function of the same name would hide the
        // free function that supplies the address text. The port already held in
        // m_ConnTesterAddress is kept, and the result is stored, so later tests skip this step.
        if (!resolved.FromText(::GetConnectionTesterAddress(), m_ConnTesterAddress.port))
            return false;
        m_ConnTesterAddress = resolved;
    }
    std::unique_ptr<NetKit::NatTypeDetectionClient> natTest;
    // Other phases pass a null detection client to the tester, which takes ownership of it either
    // way.
    if (phase == 1)
        natTest = std::make_unique<NetKit::NatTypeDetectionClient>();
    m_ConnectionTester = std::make_unique<ConnectionTester>(m_ConnTesterAddress, phase, std::move(natTest));
    if (!m_ConnectionTester->Start(GetNetworkTime()))
    {
        m_ConnectionTester.reset();
        return false;
    }
    // Reset only once the new test is running, so a failed start leaves the previous result
    // readable.
    m_ConnTesterStatus = -1;
    return true;
}
