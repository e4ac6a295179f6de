/*
 * Runs real peers against each other over loopback and checks connecting, refusal, delivery,
 * remote calls, plug-ins and identifiers. The fixture starts a server for each test and reads back
 * its port for the clients to dial. Nothing is received unless a test pumps: PumpUntil drains the
 * peers it is given into logs, and the assertions then look at those logs. The logs grow through a
 * test, so an earlier packet still satisfies a later search unless the log is cleared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shims/NetKit/NetKit.h"
#include "shims/NetKit/NetTransport.h"

namespace
{
namespace peer_tests
{
using namespace NetKit;

// A copy of one received packet. The bytes are copied because the packet itself goes back to its
// peer as soon as it is logged.
struct Arrived
{
    uint8_t id;
    SystemAddress from;
    std::vector<uint8_t> data;
};

// Both peers pumped until `done` holds; a failure guard, not a measure of time.
template<class Done>
bool PumpUntil(std::vector<std::pair<Peer*, std::vector<Arrived>*>> peers, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the clock, so a condition that already holds returns true
    // without pumping. Every peer whose progress matters has to be in the list, since one that is
    // left out has its packets left waiting.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Each peer is drained until Receive gives null before the next has its turn. The id is
        // the first byte of the data, and it stays in the logged copy as well.
        for (auto& [peer, log] : peers)
            while (Packet* packet = peer->Receive())
            {
                log->push_back({packet->data[0], packet->systemAddress, std::vector<uint8_t>(packet->data, packet->data + packet->length)});
                peer->DeallocatePacket(packet);
            }
    }
    return true;
}

bool Has(const std::vector<Arrived>& log, uint8_t id)
{
    for (const Arrived& a : log)
        if (a.id == id)
            return true;
    return false;
}

class NetKitPeers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = Peer::Create();
        ASSERT_TRUE(server->Startup(4, 30, 0));
        // The server is started without a fixed port, and the one it really has is read back, so
        // tests need not agree on a number.
        port = server->GetInternalID().port;
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        // Clients go before the server they may still be connected to.
        for (Peer* client : clients)
            Peer::Destroy(client);
        Peer::Destroy(server);
    }
    Peer* NewClient()
    {
        Peer* client = Peer::Create();
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. The client is recorded here so that TearDown destroys it.
        EXPECT_TRUE(client->Startup(1, 30, 0));
        clients.push_back(client);
        return client;
    }
    Peer* server = nullptr;
    std::vector<Peer*> clients;
    uint16_t port = 0;
    std::vector<Arrived> serverLog, clientLog;
};

TEST_F(NetKitPeers, APasswordConnectsAndBothReliabilitiesArrive)
{
    server->SetIncomingPassword("pw", 2);
    Peer* client = NewClient();
    ASSERT_TRUE(client->Connect("127.0.0.1", port, "pw", 2));
    ASSERT_TRUE(PumpUntil({{server, &serverLog}, {client, &clientLog}},
        [&] { return Has(clientLog, kIdConnectionRequestAccepted) && Has(serverLog, kIdNewIncomingConnection); }));
    // The server is the only peer this client talks to, so the sender of its latest packet is the
    // server's address.
    const SystemAddress serverAddress = clientLog.back().from;
    EXPECT_EQ(serverAddress.port, port);
    EXPECT_TRUE(client->IsConnected(serverAddress));
    EXPECT_EQ(server->NumberOfConnections(), 1);

    const uint8_t reliable[] = {200, 1, 2, 3};
    const uint8_t sequenced[] = {201, 9};
    ASSERT_TRUE(client->Send(reliable, sizeof reliable, 1, kReliableOrdered, 0, serverAddress, false));
    ASSERT_TRUE(client->Send(sequenced, sizeof sequenced, 1, kUnreliableSequenced, 0, serverAddress, false));
    ASSERT_TRUE(PumpUntil({{server, &serverLog}, {client, &clientLog}}, [&] { return Has(serverLog, 200) && Has(serverLog, 201); }));
    // The two messages use different reliabilities and may arrive in either order, so only the sum
    // of the last two entries is checked: 4 + 2 bytes.
    EXPECT_EQ(serverLog.back().data.size() + serverLog[serverLog.size() - 2].data.size(), 6u);

    client->Shutdown(200);
    // The client has shut down, so from here only the server is pumped.
    ASSERT_TRUE(PumpUntil({{server, &serverLog}}, [&] { return Has(serverLog, kIdDisconnectionNotification); }));
    EXPECT_EQ(server->NumberOfConnections(), 0);
}

TEST_F(NetKitPeers, AWrongPasswordAndAFullServerAreRefused)
{
    // One cause of refusal at a time: a wrong password with room for 4, then the right password
    // with room for none.
    const struct { const char* password; uint16_t limit; uint8_t expected; } cases[] = {
        {"nope", 4, kIdInvalidPassword},
        {"pw", 0, kIdNoFreeIncomingConnections},
    };
    for (const auto& c : cases)
    {
        // The limit is given at Startup, so each case needs a new server. The new one is stored in
        // the fixture for TearDown to destroy, and its port has to be read again.
        Peer::Destroy(server);
        server = Peer::Create();
        ASSERT_TRUE(server->Startup(c.limit, 30, 0));
        server->SetIncomingPassword("pw", 2);
        port = server->GetInternalID().port;
        Peer* client = NewClient();
        // Without this the refusal from the first case would still be in the log during the
        // second. The server's log can stay, as no case may put a new connection in it.
        clientLog.clear();
        ASSERT_TRUE(client->Connect("127.0.0.1", port, c.password, int(std::string(c.password).size())));
        ASSERT_TRUE(PumpUntil({{server, &serverLog}, {client, &clientLog}}, [&] { return Has(clientLog, c.expected); })) << c.password;
        EXPECT_FALSE(Has(clientLog, kIdConnectionRequestAccepted));
        EXPECT_FALSE(Has(serverLog, kIdNewIncomingConnection));
    }
}

// Statics carry the result out, because the callback is registered as a plain function and has no
// object of its own.
struct CallSeen
{
    static inline std::vector<uint8_t> bits;
    static inline uint32_t count = 0;
    static inline uint32_t timestamp = 0;
    static void Call(RemoteCallParameters* p)
    {
        // Bits are rounded up to whole bytes: 33 bits give (33 + 7) / 8 = 5.
        bits.assign(p->input, p->input + (p->numberOfBitsOfData + 7) / 8);
        count = p->numberOfBitsOfData;
        timestamp = p->remoteTimestamp;
    }
};

// Keeps every packet led by 250 from the peer's users.
struct Swallow : PluginInterface2
{
    int kept = 0;
    // Returning true keeps the packet from the user. The count goes up only for id 250, because &&
    // skips the increment for other packets.
    bool OnReceive(Packet& packet) override { return packet.data[0] == 250 && ++kept > 0; }
};

TEST_F(NetKitPeers, RemoteCallsCarryTheirBitsAndTimestampAndPlugInsSeePackets)
{
    Peer* client = NewClient();
    server->RegisterRemoteCall("Echo", &CallSeen::Call);
    Swallow swallow;
    server->AttachPlugin(&swallow);
    ASSERT_TRUE(client->Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(PumpUntil({{server, &serverLog}, {client, &clientLog}}, [&] { return Has(serverLog, kIdNewIncomingConnection); }));
    const SystemAddress serverAddress = clientLog.back().from;

    BitStream arguments;
    arguments.Write(true);
    arguments.Write(int32_t(77));
    const uint32_t when = 123456;
    ASSERT_TRUE(client->RemoteCall("Echo", &arguments, 1, kReliableOrdered, 0, serverAddress, false, &when));
    const uint8_t hidden[] = {250, 1};
    ASSERT_TRUE(client->Send(hidden, sizeof hidden, 1, kReliableOrdered, 0, serverAddress, false));
    // Sent last on the same ordered channel, this marks the end: once 251 is logged, the call and
    // the 250 packet have already been dealt with, so the absence of 250 means it was swallowed
    // and not merely late.
    const uint8_t last[] = {251};
    ASSERT_TRUE(client->Send(last, sizeof last, 1, kReliableOrdered, 0, serverAddress, false));
    ASSERT_TRUE(PumpUntil({{server, &serverLog}, {client, &clientLog}}, [&] { return Has(serverLog, 251); }));
    EXPECT_FALSE(Has(serverLog, 250));
    EXPECT_EQ(swallow.kept, 1);

    const Arrived* call = nullptr;
    for (const Arrived& a : serverLog)
        if (a.id == kIdTimestamp)
            call = &a;
    ASSERT_NE(call, nullptr);
    // The timestamp id is byte 0 and the remote call id is byte 9, so at least 10 bytes must be
    // there before byte 9 is looked at.
    ASSERT_GE(call->data.size(), 10u);
    EXPECT_EQ(call->data[9], kIdRemoteCall);
    // Null means the call was made; otherwise the result is an error text.
    EXPECT_EQ(server->HandleRemoteCallPacket(call->data.data(), uint32_t(call->data.size()), call->from), nullptr);
    // One bit for the flag and 32 for the number. The exact bit count survives the trip, not one
    // rounded up to bytes.
    EXPECT_EQ(CallSeen::count, 33u);
    EXPECT_EQ(CallSeen::timestamp, when);
    BitStream read(CallSeen::bits.data(), CallSeen::bits.size());
    bool flag = false;
    int32_t number = 0;
    ASSERT_TRUE(read.Read(flag) && read.Read(number));
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 77);

    // Cut short or unknown: an error text, never a call.
    CallSeen::count = 0;
    // Prefixes from empty up to two bytes short of the whole packet are tried; a 20-byte packet
    // would be cut to 0 through 18.
    for (uint32_t size = 0; size + 1 < call->data.size(); ++size)
        EXPECT_NE(server->HandleRemoteCallPacket(call->data.data(), size, call->from), nullptr) << size;
    EXPECT_EQ(CallSeen::count, 0u);
    // The plug-in is a local of this test, while the server lives on until TearDown, so it must be
    // detached before it goes out of scope.
    server->DetachPlugin(&swallow);
}

TEST_F(NetKitPeers, AnUnansweredConnectEndsAsAFailedAttempt)
{
    // With the server gone nothing answers on its port, which the fixture still remembers.
    Peer::Destroy(server);
    server = nullptr;
    Peer* client = NewClient();
    ASSERT_TRUE(client->Connect("127.0.0.1", port, nullptr, 0, 0, 2, 100));
    ASSERT_TRUE(PumpUntil({{client, &clientLog}}, [&] { return Has(clientLog, kIdConnectionAttemptFailed); }));
    // TearDown destroys the server, so it is given a peer again.
    server = Peer::Create();
}

// The identifier a peer announces comes from the transport's random source,
// so a seed repeats it and nothing else (such as the clock) steers it.
TEST(NetKitPeerIdentity, ThePeersIdentifierIsDrawnFromTheTransportsRandomSource)
{
    NetTransport::SeedRandom(0);
    Peer* first = Peer::Create();
    Peer* second = Peer::Create();
    // The first draw is the high half and the second the low half. Nothing else may draw between
    // the seeding and Create, or the halves shift along the sequence.
    EXPECT_EQ(first->GetMyGUID().g, uint64_t(1900725526u) << 32 | 1900725046u);
    EXPECT_NE(first->GetMyGUID().g, second->GetMyGUID().g);
    Peer::Destroy(second);
    Peer::Destroy(first);
    NetTransport::SeedRandom(0);
    Peer* again = Peer::Create();
    EXPECT_EQ(again->GetMyGUID().g, uint64_t(1900725526u) << 32 | 1900725046u);
    Peer::Destroy(again);
}
} // namespace peer_tests
} // namespace
