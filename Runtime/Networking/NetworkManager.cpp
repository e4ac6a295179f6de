/*
 * Runs a game's network session over one NetKit peer: it starts as server or client, pumps packets
 * each frame, hands out player and scope numbers and tracks the registered views. A client
 * connects, sends its init from ClientConnected, and takes on its role only when the server's
 * answer reaches ServerInitialized. NetworkFrameUpdate receives the packets, gives the master
 * server's to its interface, passes the rest through DispatchPacket to HandlePacket, then sends
 * view states at the set rate. m_Packet and m_Stream are scratch state shared between methods, and
 * Disconnect returns the session fields to their idle values.
 */
#include "Runtime/Networking/NetworkManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/PingTime.h"

using NetKit::BitStream;
using NetKit::SystemAddress;

namespace
{
constexpr int32_t kProtocolVersion = 1;
constexpr int kDefaultPriority = 1;
// The handshake and SendToServer share this channel and reliable ordered delivery, so what a
// client sends through SendToServer arrives behind its client init.
constexpr uint8_t kOrderingChannel = 0;

NetworkMessageSink s_MessageSink = nullptr;

// The manager whose pump hands a remote call to the kit; its procedures run then.
NetworkManager* s_Handling = nullptr;

// The kit calls back through plain functions that carry no manager, so these four forward to the
// one in s_Handling. HandlePacket sets that pointer around a remote call; when it is null the call
// is ignored.
void OnRequestViewIDBatch(NetKit::RemoteCallParameters* call)
{
    if (s_Handling != nullptr)
        s_Handling->RequestViewIDBatch(*call);
}
void OnReceiveViewIDBatch(NetKit::RemoteCallParameters* call)
{
    if (s_Handling != nullptr)
        s_Handling->ReceiveViewIDBatch(*call);
}
void OnNetworkDestroy(NetKit::RemoteCallParameters* call)
{
    if (s_Handling != nullptr)
        s_Handling->NetworkDestroy(*call);
}
void OnNetworkInstantiate(NetKit::RemoteCallParameters* call)
{
    if (s_Handling != nullptr)
        s_Handling->NetworkInstantiate(*call);
}

void* PingEntry(void* ping)
{
    PingWorker(static_cast<PingTime*>(ping));
    return nullptr;
}

// Text beyond 10239 characters is cut, as vsnprintf keeps the last byte for the terminator. A null
// object logs with instance ID 0.
void Emit(int mode, const Object* object, const char* format, va_list args)
{
    char text[10240];
    vsnprintf(text, sizeof text, format, args);
    DebugLogMessage(text, 0, "", 0, mode, object != nullptr ? object->GetInstanceID() : 0);
}

// A packet's reading starts behind its id (and behind the timestamp before it).
BitStream PacketBody(const NetKit::Packet& packet)
{
    BitStream in(packet.data, packet.length);
    // 80 bits are ten bytes: the timestamp marker, eight bytes of time and the real id in byte 9.
    // Without a timestamp only the one id byte is skipped. data[0] is read unchecked, so the
    // packet must not be empty; DispatchPacket turns empty ones away.
    in.IgnoreBits(packet.data[0] == NetKit::kIdTimestamp && packet.length >= 10 ? 80 : 8);
    return in;
}
} // namespace

void SetNetworkMessageSink(NetworkMessageSink sink)
{
    s_MessageSink = sink;
}

// The peer has to exist before Disconnect runs, since that shuts it down. Disconnect is used here
// to give the session fields their idle values, and ResetHelpers does the same for the
// facilitator, connection tester and proxy.
NetworkManager::NetworkManager(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Peer = NetKit::Peer::Create();
    m_Peer->RegisterRemoteCall("__RPCNetworkInstantiate", &OnNetworkInstantiate);
    m_Peer->RegisterRemoteCall("__RPCReceiveViewIDBatch", &OnReceiveViewIDBatch);
    m_Peer->RegisterRemoteCall("__RPCRequestViewIDBatch", &OnRequestViewIDBatch);
    m_Peer->RegisterRemoteCall("__RPCNetworkDestroy", &OnNetworkDestroy);
    m_Peer->SetOccasionalPing(true);
    Disconnect(0, true);
    ResetHelpers();
}

void NetworkManager::ResetHelpers()
{
    m_FacilitatorAddress = SystemAddress{0, 50005};
    m_ConnTesterAddress = SystemAddress{0, ConnectionTester::kDefaultPort};
    m_ConnectionTester.reset();
    m_ConnTesterStatus = -1;
    m_MaxConnections = 0;
    m_ProxyAddress = SystemAddress{0, 10746};
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

NetworkManager::~NetworkManager()
{
    CleanupBeforeDestroy();
}

// Can run by itself and again from the destructor, so the peer pointer is nulled and the lists are
// emptied to leave a second pass nothing to release. Views are not owned and are only forgotten;
// queued pings hold a reference from QueuePing that is released here.
void NetworkManager::CleanupBeforeDestroy()
{
    if (m_Peer != nullptr)
    {
        NetKit::Peer::Destroy(m_Peer);
        m_Peer = nullptr;
    }
    m_PingThread.WaitForExit(false);
    for (PingTime* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    m_Sources.clear();
    m_NonSyncSources.clear();
    m_AllSources.clear();
    for (BufferedRemoteCall& call : m_RPCBuffer)
        call.data.Reset();
    m_RPCBuffer.clear();
}

void NetworkManager::Awake(int)
{
}

// These three settings are the ones Transfer stores; session state is neither reset here nor
// saved. 15 sends a second gives a state update about every 67 ms.
void NetworkManager::Reset()
{
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.TransferWithTypeString(m_AssetToPrefab, "m_AssetToPrefab", "map");
}

VR_DEFINE_OBJECT_TRANSFERS(NetworkManager)

void NetworkManager::LogNetworkError(const Object* object, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    Emit(kLogModeError, object, format, args);
    va_end(args);
}

// Errors are logged at any debug level, this needs level 1 and LogNetworkDetail level 2. The
// caller's arguments are evaluated even when nothing is logged.
void NetworkManager::LogNetworkInfo(const Object* object, const char* format, ...) const
{
    if (m_DebugLevel < 1)
        return;
    va_list args;
    va_start(args, format);
    Emit(kLogModeLog, object, format, args);
    va_end(args);
}

void NetworkManager::LogNetworkDetail(const Object* object, const char* format, ...) const
{
    if (m_DebugLevel < 2)
        return;
    va_list args;
    va_start(args, format);
    Emit(kLogModeLog, object, format, args);
    va_end(args);
}

void SendNetworkMessage(const MessageIdentifier& message, const MessageData& data)
{
    if (s_MessageSink != nullptr)
        s_MessageSink(message, data);
    else
        SendMessageToAllGameObjects(message, data);
}

double GetNetworkTime()
{
    if (TimeManager* time = GetTimeManagerPtr())
        return time->GetRealtimeSinceStartup();
    return double(NetKit::GetTimeMS64()) / 1000.0;
}

void NetworkManager::SendToAllObjects(const MessageIdentifier& message, const MessageData& data)
{
    SendNetworkMessage(message, data);
}

// Fails when the peer is already active, so a running session must be disconnected first. The
// password has to be in m_ConnectPassword before the call; Disconnect clears it, so it is needed
// anew for each session. The server is player 0. The message goes out last so that handlers
// already find the server role in place.
bool NetworkManager::InitializeServer(uint16_t connections, uint16_t port)
{
    if (m_Peer->IsActive() || !m_Peer->Startup(connections, 30, port))
        return false;
    m_Peer->SetIncomingPassword(m_ConnectPassword.c_str(), int(m_ConnectPassword.size()));
    m_MaxConnections = connections;
    m_PeerType = kNetworkServer;
    m_PlayerID = 0;
    m_SendingEnabled = 0xffffffffu;
    m_NetworkViewIDAllocator.Reset(50, m_MinimumAllocatableViewIDs, 0, 0);
    SendToAllObjects(kOnServerInitialized, MessageData::FromInt(m_PlayerID));
    return true;
}

// True means only that the attempt has begun. The outcome comes later as a packet: acceptance
// leads to ClientConnected, a refusal or failure to kOnFailedToConnect. An inactive peer is first
// started with room for one connection, and a null password counts as length 0.
bool NetworkManager::Connect(const char* host, uint16_t port, const char* password)
{
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, 0))
        return false;
    const int length = password != nullptr ? int(std::strlen(password)) : 0;
    return m_Peer->Connect(host, port, password, length, 0, 12, 500, 0);
}

void NetworkManager::Disconnect(uint32_t timeoutMs, bool resetParameters)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        // The host is registered over m_Peer, so it is withdrawn before that peer shuts down.
        master->UnregisterHost();
        master->GetQueryPeer().Shutdown(200);
    }
    m_Peer->Shutdown(timeoutMs, 0, 3);
    // Sent while m_PeerType, m_PlayerID and m_Players still describe the ending session. When
    // there was no session, nothing is sent.
    if (m_PeerType == kNetworkServer || m_PeerType == kNetworkClient)
        SendToAllObjects(kOnDisconnectedFromServer, MessageData::FromInt(NetKit::kIdDisconnectionNotification));
    if (resetParameters)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword("", 0);
    }
    m_Players.clear();
    m_PeerType = kNetworkDisconnected;
    m_MessageProcessing = true;
    m_SendingEnabled = 0;
    for (BufferedRemoteCall& call : m_RPCBuffer)
        call.data.Reset();
    m_RPCBuffer.clear();
    m_ServerAddress = NetKit::kUnassignedSystemAddress;
    m_ConnectPassword.clear();
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    m_LastSendTime = -1.0f;
    m_NatConnectPending = false;
    m_UsedScopeIndices.clear();
    // Views outlive the session, but the record of who got their initial state and who owns them
    // does not: scope slots are given out from 0 again next time.
    for (NetworkViewRecord* view : m_AllSources)
    {
        view->initialStateSent.clear();
        view->owner = NetKit::kUnassignedSystemAddress;
    }
}

// While m_MessageProcessing is off no packet is received here, yet the NAT timeout, the connection
// tester, the ping queue and state sending go on.
void NetworkManager::NetworkFrameUpdate()
{
    m_Packet = nullptr;
    if (m_MessageProcessing)
        m_Packet = m_Peer->Receive();
    if (m_NatConnectPending && GetNetworkTime() - m_NatConnectStart >= 6.0)
    {
        m_NatConnectPending = false;
        LogNetworkError(nullptr, "Unable to connect internally to NAT target(s), no response.");
        SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(-5));
    }
    if (m_ConnectionTester)
        m_ConnTesterStatus = m_ConnectionTester->Update(GetNetworkTime());
    PingQueueStep();
    while (m_Packet != nullptr)
    {
        NetKit::Packet* packet = m_Packet;
        MasterServerInterface* master = GetMasterServerInterfacePtr();
        // Chosen by sender address alone, whatever the message id, so even a disconnect notice
        // from the current master server goes to its interface and not to HandlePacket.
        if (master != nullptr && packet->systemAddress == master->GetMasterServerAddress())
            master->HandlePacket(*packet);
        else
            DispatchPacket(*packet);
        m_Peer->DeallocatePacket(packet);
        // A handler may have switched processing off; the remaining packets then wait in the peer
        // until it is on again.
        if (!m_MessageProcessing)
            break;
        m_Packet = m_Peer->Receive();
    }
    if (m_Peer->IsActive() && !m_Players.empty())
        if (TimeManager* time = GetTimeManagerPtr())
        {
            const float now = float(time->GetRealtimeSinceStartup());
            // At 15 sends a second the gap is 1/15, about 0.067 s. Disconnect sets the last time
            // to -1, so the first check of a new session passes at that rate. A rate of 0 makes
            // the gap infinite and no state is sent.
            if (now > m_LastSendTime + 1.0f / m_Sendrate)
            {
                SendStates();
                m_LastSendTime = now;
            }
        }
}

void NetworkManager::DispatchPacket(NetKit::Packet& packet)
{
    if (packet.length == 0 || packet.data == nullptr)
        return;
    // HandlePacket takes only the id and finds the packet in m_Packet, which is cleared again
    // after it. A timestamped packet has its real id in byte 9; one shorter than 10 bytes keeps
    // the timestamp id and ends up as unhandled.
    m_Packet = &packet;
    uint8_t id = packet.data[0];
    if (id == NetKit::kIdTimestamp && packet.length >= 10)
        id = packet.data[9];
    HandlePacket(id);
    m_Packet = nullptr;
}

void NetworkManager::NetworkQuit()
{
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    SetNatClientAttached(false);
    ResetHelpers();
    m_PingThread.WaitForExit(true);
}

void NetworkManager::HandlePacket(uint8_t id)
{
    const NetKit::Packet& packet = *m_Packet;
    const std::string from = packet.systemAddress.ToString();
    switch (id)
    {
    case NetKit::kIdRemoteCall:
    {
        // Saved and restored rather than cleared, so that a remote call handled inside another
        // leaves the outer one its manager.
        NetworkManager* outer = s_Handling;
        s_Handling = this;
        const char* error = m_Peer->HandleRemoteCallPacket(packet.data, packet.length, packet.systemAddress);
        s_Handling = outer;
        if (error != nullptr)
            LogNetworkError(nullptr, "%s", error);
        break;
    }
    case NetKit::kIdConnectionRequestAccepted:
        // The facilitator and the proxy get the first look, since this peer can connect to them
        // too; only a connection that neither claims is taken as the game server.
        if (!HandleFacilitatorPacket(id) && !HandleProxyPacket(id))
            ClientConnected(packet);
        break;
    case NetKit::kIdConnectionAttemptFailed:
        LogNetworkError(nullptr, "The connection request to %s failed. Are you sure the server can be connected to?", from.c_str());
        SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(id));
        break;
    case NetKit::kIdAlreadyConnected:
        LogNetworkError(nullptr,
            "Failed to connect to %s because this system is already connected. This can occur when the network connection is "
            "disconnected too quickly for the remote system to receive the disconnect notification, for example when using "
            "Network.Disconnect(0).",
            from.c_str());
        SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(id));
        break;
    // A server only logs here; the player entry is made when the client's own init message
    // arrives. A peer that is not a server closes the connection, unless it comes from the
    // connection tester, whose arrival shows that this machine can be reached.
    case NetKit::kIdNewIncomingConnection:
        if (m_ConnectionTester && packet.systemAddress == m_ConnTesterAddress)
        {
            m_ConnectionTester->ReportConnectable();
            m_ConnTesterStatus = m_ConnectionTester->GetStatus();
        }
        else if (m_PeerType == kNetworkServer)
            LogNetworkInfo(nullptr, "New connection established (%s)", from.c_str());
        else
        {
            m_Peer->CloseConnection(packet.systemAddress, true, 0, 3);
            LogNetworkError(nullptr, "New incoming connection but not a server.");
        }
        break;
    case NetKit::kIdNoFreeIncomingConnections:
        LogNetworkError(nullptr, "The system we attempted to connect to is not accepting new connections.");
        SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(id));
        break;
    case NetKit::kIdDisconnectionNotification:
    case NetKit::kIdConnectionLost:
        // Losing the former master server, the former facilitator or the connection tester is not
        // a player or a server leaving, so it ends here without a message to scripts.
        if ((m_PeerType == kNetworkServer &&
                (packet.systemAddress == m_OldMasterServerAddress || packet.systemAddress == m_PreviousFacilitatorAddress)) ||
            packet.systemAddress == m_ConnTesterAddress)
            break;
        if (HandleFacilitatorPacket(id) || HandleProxyPacket(id))
            break;
        if (m_PeerType == kNetworkServer)
        {
            LogNetworkInfo(nullptr, "A client has disconnected from this server. Player ID %d, IP %s", FindPlayerIndex(packet.systemAddress),
                from.c_str());
            RemovePlayer(packet.systemAddress);
        }
        else
        {
            DebugLogMessage("The server has disconnected from the client. Most likely the server has shut down.", 0, "", 0, kLogModeLog);
            SendToAllObjects(kOnDisconnectedFromServer, MessageData::FromInt(id));
            m_PeerType = kNetworkDisconnected;
            m_Players.clear();
        }
        break;
    case NetKit::kIdPublicKeyMismatch:
        LogNetworkError(nullptr, "We preset an RSA public key which does not match what the system we connected to is using.");
        SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(id));
        break;
    case NetKit::kIdConnectionBanned:
        LogNetworkError(nullptr, "We are banned from the system we attempted to connect to.");
        SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(id));
        break;
    case NetKit::kIdInvalidPassword:
        if (!HandleProxyPacket(id))
        {
            LogNetworkError(nullptr, "The remote system is using a password and has refused our connection because we did not set the correct password.");
            SendToAllObjects(kOnFailedToConnect, MessageData::FromInt(id));
        }
        break;
    case 26:
        LogNetworkError(nullptr, "A packet has been tampered with in transit.");
        break;
    case NetKit::kIdPong:
        ReceivePong();
        break;
    case NetKit::kIdNatTargetNotConnected:
    case NetKit::kIdNatTargetUnresponsive:
    case NetKit::kIdNatPunchthroughFailed:
    case NetKit::kIdNatPunchthroughSucceeded:
        HandleNatResult(id);
        break;
    case kNetworkProxyRelayed:
        if (m_PeerType == kNetworkServer)
            HandleRelayed();
        else
            LogNetworkError(nullptr, "Unhandled message %d from %s", int(id), from.c_str());
        break;
    case kNetworkProxyServerInit:
        if (!HandleProxyPacket(id))
            LogNetworkError(nullptr, "Unhandled message %d from %s", int(id), from.c_str());
        break;
    case kNetworkStateUpdate:
    case kNetworkStateInitial:
        ReceiveState(packet.systemAddress, packet.data, packet.length);
        break;
    case kNetworkClientInit:
        if (m_PeerType == kNetworkServer)
        {
            BitStream in = PacketBody(packet);
            RegisterNewPlayer(packet, in);
        }
        else
            LogNetworkError(nullptr, "Unhandled message %d from %s", int(id), from.c_str());
        break;
    case kNetworkServerInit:
    {
        BitStream in = PacketBody(packet);
        ServerInitialized(packet, in);
        break;
    }
    case kNetworkRemoveRPCs:
    {
        BitStream in = PacketBody(packet);
        int32_t player = 0;
        NetworkViewID view;
        uint32_t mask = 0;
        // The reads run left to right in wire order: player, view, mask. A peer that is not the
        // server refuses the command with the same error, and nothing is removed unless all three
        // were read.
        if (m_PeerType != kNetworkServer || !in.Read(player) || !view.Read(in) || !in.Read(mask))
        {
            LogNetworkError(nullptr, "Failed to read remove RPCs command from %s", from.c_str());
            break;
        }
        RemoveBufferedCalls(player, view, mask);
        break;
    }
    default:
        LogNetworkError(nullptr, "Unhandled message %d from %s", int(id), from.c_str());
        break;
    }
}

// The connection stands, but the session does not yet: this stores the address SendToServer uses
// and announces the client. m_PeerType and m_PlayerID change only when the server's answer
// arrives.
void NetworkManager::ClientConnected(const NetKit::Packet& packet)
{
    m_ServerAddress = packet.systemAddress;
    m_Stream.Reset();
    m_Stream.Write(uint8_t(kNetworkClientInit));
    m_Stream.Write(kProtocolVersion);
    if (!m_Peer->Send(m_Stream, kDefaultPriority, NetKit::kReliableOrdered, kOrderingChannel, m_ServerAddress, false))
        LogNetworkError(nullptr, "Failed to send client init to server.");
    LogNetworkInfo(nullptr, "Connected to %s\n", m_ServerAddress.ToString().c_str());
}

void NetworkManager::RegisterNewPlayer(const NetKit::Packet& packet, NetKit::BitStream& in, const SystemAddress* relayed)
{
    int32_t version = 0;
    if (!in.Read(version))
    {
        LogNetworkError(nullptr, "Failed to read the client init from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    // Indices count up from 1 and are not reused within a session, unlike scope slots. If players
    // 1 and 2 hold slots 0 and 1 and player 1 leaves, the next client becomes player 3 in slot 0.
    const int32_t index = ++m_HighestPlayerID;
    LogNetworkDetail(nullptr, "Network protocol version %d connected", version);
    NetworkPlayerEntry entry;
    entry.playerIndex = index;
    entry.scopeSlot = AllocateScopeSlot();
    // For a proxied client the entry holds the client's own address, while the answer below goes
    // to packet.systemAddress, where the packet came from, with the relay header in front.
    entry.address = relayed != nullptr ? *relayed : packet.systemAddress;
    entry.relayed = relayed != nullptr;
    entry.guid = packet.guid.ToString();
    m_Players.push_back(entry);

    m_Stream.Reset();
    if (relayed != nullptr)
    {
        LogNetworkInfo(nullptr, "Registering new proxied client %s", relayed->ToString().c_str());
        WriteRelayHeader(m_Stream, *relayed);
    }
    // ServerInitialized reads these fields in exactly this order, ending with one 32-bit index for
    // each counted batch, so both sides have to change together.
    m_Stream.Write(uint8_t(kNetworkServerInit));
    m_Stream.Write(kProtocolVersion);
    m_Stream.Write(m_PlayerID);
    m_Stream.Write(index);
    const int32_t count = m_NetworkViewIDAllocator.GetBatchCountPerPlayer();
    m_Stream.Write(uint32_t(m_NetworkViewIDAllocator.GetBatchSize()));
    m_Stream.Write(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_Stream.Write(uint32_t(m_NetworkViewIDAllocator.AllocateBatch(index)));
    LogNetworkDetail(nullptr, "Allocated %d batches of size %d for player %d", count, m_NetworkViewIDAllocator.GetBatchSize(), index);
    if (m_Peer->Send(m_Stream, kDefaultPriority, NetKit::kReliableOrdered, kOrderingChannel, packet.systemAddress, false))
        LogNetworkInfo(nullptr, "Sent initalization to player %d", index);
    else
        LogNetworkError(nullptr, "Failed to send initialization message to new client");
    // The init goes out first, as it gives the client its player ID and view ID batches; the
    // buffered calls follow, and scripts hear of the player last.
    SendBufferedCalls(entry);
    SendToAllObjects(kOnPlayerConnected, MessageData::FromInt(index));
}

void NetworkManager::ServerInitialized(const NetKit::Packet& packet, NetKit::BitStream& in)
{
    int32_t version = 0, server = 0, own = 0;
    uint32_t batchSize = 0, batchCount = 0;
    // Every batch index is 32 bits: a count the packet cannot hold is refused before anything is kept.
    if (!in.Read(version) || !in.Read(server) || !in.Read(own) || !in.Read(batchSize) || !in.Read(batchCount) ||
        batchSize == 0 || batchSize > 0x7fffffffu || uint64_t(batchCount) * 32 > in.GetNumberOfUnreadBits())
    {
        LogNetworkError(nullptr, "Failed to read the server's initialization from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    m_PlayerID = own;
    m_NetworkViewIDAllocator.Reset(int32_t(batchSize), m_MinimumAllocatableViewIDs, server, own);
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        // The result needs no test: the size check above has established 32 unread bits for each
        // batch, 96 for a count of 3.
        in.Read(batch);
        m_NetworkViewIDAllocator.AddOwnBatch(int32_t(batch));
    }
    NetworkPlayerEntry entry;
    entry.playerIndex = server;
    entry.scopeSlot = 0;
    entry.address = packet.systemAddress;
    m_Players.push_back(entry);
    m_PeerType = kNetworkClient;
    m_SendingEnabled = 0xffffffffu;
    // With a proxy, later sends to the server go to the proxy's address instead of the one
    // ClientConnected stored.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    SendToAllObjects(kOnConnectedToServer, MessageData());
    LogNetworkInfo(nullptr, "Set player ID to %d\n", own);
}

void NetworkManager::RemovePlayer(const SystemAddress& address)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].address != address)
            continue;
        m_Players[i].disconnected = true;
        // The entry stays listed, marked as disconnected, while scripts get the message, so they
        // can still look the player up. Its scope slot is freed only after that.
        const NetworkPlayerEntry entry = m_Players[i];
        SendToAllObjects(kOnPlayerDisconnected, MessageData::FromInt(entry.playerIndex));
        if (entry.scopeSlot >= 0 && size_t(entry.scopeSlot) < m_UsedScopeIndices.size())
            m_UsedScopeIndices[size_t(entry.scopeSlot)] = false;
        m_Players.erase(m_Players.begin() + std::ptrdiff_t(i));
        return;
    }
    LogNetworkError(nullptr, "A client which was not in the connected player list disconnected. ???");
}

// Takes the lowest free slot, or adds one when all are in use. A reused slot still carries the
// marks of the player who left, so each view's initial state is set back to unsent and the view is
// put in scope; otherwise the newcomer would count as having received that state already.
int32_t NetworkManager::AllocateScopeSlot()
{
    for (size_t slot = 0; slot < m_UsedScopeIndices.size(); ++slot)
    {
        if (m_UsedScopeIndices[slot])
            continue;
        m_UsedScopeIndices[slot] = true;
        for (NetworkViewRecord* view : m_AllSources)
        {
            if (slot < view->initialStateSent.size())
                view->initialStateSent[slot] = false;
            if (slot >= view->scope.size())
                view->scope.resize(slot + 1, true);
            view->scope[slot] = true;
        }
        return int32_t(slot);
    }
    m_UsedScopeIndices.push_back(true);
    for (NetworkViewRecord* view : m_AllSources)
        view->scope.resize(m_UsedScopeIndices.size(), true);
    return int32_t(m_UsedScopeIndices.size() - 1);
}

int32_t NetworkManager::FindPlayerIndex(const SystemAddress& address) const
{
    for (const NetworkPlayerEntry& entry : m_Players)
        if (entry.address == address)
            return entry.playerIndex;
    return -1;
}

NetworkPlayerEntry* NetworkManager::FindPlayerEntry(const SystemAddress& address)
{
    for (NetworkPlayerEntry& entry : m_Players)
        if (entry.address == address)
            return &entry;
    return nullptr;
}

bool NetworkManager::IsSendingEnabled(const SystemAddress& address, int group)
{
    NetworkPlayerEntry* entry = FindPlayerEntry(address);
    if (entry == nullptr)
    {
        LogNetworkInfo(nullptr, "NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
        return false;
    }
    // Bit n stands for group n and the number wraps at 32, so group 3 tests the value 8 and group
    // 33 the same bit as group 1.
    return (uint32_t(entry->sendGroups) >> (group & 31)) & 1u;
}

uint16_t NetworkManager::GetOwnPort() const
{
    return m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0;
}

core::string NetworkManager::GetIPAddress(int32_t player) const
{
    for (const NetworkPlayerEntry& entry : m_Players)
        if (entry.playerIndex == player)
            return entry.address.IsUnassigned() ? core::string() : core::string(entry.address.ToString(false).c_str());
    return core::string();
}

void NetworkManager::StartPingWorker(PingTime* ping)
{
    // The previous run has ended: joining it only collects the thread.
    m_PingThread.WaitForExit(false);
    m_PingThread.Run(&PingEntry, ping);
}

// One worker runs at a time. The reference is taken before either path, so the ping stays alive
// while it waits. PingQueueStep starts at most one waiting ping a frame.
void NetworkManager::QueuePing(PingTime* ping)
{
    ping->Retain();
    if (m_PingThread.IsRunning())
        m_PingQueue.push_back(ping);
    else
        StartPingWorker(ping);
}

void NetworkManager::PingQueueStep()
{
    if (m_PingQueue.empty() || m_PingThread.IsRunning())
        return;
    PingTime* next = m_PingQueue.front();
    m_PingQueue.pop_front();
    StartPingWorker(next);
}

// A view belongs in m_AllSources and in one of the other two lists, so it must be unregistered
// before it is registered with the other flag. The resize keeps existing scope entries and fills
// new ones with true, one for each scope slot.
void NetworkManager::RegisterView(NetworkViewRecord* view, bool synchronised)
{
    (synchronised ? m_Sources : m_NonSyncSources).push_back(view);
    m_AllSources.push_back(view);
    view->scope.resize(m_UsedScopeIndices.size(), true);
}

void NetworkManager::UnregisterView(NetworkViewRecord* view)
{
    for (std::vector<NetworkViewRecord*>* list : {&m_Sources, &m_NonSyncSources, &m_AllSources})
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] == view)
            {
                list->erase(list->begin() + std::ptrdiff_t(i));
                break;
            }
}

// Searches the synchronised views first. A miss is logged as an error, so this is meant for IDs
// that are expected to exist.
NetworkViewRecord* NetworkManager::FindView(const NetworkViewID& id)
{
    for (std::vector<NetworkViewRecord*>* list : {&m_Sources, &m_NonSyncSources})
        for (NetworkViewRecord* view : *list)
            if (view->viewID == id)
                return view;
    LogNetworkError(nullptr, "View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str());
    return nullptr;
}

void NetworkManager::SetViewID(NetworkViewRecord& view, const NetworkViewID& id)
{
    LogNetworkDetail(nullptr, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", view.viewID.ToString().c_str(), id.ToString().c_str());
    // Only the server knows the other players' addresses. For a view of player 2, player 2 stores
    // its own address and the server the one from its player list, while player 1 leaves the owner
    // unassigned. The server also leaves it unassigned when the owner is not in the list.
    const int32_t owner = m_NetworkViewIDAllocator.FindOwner(id.id, id.isSceneID != 0);
    if (owner == m_PlayerID)
        view.owner = m_Peer->GetInternalID();
    else if (m_PeerType == kNetworkServer)
    {
        view.owner = NetKit::kUnassignedSystemAddress;
        for (const NetworkPlayerEntry& entry : m_Players)
            if (entry.playerIndex == owner)
                view.owner = entry.address;
    }
    else
        view.owner = NetKit::kUnassignedSystemAddress;
    view.scope.resize(m_UsedScopeIndices.size(), true);
    view.viewID = id;
}

bool NetworkManager::SendToServer(const BitStream& stream)
{
    return m_Peer->Send(stream, kDefaultPriority, NetKit::kReliableOrdered, kOrderingChannel, m_ServerAddress, false);
}

NetworkManager* GetNetworkManagerPtr()
{
    return dynamic_object_cast<NetworkManager>(GetManagerFromTable(kNetworkManagerIndex));
}

NetworkManager* GetNetworkManager()
{
    // Player data made without one still pings and answers its addresses;
    // before the classes are numbered there is none to be had.
    return dynamic_object_cast<NetworkManager>(GetOrProduceManagerInTable(kNetworkManagerIndex, TypeOf<NetworkManager>()));
}

namespace
{
// One pair of hooks serves both networking managers, so the object's class decides which update
// runs; a manager of another class is passed over.
void NetworkUpdateHook(GameManager& manager)
{
    if (NetworkManager* network = dynamic_object_cast<NetworkManager>(&manager))
        network->NetworkFrameUpdate();
    else if (MasterServerInterface* master = dynamic_object_cast<MasterServerInterface>(&manager))
        master->NetworkFrameUpdate();
}

void NetworkQuitHook(GameManager& manager)
{
    if (NetworkManager* network = dynamic_object_cast<NetworkManager>(&manager))
        network->NetworkQuit();
    else if (MasterServerInterface* master = dynamic_object_cast<MasterServerInterface>(&manager))
        master->NetworkQuit();
}
} // namespace

ModuleClassRegistrar gNetworkManagerClass([] {
    RegisterNativeClass<NetworkManager, GlobalGameManager>("NetworkManager", "", 149, false);
    RegisterNativeClass<MasterServerInterface, GlobalGameManager>("MasterServerInterface", "", 155, false);
    SetGameManagerNetworkHooks(&NetworkUpdateHook, &NetworkQuitHook);
});
