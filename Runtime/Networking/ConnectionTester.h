// Asks a connection tester what kind of address translation this system is
// behind: a direct test (253 with the own port, answered by 254 or 108) or a
// NAT-type test through the kit's detection plug-in. A test that hears
// nothing for 60 seconds ends with -2.
#pragma once

#include <cstdint>
#include <memory>

#include "shims/NetKit/NatPunchthrough.h"
#include "shims/NetKit/NetKit.h"

enum ConnectionTesterStatus
{
    kConnTestError = -2,
    kConnTestUndetermined = -1,
    kConnTestPublicIPIsConnectable = 2,
    kConnTestPublicIPPortBlocked = 3,
    kConnTestLimitedNATPunchthroughPortRestricted = 5,
    kConnTestLimitedNATPunchthroughSymmetric = 6,
    kConnTestNATPunchthroughFullCone = 7,
    kConnTestNATPunchthroughAddressRestrictedCone = 8,
};

enum ConnectionTesterMessageId : uint8_t
{
    kConnTestRequest = 253,
    kConnTestPortBlocked = 254,
};

class ConnectionTester
{
public:
    static constexpr double kTimeoutSeconds = 60.0;
    static constexpr uint16_t kDefaultPort = 10737;

    // Phase 1 runs the NAT-type test through `natTest` (may be null); other positive phases the direct test.
    ConnectionTester(const NetKit::SystemAddress& tester, int32_t phase, std::unique_ptr<NetKit::NatTypeDetectionClient> natTest = nullptr);
    ~ConnectionTester();

    // Connects the tester's own peer to the tester; false when that cannot start.
    bool Start(double now);
    // Runs one frame of the test: its time-out and every packet of its peer. The status.
    int32_t Update(double now);
    void HandlePacket(const NetKit::Packet& packet);
    void RequestTest();
    // The manager's own peer heard from the tester: reachable from outside.
    void ReportConnectable();

    int32_t GetStatus() const { return m_Status; }
    bool IsRunning() const { return m_Phase > 0; }
    NetKit::Peer& GetPeer() { return *m_Peer; }

private:
    void End(int32_t status);

    int32_t m_Status = kConnTestUndetermined;
    int32_t m_Phase;
    NetKit::Peer* m_Peer;
    NetKit::NatPunchthroughClient m_NatClient;
    std::unique_ptr<NetKit::NatTypeDetectionClient> m_NatTest;
    NetKit::SystemAddress m_Address;
    double m_StartTime = 0;
};

// The tester's IPv4 text ("" by default: no test reaches outside).
void SetConnectionTesterAddress(const char* address);
const char* GetConnectionTesterAddress();
