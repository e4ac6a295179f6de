/*
 * Drives a NetworkManager and a ConnectionTester through NAT connects, proxy relaying, connection
 * testing and facilitator messages, all on loopback. Most input is handed straight to the
 * dispatcher as hand-built packets, so a test decides both the bytes and the claimed sender. Where
 * a real conversation is needed, a second manager, a proxy double or a silent peer answers, and
 * the test alternates updates with draining that peer's queue. Timeouts are reached by setting a
 * fake clock and running one more frame. Results are read from the manager's state, the captured
 * console and the shared log of sent messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Networking/ConnectionTester.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace helper_tests
{
using networktest::Sent;

// The packet borrows the vector's storage and owns nothing, so the vector must outlive it and must
// not be resized while it is in use. The parameter is non-const because the packet's data pointer
// is writable.
NetKit::Packet InjectedFrom(std::vector<uint8_t>& bytes, const NetKit::SystemAddress& from)
{
    NetKit::Packet packet;
    packet.systemAddress = from;
    packet.length = uint32_t(bytes.size());
    packet.data = bytes.data();
    return packet;
}

std::vector<uint8_t> BytesOf(const NetKit::BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

NetKit::SystemAddress Loopback(uint16_t port)
{
    NetKit::SystemAddress address;
    address.FromText("127.0.0.1", port);
    return address;
}

// The manager is both kept here and entered in the manager table, so code that looks it up there
// finds the same instance the test holds.
struct Helpers : ::testing::Test
{
    void SetUp() override
    {
        // The message log is shared between tests; without clearing it, Sent() could match an
        // event of an earlier test.
        networktest::Messages().clear();
        manager = networktest::NewManager();
        SetManagerInTable(kNetworkManagerIndex, manager);
    }
    void TearDown() override
    {
        // The table entry goes first, so the table does not hold a pointer to a deleted manager.
        SetManagerInTable(kNetworkManagerIndex, nullptr);
        networktest::DeleteManager(manager);
    }
    void Inject(const NetKit::BitStream& stream, const NetKit::SystemAddress& from)
    {
        // A local buffer is enough because DispatchPacket is called directly and the packet is not
        // queued on a peer. For the same reason nobody has to deallocate it.
        std::vector<uint8_t> bytes = BytesOf(stream);
        NetKit::Packet packet = InjectedFrom(bytes, from);
        manager->DispatchPacket(packet);
    }
    // Built before SetUp runs, so it is already there when the manager is created. Tests move time
    // by assigning to the static Now().
    networktest::FakeClock clock;
    NetworkManager* manager = nullptr;
};

TEST_F(Helpers, OnlyThePongOfTheNatTargetConnectsWithThePassword)
{
    // The target: a server that takes only the right password.
    NetworkManager* target = networktest::NewManager();
    ASSERT_TRUE(target->InitializeServer(2, 0));
    target->GetPeer().SetIncomingPassword("secret", 6);
    // The server was started with port 0, so the port it really got has to be read back before
    // anybody can address it.
    const NetKit::SystemAddress targetAddress = Loopback(target->GetOwnPort());
    manager->BeginNatConnect(targetAddress, NetKit::Guid{5}, "secret");
    NetKit::BitStream pong;
    pong.Write(uint8_t(NetKit::kIdPong));
    ConsoleCapture console;
    // Same host as the target but another port: the sender is compared with its port, so this pong
    // is logged and the attempt stays pending with the peer still inactive.
    Inject(pong, Loopback(9));
    EXPECT_TRUE(manager->IsNatConnectPending());
    EXPECT_FALSE(manager->GetPeer().IsActive());
    Inject(pong, targetAddress);
    EXPECT_FALSE(manager->IsNatConnectPending());
    EXPECT_EQ(console.Count("Received pong from 127.0.0.1:9"), 1u) << console.Get();
    // Both managers need updates, since the target has to accept the connection. Becoming a client
    // also shows that the password given to BeginNatConnect was passed on, because the target
    // demands it.
    ASSERT_TRUE(networktest::UpdateUntil({manager, target}, [&] { return manager->GetPeerType() == kNetworkClient; }));
    networktest::DeleteManager(target);
}

TEST_F(Helpers, ANatConnectWithoutAnyPongFailsAfterSixSeconds)
{
    manager->BeginNatConnect(Loopback(9), NetKit::Guid{5}, "");
    // 5.9 and 6.0 enclose the limit: still pending at the first, given up in the frame where the
    // clock reads exactly 6.0.
    networktest::FakeClock::Now() = 5.9;
    manager->NetworkFrameUpdate();
    EXPECT_TRUE(manager->IsNatConnectPending());
    // Capturing starts after the first frame, so the count below covers the frame that gives up.
    ConsoleCapture console;
    networktest::FakeClock::Now() = 6.0;
    manager->NetworkFrameUpdate();
    EXPECT_FALSE(manager->IsNatConnectPending());
    EXPECT_TRUE(Sent("OnFailedToConnect", -5));
    EXPECT_EQ(console.Count("Unable to connect internally to NAT target(s), no response."), 1u);
}

TEST_F(Helpers, TheProxysRelayPortAnswerReportsTheServerInitialisation)
{
    ASSERT_TRUE(manager->InitializeServer(2, 0));
    const NetKit::SystemAddress proxy = Loopback(10746);
    manager->SetProxyAddress(proxy);
    // Port 0 in the answer is reported as event -1, a real port such as 4321 as -2. The order
    // matters too: the relay port checked after the loop is the one from the last case.
    const struct
    {
        uint16_t port;
        int event;
    } cases[] = {{0, -1}, {4321, -2}};
    for (const auto& c : cases)
    {
        // Both cases send the same message name, so the log is emptied to keep each check on its
        // own answer.
        networktest::Messages().clear();
        NetKit::BitStream answer;
        answer.Write(uint8_t(kNetworkProxyServerInit));
        answer.Write(int32_t(3));
        answer.Write(c.port);
        Inject(answer, proxy);
        EXPECT_TRUE(Sent("OnServerInitialized", c.event)) << c.port;
    }
    EXPECT_EQ(manager->GetRelayPort(), 4321);
}

TEST_F(Helpers, ARelayedMessageIsDispatchedByItsInnerIdBehindATimestamp)
{
    ASSERT_TRUE(manager->InitializeServer(2, 0));
    manager->SetDebugLevel(2);
    const NetKit::SystemAddress proxy = Loopback(10746);
    const NetKit::SystemAddress origin = Loopback(6000);
    // Builds a 7-byte header (id 1, address 4, port 2), then an optional 9-byte timestamp (id 1,
    // time 8), then the inner id. The inner id therefore sits at offset 7, or at 16 behind a
    // timestamp.
    auto relayed = [&](bool timestamp, uint8_t inner) {
        NetKit::BitStream message;
        message.Write(uint8_t(kNetworkProxyRelayed));
        // The address travels bitwise complemented; the reader has to invert it again, as
        // ProxyDouble::Pump does for the opposite direction.
        message.Write(~origin.binaryAddress);
        message.Write(origin.port);
        if (timestamp)
        {
            message.Write(uint8_t(NetKit::kIdTimestamp));
            message.Write(uint64_t(1234));
        }
        message.Write(inner);
        // Of the inner messages built here, the client's init is the one with a payload, an int32
        // after its id.
        if (inner == kNetworkClientInit)
            message.Write(int32_t(1));
        return message;
    };
    ConsoleCapture console;
    Inject(relayed(true, kNetworkStateUpdate), proxy);
    EXPECT_EQ(console.Count("State update from client 127.0.0.1:6000, through proxy"), 1u) << console.Get();
    // The same unknown id is sent with and without a timestamp and both must be reported as 200.
    // If the timestamp were not skipped, its own id would be reported for the first.
    Inject(relayed(true, 200), proxy);
    Inject(relayed(false, 200), proxy);
    EXPECT_EQ(console.Count("Unhandled relayed message 200 from 127.0.0.1:6000"), 2u);
    EXPECT_EQ(manager->GetProxyAddress(), proxy);

    // A relayed client's init makes a relayed player.
    Inject(relayed(false, kNetworkClientInit), proxy);
    // The player is entered under the origin's address, not the proxy's, although the packet came
    // from the proxy.
    ASSERT_EQ(manager->GetPlayers().size(), 1u);
    EXPECT_TRUE(manager->GetPlayers()[0].relayed);
    EXPECT_EQ(manager->GetPlayers()[0].address, origin);
    EXPECT_EQ(console.Count("Registering new proxied client 127.0.0.1:6000"), 1u);

    // Each stream gets its own seed, 41, 42 and 43, so the damage differs between streams but can
    // be repeated.
    uint32_t seed = 41;
    for (const NetKit::BitStream& stream : {relayed(true, kNetworkStateInitial), relayed(false, kNetworkClientInit), relayed(true, 11)})
    {
        dynamic_array<uint8_t> original;
        const std::vector<uint8_t> bytes = BytesOf(stream);
        original.assign(bytes.data(), bytes.data() + bytes.size());
        // There is no expectation inside the callback: the check is that dispatching damaged bytes
        // returns at all, whatever the manager makes of them.
        testsupport::ForEachDamagedCopy(original, "VR_NETWORK_FUZZ_RUNS", 200, seed++, [&](const dynamic_array<uint8_t>& damaged) {
            // The damaged bytes arrive const while a packet needs writable data, hence a copy of
            // just that length.
            std::vector<uint8_t> copy(damaged.begin(), damaged.end());
            NetKit::Packet packet = InjectedFrom(copy, proxy);
            manager->DispatchPacket(packet);
        });
    }
}

// The calls a proxy was asked to forward: each 134 message's destination and
// the remote call behind it, by name.
struct ProxyDouble
{
    struct Forwarded
    {
        NetKit::SystemAddress destination;
        std::string call;
    };
    // One record for all instances, which lets a test read it without the object. The constructor
    // empties it, so a new double starts with no calls.
    static std::vector<Forwarded>& Calls()
    {
        static std::vector<Forwarded> calls;
        return calls;
    }
    ProxyDouble() : peer(NetKit::Peer::Create())
    {
        Calls().clear();
        peer->Startup(4, 0, 0);
        // Peers are told this address, so it is built from the port the peer reports after
        // Startup.
        address = Loopback(peer->GetInternalID().port);
    }
    ~ProxyDouble() { NetKit::Peer::Destroy(peer); }
    // Drains what has arrived and returns at once; nothing calls it in the background, so a test
    // has to pump between the manager's updates.
    void Pump()
    {
        while (NetKit::Packet* packet = peer->Receive())
        {
            // More than 7 bytes means there is at least one byte behind the header, so reading
            // inner[0] below stays inside the packet.
            if (packet->length > 7 && packet->data[0] == kNetworkProxyRelay)
            {
                NetKit::BitStream in(packet->data, packet->length);
                uint8_t id = 0;
                uint32_t complemented = 0;
                Forwarded f;
                in.Read(id);
                in.Read(complemented);
                in.Read(f.destination.port);
                f.destination.binaryAddress = ~complemented;
                const uint8_t* inner = packet->data + 7;
                // A timestamp takes 9 bytes, its id and a 64-bit time, and moves the real message
                // id behind it.
                const size_t at = inner[0] == NetKit::kIdTimestamp ? 9 : 0;
                // The length is tested before inner[at] is read: behind a timestamp the packet
                // needs at least 17 bytes for the id at offset 16 to exist.
                if (packet->length > 7 + at && inner[at] == NetKit::kIdRemoteCall)
                {
                    // What remains is the length less header, timestamp and id: a 40-byte packet
                    // without a timestamp leaves 32 bytes for the call.
                    NetKit::BitStream call(inner + at + 1, packet->length - 7 - at - 1);
                    // Zeroed, so a name that cannot be read leaves an empty string rather than
                    // stray characters.
                    char name[64] = {};
                    call.ReadCompressedString(name, sizeof name);
                    f.call = name;
                }
                else
                    f.call = "#" + std::to_string(int(inner[at]));
                Calls().push_back(f);
            }
            // Comes last because inner points into the packet's data; the recorded entry holds
            // copies and survives this.
            peer->DeallocatePacket(packet);
        }
    }
    NetKit::Peer* peer;
    NetKit::SystemAddress address;
};

// A relayed player gets the buffered calls and the relayed ones through the
// proxy, behind a 134 header naming it; a direct player's never pass there.
TEST_F(Helpers, RemoteCallsToARelayedPlayerGoThroughTheProxy)
{
    ProxyDouble proxy;
    ASSERT_TRUE(manager->InitializeServer(4, 0));
    manager->SetProxyAddress(proxy.address);
    manager->SetUseProxy(true);
    // The server's own peer opens the connection to the proxy; forwarded messages leave over this
    // link.
    ASSERT_TRUE(manager->GetPeer().Connect("127.0.0.1", proxy.address.port, "", 0));
    ASSERT_TRUE(networktest::UpdateUntil({manager}, [&] {
        proxy.Pump();
        return manager->GetPeer().IsConnected(proxy.address);
    }));
    NetKit::BitStream arguments;
    arguments.Write(int32_t(7));
    const NetKit::SystemAddress origin = Loopback(6000);
    // No player exists yet, so this call can reach the relayed player later only out of the
    // buffer.
    manager->RelayCall("Ping", 6, NetworkViewID(), 0, 55, Loopback(7000), arguments);

    NetKit::BitStream init;
    init.Write(uint8_t(kNetworkProxyRelayed));
    init.Write(~origin.binaryAddress);
    init.Write(origin.port);
    init.Write(uint8_t(kNetworkClientInit));
    init.Write(int32_t(1));
    Inject(init, proxy.address);
    ASSERT_EQ(manager->GetPlayers().size(), 1u);
    manager->RelayCall("Pong", 1, NetworkViewID(), 0, 56, Loopback(7000), arguments);
    ConsoleCapture console;
    // The sender is now the relayed player itself, so the call must not be sent back to it.
    manager->RelayCall("Pong", 1, NetworkViewID(), 0, 57, origin, arguments);
    auto names = [] {
        std::vector<std::string> out;
        for (const ProxyDouble::Forwarded& f : ProxyDouble::Calls())
            out.push_back(f.call);
        return out;
    };
    ASSERT_TRUE(networktest::UpdateUntil({manager}, [&] {
        proxy.Pump();
        return ProxyDouble::Calls().size() >= 3;
    }));
    // The order is part of the check: the init precedes the buffered call, and that precedes the
    // call made after the player joined.
    EXPECT_EQ(names(), (std::vector<std::string>{"#" + std::to_string(int(kNetworkServerInit)), "Ping", "Pong"}))
        << "its init, the buffered call, the relayed one; not its own call back";
    for (const ProxyDouble::Forwarded& f : ProxyDouble::Calls())
        EXPECT_EQ(f.destination, origin);
    EXPECT_EQ(console.Count("Couldn't send RPC function"), 0u);
}

// A tester that is never run: its packets are handed in.
std::unique_ptr<ConnectionTester> IdleTester()
{
    return std::make_unique<ConnectionTester>(Loopback(10737), 2);
}

TEST_F(Helpers, TheTestersAnswersMapToStatuses)
{
    // For id 108 the second byte picks the status, so {108, 3} gives 5. A value without a mapping
    // (5) and a missing byte both end in -2. Ids 254 and 15 decide by themselves.
    const struct
    {
        std::vector<uint8_t> bytes;
        int32_t status;
    } cases[] = {
        {{108, 0}, 2}, {{108, 1}, 7}, {{108, 2}, 8}, {{108, 3}, 5}, {{108, 4}, 6}, {{108, 5}, -2}, {{108}, -2}, {{254}, 3}, {{15}, -2},
    };
    for (const auto& c : cases)
    {
        // An answer ends the test it belongs to, so each case needs a tester that is still
        // running.
        std::unique_ptr<ConnectionTester> tester = IdleTester();
        std::vector<uint8_t> bytes = c.bytes;
        ConsoleCapture console;
        tester->HandlePacket(InjectedFrom(bytes, Loopback(10737)));
        EXPECT_EQ(tester->GetStatus(), c.status) << int(bytes[0]) << " " << (bytes.size() > 1 ? int(bytes[1]) : -1);
        EXPECT_FALSE(tester->IsRunning());
        // Id 15 also gives -2, but not by way of a NAT type, so the message is expected for 108
        // alone.
        if (bytes[0] == 108 && c.status == -2)
        {
            EXPECT_EQ(console.Count("Connection Tester returned invalid NAT type."), 1u);
        }
    }
    // An unknown id leaves the test running.
    std::unique_ptr<ConnectionTester> tester = IdleTester();
    std::vector<uint8_t> odd{99};
    tester->HandlePacket(InjectedFrom(odd, Loopback(10737)));
    EXPECT_TRUE(tester->IsRunning());
    EXPECT_EQ(tester->GetStatus(), -1);
}

TEST_F(Helpers, ASilentTesterEndsInAnErrorAfterItsMinute)
{
    // A tester that accepts the connection and never answers.
    NetKit::Peer* silent = NetKit::Peer::Create();
    ASSERT_TRUE(silent->Startup(2, 30, 0));
    const NetKit::SystemAddress testerAddress = Loopback(silent->GetInternalID().port);
    manager->SetConnectionTesterAddress(testerAddress);
    ASSERT_TRUE(manager->TestConnection(2));
    bool requested = false;
    ASSERT_TRUE(networktest::UpdateUntil({manager}, [&] {
        while (NetKit::Packet* packet = silent->Receive())
        {
            // Once set, the flag stays set, so later packets in the queue cannot undo it. The loop
            // still goes on to release each of them.
            requested = requested || (packet->length == 3 && packet->data[0] == kConnTestRequest);
            silent->DeallocatePacket(packet);
        }
        return requested;
    }));
    // At 60 the status is still undecided (-1); the frame at 61 turns it into the error.
    networktest::FakeClock::Now() = 60;
    manager->NetworkFrameUpdate();
    EXPECT_EQ(manager->GetConnectionTesterStatus(), -1);
    ConsoleCapture console;
    networktest::FakeClock::Now() = 61;
    manager->NetworkFrameUpdate();
    EXPECT_EQ(manager->GetConnectionTesterStatus(), -2);
    EXPECT_EQ(console.Count("Timeout during connection test"), 1u);
    // Reaching the manager's own peer from the tester means it can be connected to.
    NetKit::BitStream incoming;
    incoming.Write(uint8_t(NetKit::kIdNewIncomingConnection));
    Inject(incoming, testerAddress);
    // The success replaces the timeout's -2, so a late incoming connection still counts after the
    // test has ended.
    EXPECT_EQ(manager->GetConnectionTesterStatus(), 2);
    NetKit::Peer::Destroy(silent);
}

TEST_F(Helpers, NatResultsAndFacilitatorMessagesReadOnlyWhatIsThere)
{
    const NetKit::SystemAddress facilitator = Loopback(50005);
    manager->SetFacilitatorAddress(facilitator);
    NetKit::BitStream notConnected;
    notConnected.Write(uint8_t(NetKit::kIdNatTargetNotConnected));
    notConnected.Write(uint64_t(77));
    NetKit::BitStream failed;
    failed.Write(uint8_t(NetKit::kIdNatPunchthroughFailed));
    // A single boolean after the id, unlike the 64-bit target id in the message above.
    failed.Write(true);
    ConsoleCapture console;
    Inject(notConnected, facilitator);
    Inject(failed, facilitator);
    EXPECT_EQ(console.Count("NAT target 77 not connected to NAT facilitator 127.0.0.1:50005"), 1u) << console.Get();
    EXPECT_TRUE(Sent("OnFailedToConnect", 69));
    EXPECT_TRUE(Sent("OnFailedToConnect", 73));
    // Two bytes follow the id, too few for a 64-bit target id such as notConnected carries, so the
    // message must be dropped without an event.
    std::vector<uint8_t> shortOne{NetKit::kIdNatTargetUnresponsive, 1, 2};
    NetKit::Packet packet = InjectedFrom(shortOne, facilitator);
    manager->DispatchPacket(packet);
    EXPECT_FALSE(Sent("OnFailedToConnect", 71));
}
} // namespace helper_tests
} // namespace
