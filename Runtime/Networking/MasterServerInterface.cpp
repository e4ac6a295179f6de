/*
 * Registers this host with a master server and fetches lists of other hosts from it. Registration
 * travels over the network manager's peer, queries over the object's own m_Peer, and both share
 * m_MasterServerAddress and m_GameType. A request made before the link is up sets a pending flag
 * and returns; when HandlePacket sees the connection accepted, it clears the flag and makes the
 * same call again. NetworkFrameUpdate drives the periodic host updates and drains m_Peer. The row
 * identifier sent back by the master server is kept so that later updates can name the same row.
 */
#include "Runtime/Networking/MasterServerInterface.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Networking/LocalAddress.h"
#include "Runtime/Networking/NetworkManager.h"

using NetKit::BitStream;
using NetKit::DatabaseCell;
using NetKit::SystemAddress;

namespace
{
std::string s_MasterServerHost;

constexpr double kRegistrationSpacing = 2.0;
constexpr double kQueryPeerIdleSeconds = 20.0;
constexpr size_t kAddressSlot = 16;

// Values carried by kOnMasterServerEvent. The first three match, in order, the checks RegisterHost
// makes before it sends anything.
enum MasterServerEvent
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

// For a failed connection the value is either the id of the packet that reported it or a negative
// code for a local failure: -2 when the query peer cannot start, -3 when its connect fails, -5
// when the registration connect fails.
void Event(const MessageIdentifier& message, int value)
{
    SendNetworkMessage(message, MessageData::FromInt(value));
}

void Error(const char* text)
{
    DebugLogMessage(text, 0, "", 0, kLogModeError);
}

NetworkManager* Manager()
{
    return GetNetworkManagerPtr();
}

DatabaseCell NumericCell(const char* column, double value)
{
    DatabaseCell cell;
    cell.column = column;
    cell.type = NetKit::kCellNumeric;
    cell.present = true;
    cell.number = value;
    return cell;
}

DatabaseCell TextCell(const char* column, const core::string& text)
{
    DatabaseCell cell;
    cell.column = column;
    cell.type = NetKit::kCellString;
    cell.present = true;
    cell.text = text.c_str();
    return cell;
}

// Column names are left out: UpdateCells builds its cells in a fixed order, so equal positions
// mean equal columns.
bool SameCell(const DatabaseCell& a, const DatabaseCell& b)
{
    return a.type == b.type && a.present == b.present && a.number == b.number && a.text == b.text && a.bytes == b.bytes;
}

// A numeric cell as an int32; values beyond its range or not numbers at all are 0.
int32_t CellInt(const DatabaseCell& cell)
{
    // The range is checked before the cast because converting a double that does not fit an int32
    // is undefined. Fractions are cut towards zero: 12.9 gives 12, while 3000000000 gives 0.
    if (!cell.present || cell.type != NetKit::kCellNumeric || !std::isfinite(cell.number) || cell.number < -2147483648.0 ||
        cell.number > 2147483647.0)
        return 0;
    return int32_t(cell.number);
}

const DatabaseCell* CellAt(const std::vector<DatabaseCell>& row, size_t position)
{
    // A row that is too short and a cell marked absent look the same to the caller: both are null.
    return position < row.size() && row[position].present ? &row[position] : nullptr;
}

// An address written by the kit: the IPv4 part bit-complemented, then the port.
bool ReadAddress(BitStream& in, SystemAddress& out)
{
    uint32_t complemented = 0;
    uint16_t port = 0;
    if (!in.Read(complemented) || !in.Read(port))
        return false;
    // The output is written only after both reads succeed, so a short message leaves it alone. A
    // stored 0x3F57FFFE becomes 0xC0A80001.
    out.binaryAddress = ~complemented;
    out.port = port;
    return true;
}

bool IsSet(const SystemAddress& address)
{
    return !address.IsUnassigned() && address.binaryAddress != 0;
}
} // namespace

void SetMasterServerHost(const char* host)
{
    s_MasterServerHost = host != nullptr ? host : "";
}

const char* GetMasterServerHost()
{
    return s_MasterServerHost.c_str();
}

MasterServerInterface::MasterServerInterface(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Peer = NetKit::Peer::Create();
    // A zero address means not resolved yet; the port is already valid, and
    // ResolveMasterServerAddress carries it over to the address it finds.
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = kDefaultPort;
    // Starts the idle clock now, so the 20 seconds in NetworkFrameUpdate are not measured from
    // zero.
    m_LastQueryTime = GetNetworkTime();
}

MasterServerInterface::~MasterServerInterface()
{
    CleanupBeforeDestroy();
}

void MasterServerInterface::CleanupBeforeDestroy()
{
    if (m_Peer != nullptr)
    {
        NetKit::Peer::Destroy(m_Peer);
        // The null makes a second call harmless, which the destructor relies on, and is what
        // NetworkFrameUpdate and NetworkQuit test for.
        m_Peer = nullptr;
    }
}

// The body is empty, so no registration or query state is stored with the object.
template<class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction&)
{
}

VR_DEFINE_OBJECT_TRANSFERS(MasterServerInterface)

void MasterServerInterface::SetDatabaseClients(NetKit::LightweightDatabaseClient* query, NetKit::LightweightDatabaseClient* registration)
{
    m_QueryClientOverride = query;
    m_RegistrationClientOverride = registration;
}

bool MasterServerInterface::ResolveMasterServerAddress()
{
    // The lookup runs only while the address is unset. A new SetMasterServerHost therefore takes
    // effect after NetworkQuit has zeroed the address, and a redirect's address is not replaced by
    // another lookup.
    if (IsSet(m_MasterServerAddress))
        return true;
    const std::string address = s_MasterServerHost.empty() ? std::string() : NetKit::LookupHostName(s_MasterServerHost.c_str());
    SystemAddress resolved;
    if (address.empty() || !resolved.FromText(address.c_str(), m_MasterServerAddress.port))
    {
        Error("Cannot resolve master server address, you must be connected to the internet before using it or set the address to something "
              "accessible to you.");
        return false;
    }
    m_MasterServerAddress = resolved;
    return true;
}

MasterServerInterface::Link MasterServerInterface::EnsureRegistrationConnection()
{
    NetworkManager* manager = Manager();
    if (manager == nullptr || !ResolveMasterServerAddress())
        return kLinkFailed;
    NetKit::Peer& peer = manager->GetPeer();
    // Only an established connection counts as up. Otherwise a connect is started and the caller
    // gets kLinkConnecting, which it must remember in its own pending flag, or the request is lost
    // once the link comes up.
    if (peer.IsActive() && peer.IsConnected(m_MasterServerAddress))
        return kLinkUp;
    const std::string host = m_MasterServerAddress.ToString(false);
    if (!peer.Connect(host.c_str(), m_MasterServerAddress.port, "", 0, 0, 12, 500, 0))
    {
        Error("Internal error while attempting to connect to master server\n");
        Event(kOnFailedToConnectToMasterServer, -5);
        return kLinkFailed;
    }
    manager->LogNetworkInfo(nullptr, "Attempting to connect to master server at %s:%d", host.c_str(), int(m_MasterServerAddress.port));
    return kLinkConnecting;
}

void MasterServerInterface::RegisterHost(const core::string& gameType, const core::string& gameName, const core::string& comment)
{
    const double now = GetNetworkTime();
    // Calls are dropped silently while a registration waits for its connection, or within 2
    // seconds of the last row sent. SendHostUpdate moves the same time, so a call 1.5 seconds
    // after a periodic update is dropped too.
    if (m_PendingRegister || now - m_LastHostUpdateTime < kRegistrationSpacing)
        return;
    NetworkManager* manager = Manager();
    if (gameType.empty())
    {
        Error("Empty game type given during host registration, aborting");
        Event(kOnMasterServerEvent, kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        Error("Empty game name given during host registration, aborting");
        Event(kOnMasterServerEvent, kRegistrationFailedGameName);
        return;
    }
    // An own port of 0 is taken to mean that no server is running, so there would be nothing to
    // advertise.
    if (manager == nullptr || manager->GetOwnPort() == 0)
    {
        Error("It's not possible to register a host until it is running.");
        Event(kOnMasterServerEvent, kRegistrationFailedNoServer);
        return;
    }
    // When HandlePacket repeats the call, the arguments are references to these very members, so
    // they are copied before the members are assigned.
    const core::string type = gameType, name = gameName, text = comment;
    m_GameType = type;
    m_GameName = name;
    m_Comment = text;
    if (!m_RegistrationAttached)
    {
        // The flag keeps the plug-in from being attached twice; UnregisterHost clears it when it
        // detaches.
        manager->GetPeer().AttachPlugin(&RegistrationClient());
        m_RegistrationAttached = true;
    }
    const Link link = EnsureRegistrationConnection();
    if (link != kLinkUp)
    {
        // Connecting: the registration goes out when the master server accepts (14).
        m_PendingRegister = link == kLinkConnecting;
        return;
    }
    // The result is ignored because a registration is sent even when nothing changed. The call
    // must still come first: it fills m_Cells, which SendUpdateRow sends and the log line reads at
    // positions 2 to 4.
    UpdateCells();
    m_LastHostUpdateTime = now;
    // -1 stands for a row without an identifier yet; the master server's reply supplies one.
    SendUpdateRow(-1);
    manager->LogNetworkDetail(nullptr,
        "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
        manager->GetUseNat() ? "" : "non-", m_GameName.c_str(), CellInt(m_Cells[2]), CellInt(m_Cells[3]),
        CellInt(m_Cells[4]) != 0 ? "password protected" : "not password protected", m_Comment.c_str());
    m_Registered = true;
}

void MasterServerInterface::SendUpdateRow(int32_t rowId)
{
    if (!RegistrationClient().UpdateRow(m_MasterServerAddress, m_Options, m_GameType.c_str(), "", 1, rowId, m_Cells))
        Error("Failed to send the host update to the master server");
}

bool MasterServerInterface::UpdateCells()
{
    NetworkManager* manager = Manager();
    char addresses[kInterfaceAddressSlots][kInterfaceAddressSlotSize] = {};
    int32_t count = GetIPv4InterfaceAddresses(addresses);
    if (count <= 0)
    {
        Error("Could not retrieve internal IP address. Host registration failed.");
        count = 0;
    }
    // On a non-dedicated server the host plays too and is added to both numbers: 3 connected
    // players and a limit of 8 are published as 4 and 9.
    const int extra = m_IsDedicatedServer ? 0 : 1;
    std::vector<DatabaseCell> cells;
    // The order of these cells is part of the format. ReadHostList finds them by position, four
    // places further on: the NAT cell is 0 here and 4 there, the comment 7 here and 11 there.
    cells.push_back(NumericCell("NAT", manager != nullptr && manager->GetUseNat() ? 1 : 0));
    cells.push_back(TextCell("Game name", m_GameName));
    cells.push_back(NumericCell("Connected players", double(manager != nullptr ? manager->GetPlayers().size() : 0) + extra));
    cells.push_back(NumericCell("Player limit", double(manager != nullptr ? manager->GetMaxConnections() : 0) + extra));
    cells.push_back(NumericCell("Password protected", manager != nullptr && manager->GetPeer().HasIncomingPassword() ? 1 : 0));
    DatabaseCell ip;
    ip.column = "IP address";
    ip.type = NetKit::kCellBinary;
    ip.present = true;
    // Whole 16-byte slots are copied, padding included, so two addresses make 32 bytes and the
    // reader can split them by size alone.
    ip.bytes.assign(&addresses[0][0], &addresses[0][0] + size_t(count) * kInterfaceAddressSlotSize);
    cells.push_back(ip);
    cells.push_back(NumericCell("Port", manager != nullptr ? manager->GetOwnPort() : 0));
    cells.push_back(TextCell("Comment", m_Comment));
    bool same = cells.size() == m_Cells.size();
    for (size_t i = 0; same && i < cells.size(); ++i)
        same = SameCell(cells[i], m_Cells[i]);
    // False tells SendHostUpdate that there is nothing to send. Clearing m_Cells beforehand makes
    // the sizes differ and so forces a send.
    if (same)
        return false;
    m_Cells.swap(cells);
    return true;
}

void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    if (m_PendingHostUpdate)
    {
        manager->LogNetworkInfo(nullptr, "Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    const Link link = EnsureRegistrationConnection();
    if (link != kLinkUp)
    {
        // Set only while connecting. After an outright failure it stays false, so the next
        // periodic update can try again.
        m_PendingHostUpdate = link == kLinkConnecting;
        return;
    }
    // Leaves m_LastHostUpdateTime as it was, so once the interval has passed the frame update
    // compares the cells on every frame and sends the first change it finds.
    if (!UpdateCells())
        return;
    m_LastHostUpdateTime = GetNetworkTime();
    SendUpdateRow(m_RowID);
    if (m_RowID == -1)
        manager->LogNetworkInfo(nullptr, "Sent new host update to master server");
    else
        manager->LogNetworkInfo(nullptr, "Sent host update to master server with identifier %d", m_RowID);
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* manager = Manager();
    if (manager != nullptr && manager->GetPeer().IsConnected(m_MasterServerAddress))
    {
        // The row is removed before the fields below are cleared, because the request needs the
        // game type and row identifier they hold.
        RegistrationClient().RemoveRow(m_MasterServerAddress, m_GameType.c_str(), "", m_RowID);
        if (manager->GetPeerType() == kNetworkServer && m_RegistrationAttached)
        {
            manager->GetPeer().DetachPlugin(&RegistrationClient());
            m_RegistrationAttached = false;
        }
    }
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::QueryHostList(const core::string& gameType)
{
    // Taken before any check, so even a call that is refused or still waiting postpones the idle
    // shutdown of the query peer.
    m_LastQueryTime = GetNetworkTime();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        Error("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    const core::string type = gameType;
    // ReadHostList stamps this type on the hosts it adds, and the repeated call after connecting
    // reads it back from here.
    m_GameType = type;
    if (!ResolveMasterServerAddress())
        return;
    // With the link already up the query goes out at once. The repeated call from HandlePacket
    // takes this path after a new connection is accepted.
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_MasterServerAddress))
    {
        if (!QueryClient().QueryTable(m_MasterServerAddress, m_GameType.c_str(), ""))
            Error("Failed to send the host list query to the master server");
        return;
    }
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, 0))
    {
        Event(kOnFailedToConnectToMasterServer, -2);
        return;
    }
    if (!m_QueryAttached)
    {
        m_Peer->AttachPlugin(&QueryClient());
        m_QueryAttached = true;
    }
    const std::string host = m_MasterServerAddress.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_MasterServerAddress.port, "", 0, 0, 12, 500, 0))
    {
        // A full peer is only logged; any other connect failure also raises the event with -3.
        if (m_Peer->NumberOfConnections() >= m_Peer->GetMaximumNumberOfPeers())
            Error("Internal error while connecting to master server. Too many connected peers.");
        else
        {
            Error("Internal error while attempting to connect to master server.");
            Event(kOnFailedToConnectToMasterServer, -3);
        }
        return;
    }
    // Set only after Connect has succeeded. Were it set on a failure, later calls would return at
    // the pending check with no connection under way to clear it.
    m_PendingQuery = true;
}

void MasterServerInterface::ClearPending()
{
    m_PendingRegister = false;
    m_PendingQuery = false;
    m_PendingHostUpdate = false;
}

void MasterServerInterface::ReadHostList(BitStream& in)
{
    NetKit::DatabaseTable table;
    if (!table.Read(in))
    {
        Error("Received malformed data in the host list from the master server\n");
        return;
    }
    // Rows are appended, so the caller empties m_HostList first. A bad row is skipped and the rest
    // are still read.
    for (const std::vector<DatabaseCell>& row : table.rows)
    {
        const DatabaseCell* name = CellAt(row, 5);
        const DatabaseCell* addresses = CellAt(row, 9);
        const DatabaseCell* port = CellAt(row, 10);
        const DatabaseCell* guid = CellAt(row, 12);
        // These cells are required. The port test also turns away a value that is not a number or
        // does not fit an int32, since CellInt makes those 0.
        if (name == nullptr || addresses == nullptr || addresses->bytes.empty() || port == nullptr || CellInt(*port) == 0 || guid == nullptr)
        {
            Error("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.gameType = m_GameType;
        if (const DatabaseCell* nat = CellAt(row, 4))
            host.useNat = CellInt(*nat);
        host.gameName = name->text.c_str();
        if (const DatabaseCell* players = CellAt(row, 6))
            host.connectedPlayers = CellInt(*players);
        if (const DatabaseCell* limit = CellAt(row, 7))
            host.playerLimit = CellInt(*limit);
        if (const DatabaseCell* password = CellAt(row, 8))
            host.passwordProtected = CellInt(*password) != 0;
        host.port = CellInt(*port);
        if (const DatabaseCell* comment = CellAt(row, 11))
            host.comment = comment->text.c_str();
        host.guid = guid->text.c_str();
        const std::vector<uint8_t>& bytes = addresses->bytes;
        // A size that is not a multiple of 16 loses only the addresses: the host is still added,
        // with an empty IP list. 48 bytes give up to three addresses, 40 give none.
        if (bytes.size() % kAddressSlot != 0)
            LogFormat(kLogModeError, 0, "Malformed data inside IP information packet. Size was %d", int(bytes.size()));
        else
            for (size_t slot = 0; slot < bytes.size() / kAddressSlot; ++slot)
            {
                const char* text = reinterpret_cast<const char*>(bytes.data() + slot * kAddressSlot);
                // The length is bounded by the slot, so a text that fills all 16 bytes without a
                // terminator does not run into the next one.
                const size_t length = strnlen(text, kAddressSlot);
                if (length == 0)
                    break;
                host.IP.push_back(core::string(std::string(text, length).c_str()));
            }
        m_HostList.push_back(host);
    }
}

void MasterServerInterface::HandlePacket(NetKit::Packet& packet)
{
    if (packet.length == 0 || packet.data == nullptr)
        return;
    NetworkManager* manager = Manager();
    // True only when there is a manager, which is why the server branches below use it without
    // another null check.
    const bool server = manager != nullptr && manager->GetPeerType() == kNetworkServer;
    const std::string from = packet.systemAddress.ToString();
    const uint8_t id = packet.data[0];
    BitStream in(packet.data, packet.length);
    // Skips the id byte already read above, so the cases start at their own data.
    in.IgnoreBits(8);
    auto info = [&](const char* format, const char* text) {
        if (manager != nullptr)
            manager->LogNetworkInfo(nullptr, format, text);
    };
    switch (id)
    {
    case NetKit::kIdConnectionRequestAccepted:
        info("Connected to master server at %s", from.c_str());
        if (m_PendingRegister)
        {
            // The flag is cleared before the call because RegisterHost returns at once while it is
            // set; the query and the host update below follow the same order.
            m_PendingRegister = false;
            RegisterHost(m_GameType, m_GameName, m_Comment);
        }
        if (m_PendingQuery)
        {
            m_PendingQuery = false;
            QueryHostList(m_GameType);
        }
        if (m_PendingHostUpdate)
        {
            m_PendingHostUpdate = false;
            SendHostUpdate();
        }
        break;
    case NetKit::kIdConnectionAttemptFailed:
        LogFormat(kLogModeError, 0, "Failed to connect to master server at %s", from.c_str());
        Event(kOnFailedToConnectToMasterServer, id);
        ClearPending();
        // Stops the periodic updates in NetworkFrameUpdate until another registration or update is
        // sent.
        m_Registered = false;
        break;
    case NetKit::kIdAlreadyConnected:
        Error("Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
        Event(kOnFailedToConnectToMasterServer, id);
        m_PendingQuery = false;
        break;
    case NetKit::kIdDisconnectionNotification:
        info("%s", "Disconnected from master server");
        Event(kOnDisconnectedFromMasterServer, id);
        m_PendingQuery = false;
        break;
    case NetKit::kIdConnectionLost:
        if (server)
        {
            info("%s", "Lost connection to master server, reconnecting and resending host info");
            // The flags must go first, or SendHostUpdate would take the lost update for one still
            // waiting and ignore this one. It then starts a new connection, and the row follows
            // once that is accepted.
            ClearPending();
            m_Registered = false;
            // The master server may have dropped the row: the cells go again even when unchanged.
            m_Cells.clear();
            SendHostUpdate();
        }
        else
        {
            Error("Connection with master server lost");
            Event(kOnDisconnectedFromMasterServer, id);
            m_PendingQuery = false;
        }
        break;
    case NetKit::kIdConnectionBanned:
        Error("Temporarily banned from the master server");
        Event(kOnFailedToConnectToMasterServer, id);
        break;
    case NetKit::kIdDatabaseQueryReply:
        info("%s", "Incoming host list query response from master server.");
        // The old list goes before parsing, so a malformed table leaves the list empty; the event
        // is sent either way.
        m_HostList.clear();
        ReadHostList(in);
        Event(kOnMasterServerEvent, kHostListReceived);
        break;
    case NetKit::kIdDatabaseUnknownTable:
        Error("Unkown game type");
        break;
    case NetKit::kIdDatabaseIncorrectPassword:
        Error("Incorrect master server password");
        break;
    case kMasterServerIdentifier:
    {
        uint32_t identifier = 0;
        if (!in.Read(identifier))
        {
            LogFormat(kLogModeError, 0, "Unknown message from master server (%s) %d", from.c_str(), int(id));
            break;
        }
        if (manager != nullptr)
            manager->LogNetworkInfo(nullptr, "Received identifier %u from master server", identifier);
        Event(kOnMasterServerEvent, kRegistrationSucceeded);
        // From here on SendHostUpdate names this row instead of sending -1.
        m_RowID = int32_t(identifier);
        break;
    }
    case kMasterServerRedirect:
    {
        SystemAddress master, facilitator;
        // Both addresses are read before anything changes, so a truncated redirect leaves the
        // current master server in use.
        if (!ReadAddress(in, master) || !ReadAddress(in, facilitator))
        {
            LogFormat(kLogModeError, 0, "Unknown message from master server (%s) %d", from.c_str(), int(id));
            break;
        }
        // Copied before the member is overwritten: the manager is told the old address, and a
        // server needs it to close that connection.
        const SystemAddress old = m_MasterServerAddress;
        if (manager != nullptr)
        {
            manager->ChangeFacilitator(facilitator);
            manager->SetOldMasterServerAddress(old);
        }
        m_MasterServerAddress = master;
        // Both calls that follow refuse to run while their pending flag is set, so requests meant
        // for the old server are dropped here.
        ClearPending();
        m_Registered = false;
        // The new master server has none of this host's cells.
        m_Cells.clear();
        if (server)
        {
            manager->GetPeer().CloseConnection(old, true, 0, 3);
            info("Redirecting master server host updates to %s", master.ToString().c_str());
            info("Changing facilitator location to %s", facilitator.ToString().c_str());
            SendHostUpdate();
        }
        else
        {
            info("Redirecting master server host list queries to %s", master.ToString().c_str());
            info("Changing facilitator location to %s", facilitator.ToString().c_str());
            // The query peer is shut down and its plug-in detached, so QueryHostList sees an
            // inactive peer, starts it again, attaches the plug-in and connects to the new
            // address.
            m_Peer->Shutdown(200);
            if (m_QueryAttached)
            {
                m_Peer->DetachPlugin(&QueryClient());
                m_QueryAttached = false;
            }
            QueryHostList(m_GameType);
        }
        break;
    }
    case kMasterServerMessage:
    {
        uint32_t length = 0;
        // The claimed length is held against the bytes really left before a string of that size is
        // made: 100 with 40 bytes remaining is refused.
        if (!in.Read(length) || length > in.GetNumberOfUnreadBits() / 8)
        {
            LogFormat(kLogModeError, 0, "Unknown message from master server (%s) %d", from.c_str(), int(id));
            break;
        }
        if (length >= 1)
        {
            std::string text(length, '\0');
            in.ReadBytes(text.data(), length);
            LogFormat(kLogModeLog, 0, "Message from master server: %s", text.c_str());
        }
        break;
    }
    default:
        LogFormat(kLogModeError, 0, "Unknown message from master server (%s) %d", from.c_str(), int(id));
        break;
    }
}

void MasterServerInterface::NetworkFrameUpdate()
{
    if (m_Peer == nullptr)
        return;
    const double now = GetNetworkTime();
    // An update rate of 0 or less turns periodic updates off. A registration still waiting for its
    // connection holds them back, since it will send the cells itself.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastHostUpdateTime > double(m_UpdateRate) && m_GameName.size() >= 2 && !m_PendingRegister)
        SendHostUpdate();
    if (!m_Peer->IsActive())
        return;
    // The query peer is closed after more than 20 seconds without a QueryHostList call, unless
    // this host is registered or about to be. The next query starts it again.
    if (!m_Registered && !m_PendingRegister && now - m_LastQueryTime > kQueryPeerIdleSeconds)
        m_Peer->Shutdown(50);
    // Handled before it is released, because HandlePacket reads the packet's own memory.
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::NetworkQuit()
{
    // The peer is only shut down, not destroyed, and the query plug-in stays attached with its
    // flag set, so a later QueryHostList can start the same peer again.
    if (m_Peer != nullptr)
        m_Peer->Shutdown(100);
    m_HostList.clear();
    // Back to the unresolved state, so the next use looks the host name up again and a redirect
    // does not outlast the session.
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = kDefaultPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    ClearPending();
    m_RowID = -1;
    m_Registered = false;
    m_UpdateRate = 10;
    m_IsDedicatedServer = false;
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return dynamic_object_cast<MasterServerInterface>(GetManagerFromTable(kMasterServerInterfaceIndex));
}
