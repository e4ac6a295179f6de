/*
 * Runs a reachability test over a peer of its own and turns the tester's answer into a status
 * number. Start opens the connection; each Update checks the clock, then feeds received packets to
 * HandlePacket, which sends the request once connected and calls End on a final answer. A positive
 * m_Phase means the test is running. End clears it as it stores the status, which stays at -1
 * until then.
 */
#include "Runtime/Networking/ConnectionTester.h"

#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Networking/NetworkManager.h"

namespace
{
std::string s_TesterAddress;

template<class... Arguments>
void Info(const char* format, Arguments... arguments)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->LogNetworkInfo(nullptr, format, arguments...);
}

// Message 108's NAT types, 0-4, as statuses.
int32_t StatusOfNatType(uint8_t type)
{
    static const int32_t kStatuses[] = {kConnTestPublicIPIsConnectable, kConnTestNATPunchthroughFullCone,
        kConnTestNATPunchthroughAddressRestrictedCone, kConnTestLimitedNATPunchthroughPortRestricted, kConnTestLimitedNATPunchthroughSymmetric};
    // The table order is the order of the type numbers on the wire: 3 gives 5, 4 gives 6, and a
    // type past the end, such as 5, gives -2.
    return type < sizeof kStatuses / sizeof kStatuses[0] ? kStatuses[type] : kConnTestError;
}
} // namespace

void SetConnectionTesterAddress(const char* address)
{
    s_TesterAddress = address != nullptr ? address : "";
}

const char* GetConnectionTesterAddress()
{
    // The pointer leads into the shared string, so it holds only until the next
    // SetConnectionTesterAddress.
    return s_TesterAddress.c_str();
}

ConnectionTester::ConnectionTester(const NetKit::SystemAddress& tester, int32_t phase, std::unique_ptr<NetKit::NatTypeDetectionClient> natTest)
    : m_Phase(phase), m_Peer(NetKit::Peer::Create()), m_NatTest(std::move(natTest)), m_Address(tester)
{
    if (m_NatTest)
        m_Peer->AttachPlugin(m_NatTest.get());
}

ConnectionTester::~ConnectionTester()
{
    // The peer was given a bare pointer to the plug-in, so the order matters: detach it, free it,
    // then destroy the peer.
    if (m_NatTest)
        m_Peer->DetachPlugin(m_NatTest.get());
    m_NatTest.reset();
    NetKit::Peer::Destroy(m_Peer);
}

bool ConnectionTester::Start(double now)
{
    m_StartTime = now;
    const std::string host = m_Address.ToString(false);
    return (m_Peer->IsActive() || m_Peer->Startup(1, 30, 0)) && m_Peer->Connect(host.c_str(), m_Address.port, "", 0, 0, 12, 500, 0);
}

void ConnectionTester::End(int32_t status)
{
    m_Status = status;
    m_Phase = 0;
}

int32_t ConnectionTester::Update(double now)
{
    // The clock comes before the packets: once more than 60 seconds have passed, an answer still
    // queued no longer counts, because End clears the phase and the loop below is skipped.
    if (IsRunning() && now - m_StartTime > kTimeoutSeconds)
    {
        DebugLogMessage("Timeout during connection test", 0, "", 0, kLogModeLog);
        End(kConnTestError);
    }
    // HandlePacket can end the test, so both conditions are checked again before each Receive, and
    // packets behind the deciding one stay unread.
    while (m_Peer->IsActive() && IsRunning())
    {
        NetKit::Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
    return m_Status;
}

void ConnectionTester::HandlePacket(const NetKit::Packet& packet)
{
    if (packet.length == 0 || packet.data == nullptr)
        return;
    const uint8_t id = packet.data[0];
    const std::string from = packet.systemAddress.ToString();
    switch (id)
    {
    case NetKit::kIdAlreadyConnected:
        Info("%s", "Already connected to connection tester, attempting to trigger new test.");
        [[fallthrough]];
    case NetKit::kIdConnectionRequestAccepted:
        RequestTest();
        return;
    case NetKit::kIdConnectionAttemptFailed:
        Info("Failed to connect to connection tester at %s", from.c_str());
        End(kConnTestError);
        break;
    case NetKit::kIdNoFreeIncomingConnections:
        DebugLogMessage("The connection tester is not accepting new connections, test finished.", 0, "", 0, kLogModeError);
        End(kConnTestError);
        break;
    case NetKit::kIdDisconnectionNotification:
        Info("%s", "Disconnected from connection tester.");
        End(kConnTestError);
        break;
    case NetKit::kIdConnectionLost:
        DebugLogMessage("Lost connection to connection tester.", 0, "", 0, kLogModeError);
        End(kConnTestError);
        break;
    case NetKit::kIdConnectionBanned:
        Info("%s", "The connection tester has banned this connection.");
        End(kConnTestError);
        break;
    case NetKit::kIdNatTypeDetectionResult:
    {
        // The type is the second byte; a packet holding only its id gives -2, as an unknown type
        // does.
        const int32_t status = packet.length >= 2 ? StatusOfNatType(packet.data[1]) : kConnTestError;
        if (status == kConnTestError)
            DebugLogMessage("Connection Tester returned invalid NAT type.", 0, "", 0, kLogModeError);
        End(status);
        break;
    }
    case kConnTestPortBlocked:
        End(kConnTestPublicIPPortBlocked);
        break;
    default:
    {
        NetworkManager* manager = GetNetworkManagerPtr();
        if (manager != nullptr)
            manager->LogNetworkInfo(nullptr, "Received invalid message type %d from connection tester at %s", int(id), from.c_str());
        // Returning skips the Shutdown below, so a message that is not understood leaves the
        // connection open and the test running.
        return;
    }
    }
    m_Peer->Shutdown(200);
}

void ConnectionTester::RequestTest()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (m_Phase == 1)
    {
        Info("%s", "Starting NAT connection test.");
        if (m_NatTest == nullptr || !m_NatTest->DetectNATType(m_Address))
            DebugLogMessage("Failed to start the NAT connection test", 0, "", 0, kLogModeError);
        return;
    }
    const uint16_t port = manager != nullptr ? manager->GetOwnPort() : 0;
    NetKit::BitStream request;
    // The id goes first because receivers tell messages apart by their first byte; the 16-bit port
    // after it is 0 when there is no manager.
    request.Write(uint8_t(kConnTestRequest));
    request.Write(port);
    if (!m_Peer->Send(request, 1, 2, 0, m_Address, false))
        DebugLogMessage("Failed to send the connection test request", 0, "", 0, kLogModeError);
    Info("Connection Tester requesting test on external IP and port %d", int(port));
}

void ConnectionTester::ReportConnectable()
{
    // This outcome does not come through HandlePacket. With the phase cleared, the next Update
    // reads no more packets and returns 2.
    End(kConnTestPublicIPIsConnectable);
    m_Peer->Shutdown(200);
}
