// The legacy multiplayer layer's global manager (table slot 13): one kit peer,
// the connected players, the per-frame packet pump with its dispatch, the
// initialisation handshake, the script messages about connections, the ping
// worker with its queue, view identifiers and the engine's remote procedures
// with the buffer of calls that late joiners receive.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/String.h"
#include "Runtime/Misc/SerializedTypes.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Threads/Thread.h"
#include "shims/NetKit/NatPunchthrough.h"
#include "shims/NetKit/NetKit.h"

class PingTime;
class ConnectionTester;
class GameObject;
class StatePacker;
class MessageIdentifier;
struct MessageData;

// Engine message ids.
enum NetworkMessageId : uint8_t
{
    kNetworkStateUpdate = 127,
    kNetworkStateInitial = 128,
    kNetworkServerInit = 129,
    kNetworkRemoveRPCs = 130,
    kNetworkClientInit = 131,
    kNetworkProxyClientInit = 132,
    kNetworkProxyStateMarker = 133,
    kNetworkProxyRelay = 134,
    kNetworkProxyRelayed = 135,
    kNetworkProxyServerInit = 136,
};

// A view's state synchronisation.
enum NetworkStateSynchronization
{
    kNetworkStateOff = 0,
    kNetworkStateReliableDelta = 1,
    kNetworkStateUnreliable = 2,
};

enum NetworkPeerType
{
    kNetworkDisconnected = 0,
    kNetworkServer = 1,
    kNetworkClient = 2,
};

// One connected system.
struct NetworkPlayerEntry
{
    int32_t playerIndex = -1;
    int32_t scopeSlot = 0;
    NetKit::SystemAddress address;
    int32_t receiveGroups = -1;
    int32_t sendGroups = -1;
    bool disconnected = false;
    bool relayed = false;
    std::string guid;
};

// A network view as the manager sees it; it stays its owner's, registered
// with the manager while it lives.
struct NetworkViewRecord
{
    NetworkViewID viewID;
    NetKit::SystemAddress owner;
    int32_t group = 0;
    int32_t stateSynchronization = 0;
    std::vector<bool> scope;
    std::vector<bool> initialStateSent;
    GameObject* gameObject = nullptr;
    // The component whose state travels; null when it is gone.
    PPtr<Voror::Component> observed;
    // The values packed or unpacked last, in the packer's stored form.
    std::vector<uint8_t> lastState;
    bool initialStateReceived = false;
};

// One remote call kept for players who connect later.
struct BufferedRemoteCall
{
    std::string name;
    int32_t playerIndex = -1;
    NetworkViewID viewID;
    int32_t group = 0;
    NetKit::BitStream data;
};

class NetworkManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager)
public:
    NetworkManager(MemLabel label, ObjectCreationMode mode);
    ~NetworkManager() override;

    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void Reset() override;
    bool IgnoreInDependencyTracking() const override { return true; }
    VR_DECLARE_OBJECT_TRANSFERS()

    // The kit's start-ups, which no script call of this system reaches.
    bool InitializeServer(uint16_t connections, uint16_t port);
    bool Connect(const char* host, uint16_t port, const char* password);
    void Disconnect(uint32_t timeoutMs, bool resetParameters);

    void NetworkFrameUpdate();
    void NetworkQuit();
    // One arriving packet: its id is byte 0, or byte 9 behind a timestamp (27).
    void DispatchPacket(NetKit::Packet& packet);
    void HandlePacket(uint8_t id);

    int32_t FindPlayerIndex(const NetKit::SystemAddress& address) const;
    NetworkPlayerEntry* FindPlayerEntry(const NetKit::SystemAddress& address);
    bool IsSendingEnabled(const NetKit::SystemAddress& address, int group);
    uint16_t GetOwnPort() const;
    core::string GetIPAddress(int32_t player) const;
    int32_t GetPlayerIndex() const { return m_PlayerID; }
    int32_t GetPeerType() const { return m_PeerType; }
    const std::vector<NetworkPlayerEntry>& GetPlayers() const { return m_Players; }
    NetKit::Peer& GetPeer() { return *m_Peer; }
    NetKit::SystemAddress GetServerAddress() const { return m_ServerAddress; }
    ViewIDAllocator& GetViewIDAllocator() { return m_NetworkViewIDAllocator; }
    int32_t GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }

    // Connects to a server directly or, with the proxy in use, through it: 0,
    // -2 (the proxy cannot be reached) or -3 (the connect cannot start).
    int32_t ConnectToServer(const char* host, uint16_t port, const char* password);
    // A master server's redirect moves the facilitator.
    void ChangeFacilitator(const NetKit::SystemAddress& address);
    const NetKit::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    void SetFacilitatorAddress(const NetKit::SystemAddress& address) { m_FacilitatorAddress = address; }
    // The internal-address connect to a NAT target: the target's first pong
    // connects to it with `password`; 6 silent seconds fail with -5.
    void BeginNatConnect(const NetKit::SystemAddress& target, const NetKit::Guid& guid, const char* password);
    bool IsNatConnectPending() const { return m_NatConnectPending; }
    // The kit's punch-through plug-in; a test's in place of the kit's (null restores it). Not owned.
    void SetNatPunchthroughClient(NetKit::NatPunchthroughClient* client) { m_NatClientOverride = client; }
    void SetNatClientAttached(bool attached);

    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool use) { m_UseProxy = use; }
    const NetKit::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetProxyAddress(const NetKit::SystemAddress& address) { m_ProxyAddress = address; }
    void SetProxyPassword(const char* password) { m_ProxyPassword = password != nullptr ? password : ""; }
    uint16_t GetRelayPort() const { return m_RelayPort; }

    // Starts a connection test against the tester address (phase 1: the NAT-type test); false when none can start.
    bool TestConnection(int32_t phase);
    ConnectionTester* GetConnectionTester() { return m_ConnectionTester.get(); }
    int32_t GetConnectionTesterStatus() const { return m_ConnTesterStatus; }
    const NetKit::SystemAddress& GetConnectionTesterAddress() const { return m_ConnTesterAddress; }
    void SetConnectionTesterAddress(const NetKit::SystemAddress& address) { m_ConnTesterAddress = address; }

    bool GetUseNat() const { return m_UseNat; }
    void SetUseNat(bool useNat) { m_UseNat = useNat; }
    int32_t GetMaxConnections() const { return m_MaxConnections; }
    // The master server the interface left after a redirect: its notices are not a client's.
    void SetOldMasterServerAddress(const NetKit::SystemAddress& address) { m_OldMasterServerAddress = address; }

    // Pings: the worker runs one at a time; the queue drains once a frame.
    void QueuePing(PingTime* ping);
    size_t GetQueuedPingCount() const { return m_PingQueue.size(); }

    // Views.
    void RegisterView(NetworkViewRecord* view, bool synchronised);
    void UnregisterView(NetworkViewRecord* view);
    NetworkViewRecord* FindView(const NetworkViewID& id);
    void SetViewID(NetworkViewRecord& view, const NetworkViewID& id);
    int32_t AllocateScopeSlot();
    // Gives the views of the game object, then of its transform's children
    // depth first, the identifiers in order. `count` comes back as the
    // identifiers left over, or -1 when they ran out.
    void AssignViewIDs(GameObject& gameObject, const NetworkViewID* ids, int32_t& count);

    // State synchronisation.
    void SetScope(NetworkViewRecord& view, int32_t slot, bool inScope);
    // A slot beyond the view's scope bits is put in scope first.
    bool IsInScope(NetworkViewRecord& view, int32_t slot);
    void SetInitialStateSent(NetworkViewRecord& view, int32_t slot, bool sent);
    // Writes the state message into `stream`; answers whether any value changed.
    bool PackState(NetworkViewRecord& view, NetKit::BitStream& stream, std::vector<uint8_t>* newState, const std::vector<uint8_t>& previous,
        uint8_t id);
    void SendState(NetworkViewRecord& view, const NetKit::SystemAddress& address, bool broadcast);
    // The current packet, a 127 or 128 from `sender`.
    void ReceiveState(const NetKit::SystemAddress& sender, const uint8_t* data, uint32_t length);
    void UnpackState(NetworkViewRecord& view, NetKit::BitStream& stream, double timestamp, int32_t sender, uint8_t id);

    // Remote calls.
    void RelayCall(const char* name, int32_t mode, const NetworkViewID& viewID, int32_t group, uint32_t timestamp,
        const NetKit::SystemAddress& sender, const NetKit::BitStream& data);
    void SendCallToOthers(const char* name, const NetKit::BitStream& data, int priority, const NetKit::SystemAddress& excluded,
        uint32_t timestamp, int32_t group);
    void BufferCall(const char* name, int32_t player, const NetworkViewID& viewID, int32_t group, const NetKit::BitStream& data);
    void SendBufferedCalls(const NetworkPlayerEntry& player);
    void RemoveBufferedCalls(int32_t player, const NetworkViewID& viewID, uint32_t groupMask);
    const std::list<BufferedRemoteCall>& GetBufferedCalls() const { return m_RPCBuffer; }

    // The engine's procedures, run by the kit while this manager handles a call.
    void RequestViewIDBatch(const NetKit::RemoteCallParameters& call);
    void ReceiveViewIDBatch(const NetKit::RemoteCallParameters& call);
    void NetworkDestroy(const NetKit::RemoteCallParameters& call);
    void NetworkInstantiate(const NetKit::RemoteCallParameters& call);

    void LogNetworkError(const Object* object, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void LogNetworkInfo(const Object* object, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void LogNetworkDetail(const Object* object, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // The prefabs network instantiation may clone, by their asset's GUID.
    struct PrefabEntry
    {
        VororGUID guid;
        PPtr<GameObject> prefab;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(guid, "first");
            transfer.Transfer(prefab, "second");
        }
    };
    std::vector<PrefabEntry> m_AssetToPrefab;

private:
    void SendToAllObjects(const MessageIdentifier& message, const MessageData& data);
    void Instantiate(const VororGUID& guid, uint8_t component, const float* placement, const std::vector<NetworkViewID>& ids,
        int32_t senderPlayer, uint32_t timestamp);
    void ClientConnected(const NetKit::Packet& packet);
    // Relayed: the proxied client's own address, reached through the proxy.
    void RegisterNewPlayer(const NetKit::Packet& packet, NetKit::BitStream& in, const NetKit::SystemAddress* relayed = nullptr);
    bool HandleFacilitatorPacket(uint8_t id);
    bool HandleProxyPacket(uint8_t id);
    void HandleRelayed();
    void HandleNatResult(uint8_t id);
    void ReceivePong();
    bool ResolveProxyAddress();
    NetKit::NatPunchthroughClient& NatClient() { return m_NatClientOverride ? *m_NatClientOverride : m_NatClient; }
    void ResetHelpers();
    void ServerInitialized(const NetKit::Packet& packet, NetKit::BitStream& in);
    void RemovePlayer(const NetKit::SystemAddress& address);
    void PingQueueStep();
    void StartPingWorker(PingTime* ping);
    bool SendToServer(const NetKit::BitStream& stream);
    // Packs or unpacks the observed component's values; false for a kind that cannot travel.
    bool SerializeObserved(NetworkViewRecord& view, Voror::Component& observed, StatePacker& packer, double timestamp, int32_t sender);
    void SendStates();
    bool SendStateTo(const NetworkPlayerEntry& entry, const NetKit::BitStream& stream, int reliability);
    // A remote call to one player: directly, or through the proxy for a relayed one.
    bool SendCallTo(const NetworkPlayerEntry& entry, const char* name, const NetKit::BitStream& data, int priority, uint32_t timestamp);
    // Message 134 naming `destination`, in front of what the proxy forwards there.
    static void WriteRelayHeader(NetKit::BitStream& out, const NetKit::SystemAddress& destination);
    bool IsClientUsingProxy() const { return m_PeerType == kNetworkClient && m_UseProxy; }

    bool m_MessageProcessing = true;
    float m_Sendrate = 15.0f;
    float m_LastSendTime = -1.0f;
    int32_t m_PeerType = kNetworkDisconnected;
    int32_t m_PlayerID = -1;
    int32_t m_HighestPlayerID = 0;
    int32_t m_MinimumAllocatableViewIDs = 100;
    NetKit::Peer* m_Peer = nullptr;
    NetKit::Packet* m_Packet = nullptr;
    NetKit::BitStream m_Stream;
    NetKit::SystemAddress m_ServerAddress;
    core::string m_ConnectPassword;
    std::list<BufferedRemoteCall> m_RPCBuffer;
    std::vector<NetworkViewRecord*> m_Sources;
    std::vector<NetworkViewRecord*> m_NonSyncSources;
    std::vector<NetworkViewRecord*> m_AllSources;
    std::vector<NetworkPlayerEntry> m_Players;
    int32_t m_DebugLevel = 0;
    ViewIDAllocator m_NetworkViewIDAllocator;
    uint32_t m_SendingEnabled = 0;
    std::vector<bool> m_UsedScopeIndices;
    bool m_UseNat = false;
    int32_t m_MaxConnections = 0;
    NetKit::SystemAddress m_OldMasterServerAddress;
    bool m_UseProxy = false;
    NetKit::SystemAddress m_ProxyAddress;
    core::string m_ProxyPassword;
    uint16_t m_RelayPort = 0;
    NetKit::NatPunchthroughClient m_NatClient;
    NetKit::NatPunchthroughClient* m_NatClientOverride = nullptr;
    bool m_NatClientAttached = false;
    NetKit::Guid m_NatTargetGuid;
    NetKit::SystemAddress m_NatTargetAddress;
    NetKit::SystemAddress m_FacilitatorAddress;
    NetKit::SystemAddress m_PreviousFacilitatorAddress;
    bool m_NatConnectPending = false;
    double m_NatConnectStart = 0;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int32_t m_ConnTesterStatus = -1;
    NetKit::SystemAddress m_ConnTesterAddress;
    Thread m_PingThread;
    std::deque<PingTime*> m_PingQueue;
};

// Table slot 13; null when the player data holds no network manager.
NetworkManager* GetNetworkManagerPtr();
// Slot 13, or a manager made for the slot when the player data had none;
// null only while the engine's classes are not registered.
NetworkManager* GetNetworkManager();

// Seconds of the time manager's real time since start-up; the kit's clock
// while there is no time manager.
double GetNetworkTime();

// One of the layer's script messages, to every active game object or the test's sink.
void SendNetworkMessage(const MessageIdentifier& message, const MessageData& data);

// The proxy server's host name ("" by default: nothing outside is contacted).
void SetProxyServerHost(const char* host);
const char* GetProxyServerHost();

// Where the manager's script messages go: every active game object unless a
// test listens in its place (null restores that).
typedef void (*NetworkMessageSink)(const MessageIdentifier& message, const MessageData& data);
void SetNetworkMessageSink(NetworkMessageSink sink);

struct ModuleClassRegistrar;
extern ModuleClassRegistrar gNetworkManagerClass;
