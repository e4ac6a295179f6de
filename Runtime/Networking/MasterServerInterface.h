// The master server client (table slot 14): a server advertises itself as a
// row of eight cells in its game type's table, over the network manager's own
// peer so that the master server sees the game's address; host lists are
// queried over a peer of this interface. Results reach scripts through
// "OnMasterServerEvent", "OnFailedToConnectToMasterServer" and
// "OnDisconnectedFromMasterServer". Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "shims/NetKit/LightweightDatabase.h"
#include "shims/NetKit/NetKit.h"

enum MasterServerMessageId : uint8_t
{
    kMasterServerIdentifier = 200,
    kMasterServerRedirect = 201,
    kMasterServerMessage = 202,
};

struct HostData
{
    int32_t useNat = 0;
    core::string gameType;
    core::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<core::string> IP;
    int32_t port = 0;
    bool passwordProtected = false;
    core::string comment;
    core::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager)
public:
    static constexpr uint16_t kDefaultPort = 23466;

    MasterServerInterface(MemLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;
    void CleanupBeforeDestroy() override;
    bool IgnoreInDependencyTracking() const override { return true; }
    VR_DECLARE_OBJECT_TRANSFERS()

    void RegisterHost(const core::string& gameType, const core::string& gameName, const core::string& comment);
    void SendHostUpdate();
    bool UpdateCells();
    void UnregisterHost();
    void QueryHostList(const core::string& gameType);
    void HandlePacket(NetKit::Packet& packet);
    bool ResolveMasterServerAddress();

    void NetworkFrameUpdate();
    void NetworkQuit();

    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    const NetKit::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const NetKit::SystemAddress& address) { m_MasterServerAddress = address; }
    int32_t GetRowIdentifier() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    void SetUpdateInterval(int32_t seconds) { m_UpdateRate = seconds; }
    void SetDedicatedServer(bool dedicated) { m_IsDedicatedServer = dedicated; }
    NetKit::Peer& GetQueryPeer() { return *m_Peer; }
    const std::vector<NetKit::DatabaseCell>& GetCells() const { return m_Cells; }

    // The database clients of the query and registration peers; a test's in
    // place of the kit's (null restores them). Not owned.
    void SetDatabaseClients(NetKit::LightweightDatabaseClient* query, NetKit::LightweightDatabaseClient* registration);

private:
    NetKit::LightweightDatabaseClient& QueryClient() { return m_QueryClientOverride ? *m_QueryClientOverride : m_QueryClient; }
    NetKit::LightweightDatabaseClient& RegistrationClient()
    {
        return m_RegistrationClientOverride ? *m_RegistrationClientOverride : m_RegistrationClient;
    }
    enum Link
    {
        kLinkFailed,
        kLinkConnecting,
        kLinkUp,
    };
    // Connects the network manager's peer to the master server when it is not.
    Link EnsureRegistrationConnection();
    void SendUpdateRow(int32_t rowId);
    void ReadHostList(NetKit::BitStream& in);
    void ClearPending();

    NetKit::Peer* m_Peer = nullptr;
    NetKit::LightweightDatabaseClient m_QueryClient;
    NetKit::LightweightDatabaseClient m_RegistrationClient;
    NetKit::LightweightDatabaseClient* m_QueryClientOverride = nullptr;
    NetKit::LightweightDatabaseClient* m_RegistrationClientOverride = nullptr;
    bool m_RegistrationAttached = false;
    bool m_QueryAttached = false;
    bool m_PendingRegister = false;
    bool m_PendingQuery = false;
    bool m_PendingHostUpdate = false;
    core::string m_GameType;
    core::string m_GameName;
    core::string m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_RowID = -1;
    bool m_Registered = false;
    double m_LastHostUpdateTime = -1000.0;
    NetKit::SystemAddress m_MasterServerAddress;
    int32_t m_UpdateRate = 10;
    std::vector<NetKit::DatabaseCell> m_Cells;
    bool m_IsDedicatedServer = false;
    uint8_t m_Options[3] = {2, 0, 0};
    double m_LastQueryTime = 0;
};

// Table slot 14; null when the player data holds none.
MasterServerInterface* GetMasterServerInterfacePtr();

// The master server's host name ("" by default: nothing outside is contacted).
void SetMasterServerHost(const char* host);
const char* GetMasterServerHost();
