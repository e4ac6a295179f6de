/*
 * Feeds hand-built packets and direct calls to network managers and checks the outcome through
 * captured console lines, recorded script messages and the managers' own accessors. One fixture
 * holds a single unconnected manager for dispatch, logging and call buffering; the other pairs a
 * server with a client that shake hands over the loopback. Script messages from all managers land
 * in one process-wide list, so both fixtures clear it before making theirs. In the connected tests
 * network frames run inside UpdateUntil, so a result on the far side has to be waited for.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/DynamicArray.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace manager_tests
{
using networktest::Sent;

// The packet borrows the vector's storage and takes its length at the time of the call. The vector
// must outlive each dispatch, and a packet made before the vector grew must be made again.
NetKit::Packet PacketOf(std::vector<uint8_t>& bytes, const char* from = "127.0.0.1", uint16_t port = 4000)
{
    NetKit::Packet packet;
    packet.systemAddress.FromText(from, port);
    packet.length = uint32_t(bytes.size());
    packet.data = bytes.data();
    return packet;
}

struct Manager : ::testing::Test
{
    void SetUp() override
    {
        // The list is static and outlives a test, so a message left by an earlier one would
        // satisfy Sent here.
        networktest::Messages().clear();
        manager = networktest::NewManager();
    }
    void TearDown() override { networktest::DeleteManager(manager); }
    NetworkManager* manager = nullptr;
};

TEST_F(Manager, ATimestampedPacketShorterThanTenBytesIsUnhandled27)
{
    ConsoleCapture console;
    // Nine bytes: the id 27 and eight for the timestamp, one short of holding a second id, so 27
    // itself is reported.
    std::vector<uint8_t> bytes{27, 0, 0, 0, 0, 0, 0, 0, 0};
    NetKit::Packet packet = PacketOf(bytes);
    manager->DispatchPacket(packet);
    EXPECT_EQ(console.Count("Unhandled message 27 from 127.0.0.1:4000"), 1u) << console.Get();
    // Ten bytes or more: the id behind the timestamp counts.
    bytes.push_back(200);
    // The push may have moved the storage, and the old packet still says nine bytes.
    packet = PacketOf(bytes);
    manager->DispatchPacket(packet);
    EXPECT_EQ(console.Count("Unhandled message 200 from 127.0.0.1:4000"), 1u) << console.Get();
}

TEST_F(Manager, DebugLevelsChooseTheLines)
{
    const struct
    {
        int level;
        // Whether the missing-player line and the ID-assignment line are expected. The failed
        // lookup is printed at all three levels.
        bool info, detail;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    NetKit::SystemAddress stranger;
    stranger.FromText("127.0.0.1", 9);
    for (const auto& c : cases)
    {
        manager->SetDebugLevel(c.level);
        // A capture for each level lets every line be counted as exactly one.
        ConsoleCapture console;
        EXPECT_FALSE(manager->IsSendingEnabled(stranger, 0));
        // A new record for each level, so the old ID in the assignment line is 0 each time.
        NetworkViewRecord view;
        manager->SetViewID(view, NetworkViewID::Allocated(5));
        EXPECT_EQ(manager->FindView(NetworkViewID::Allocated(6)), nullptr);
        EXPECT_EQ(console.Count("View ID AllocatedID: 6 not found during lookup"), 1u) << c.level;
        EXPECT_EQ(console.Count("NetworkPlayer instance not found for address 127.0.0.1:9") == 1, c.info) << c.level;
        EXPECT_EQ(console.Count("Assigning a view ID: old view ID 'AllocatedID: 0', new view ID 'AllocatedID: 5'") == 1, c.detail) << c.level;
    }
}

TEST_F(Manager, AServerBuffersByModeAndRemovesWhatMatches)
{
    ASSERT_TRUE(manager->InitializeServer(2, 0));
    EXPECT_TRUE(Sent("OnServerInitialized", 0));
    manager->SetDebugLevel(1);
    NetKit::SystemAddress sender;
    sender.FromText("127.0.0.1", 5);
    NetKit::BitStream data;
    data.Write(int32_t(3));
    const struct
    {
        int mode;
        // Running total, not a count per call: modes 0, 1 and 2 leave it at 0, then 4, 5 and 6 add
        // one each.
        size_t buffered;
    } modes[] = {{0, 0}, {1, 0}, {2, 0}, {4, 1}, {5, 2}, {6, 3}};
    for (const auto& m : modes)
    {
        // The mode doubles as view number and group, so the three buffered calls are 4/4, 5/5 and
        // 6/6 and each removal below can pick out one.
        manager->RelayCall("Call", m.mode, NetworkViewID::Allocated(uint32_t(m.mode)), m.mode, 0, sender, data);
        EXPECT_EQ(manager->GetBufferedCalls().size(), m.buffered) << m.mode;
    }
    ConsoleCapture console;
    // Group 4 is not in the mask; view 5 is not the one asked for.
    manager->RemoveBufferedCalls(-1, NetworkViewID::Allocated(6), 0xffffffffu);
    EXPECT_EQ(console.Count("1 RPC function were removed with RemoveRPC"), 1u) << console.Get();
    // An unassigned view ID matches any view, so the mask decides alone: with bit 4 cleared, call
    // 5 goes and call 4 stays.
    manager->RemoveBufferedCalls(-1, NetworkViewID(), ~(1u << 4));
    // The capture runs on from the first removal, so the second identical line makes two.
    EXPECT_EQ(console.Count("1 RPC function were removed with RemoveRPC"), 2u) << console.Get();
    manager->RemoveBufferedCalls(-1, NetworkViewID(), 0xffffffffu);
    EXPECT_EQ(console.Count("RPC Call with AllocatedID: 4, player ID -1 and group 4, removed from RPC buffer."), 1u) << console.Get();
    EXPECT_TRUE(manager->GetBufferedCalls().empty());
    // Removing from an empty buffer still reports, with a count of 0.
    manager->RemoveBufferedCalls(-1, NetworkViewID(), 0xffffffffu);
    EXPECT_EQ(console.Count("0 RPC function were removed with RemoveRPC"), 1u);
}

TEST_F(Manager, DamagedServerInitialisationsAndRemovalsEndInErrors)
{
    NetKit::BitStream init;
    init.Write(uint8_t(kNetworkServerInit));
    for (int32_t value : {1, 0, 1})
        init.Write(value);
    // The batch size, then the number of batches, then the batches themselves, 0 and 1.
    init.Write(uint32_t(50));
    init.Write(uint32_t(2));
    init.Write(uint32_t(0));
    init.Write(uint32_t(1));
    NetKit::BitStream remove;
    remove.Write(uint8_t(kNetworkRemoveRPCs));
    // The body has the order of RemoveBufferedCalls' arguments: player, view, group mask.
    remove.Write(int32_t(-1));
    NetworkViewID::Allocated(20000).Write(remove);
    remove.Write(uint32_t(0xffffffffu));
    NetworkManager* server = networktest::NewManager();
    ASSERT_TRUE(server->InitializeServer(1, 0));
    ConsoleCapture console;
    uint32_t seed = 7;
    for (const NetKit::BitStream* stream : {&init, &remove})
    {
        dynamic_array<uint8_t> bytes;
        bytes.assign(stream->GetData(), stream->GetData() + stream->GetNumberOfBytesUsed());
        testsupport::ForEachDamagedCopy(bytes, "VR_NETWORK_FUZZ_RUNS", 300, seed++, [&](const dynamic_array<uint8_t>& damaged) {
            std::vector<uint8_t> copy(damaged.begin(), damaged.end());
            NetKit::Packet packet = PacketOf(copy);
            manager->DispatchPacket(packet);
            server->DispatchPacket(packet);
            // One manager takes all the damaged copies, so the bound also catches batches that
            // pile up from message to message.
            EXPECT_LE(manager->GetViewIDAllocator().GetOwnBatches().size(), 64u);
        });
    }
    // A batch count the packet cannot hold keeps nothing.
    NetKit::BitStream huge;
    huge.Write(uint8_t(kNetworkServerInit));
    for (int32_t value : {1, 0, 1})
        huge.Write(value);
    huge.Write(uint32_t(50));
    // Claims 1073741824 batches with no bytes behind the count. At four bytes each that is 2^32,
    // which wraps to 0 in 32 bits, so a length check done in that width would let it through.
    huge.Write(uint32_t(0x40000000u));
    std::vector<uint8_t> bytes(huge.GetData(), huge.GetData() + huge.GetNumberOfBytesUsed());
    NetKit::Packet packet = PacketOf(bytes);
    // The damaged copies may have left an index or batches in the fixture's manager, so this check
    // needs a new one.
    NetworkManager* fresh = networktest::NewManager();
    fresh->DispatchPacket(packet);
    EXPECT_EQ(fresh->GetPlayerIndex(), -1);
    EXPECT_TRUE(fresh->GetViewIDAllocator().GetOwnBatches().empty());
    // At least one, because damaged copies above may have printed the same line into this capture.
    EXPECT_GE(console.Count("Failed to read the server's initialization from 127.0.0.1:4000"), 1u);
    networktest::DeleteManager(fresh);
    networktest::DeleteManager(server);
}

// The handshake between a server and a client manager over the loopback.
struct Connected : ::testing::Test
{
    void SetUp() override
    {
        networktest::Messages().clear();
        server = networktest::NewManager();
        client = networktest::NewManager();
        ASSERT_TRUE(server->InitializeServer(4, 0));
        port = server->GetOwnPort();
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        networktest::DeleteManager(client);
        networktest::DeleteManager(server);
    }
    // Waits for both ends: the client must have become a client and the server must have announced
    // player 1. With only one of these the other side could still be in the middle of the
    // handshake.
    bool Connect()
    {
        return client->Connect("127.0.0.1", port, "") &&
            networktest::UpdateUntil({server, client}, [&] { return client->GetPeerType() == kNetworkClient && Sent("OnPlayerConnected", 1); });
    }
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    uint16_t port = 0;
};

TEST_F(Connected, TheClientGetsItsIndexAndTwoBatchesAndTheServerTellsItsScripts)
{
    ASSERT_TRUE(Connect());
    EXPECT_EQ(client->GetPlayerIndex(), 1);
    EXPECT_EQ(client->GetViewIDAllocator().GetBatchSize(), 50);
    EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(Sent("OnConnectedToServer", 0));
    EXPECT_EQ(std::string(server->GetIPAddress(1).c_str()), "127.0.0.1");
    EXPECT_EQ(std::string(client->GetIPAddress(0).c_str()), "127.0.0.1");
    EXPECT_EQ(std::string(server->GetIPAddress(7).c_str()), "");
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    // With 50 IDs to a batch, 60 falls in batch 1 (50 to 99), which the client was given.
    EXPECT_EQ(server->GetViewIDAllocator().FindOwner(60, false), 1);

    client->Disconnect(200, true);
    EXPECT_EQ(client->GetPlayerIndex(), -1);
    EXPECT_TRUE(Sent("OnDisconnectedFromServer", NetKit::kIdDisconnectionNotification));
    // The client's own state changed without another frame, but the server learns of the departure
    // only by running its frames.
    ASSERT_TRUE(networktest::UpdateUntil({server}, [&] { return Sent("OnPlayerDisconnected", 1); }));
    EXPECT_TRUE(server->GetPlayers().empty());
}

TEST_F(Connected, ALateJoinerGetsTheBufferedCallsAndAClientOnlyForwardsRemovals)
{
    NetKit::SystemAddress nobody;
    NetKit::BitStream destroy;
    NetworkViewID::Allocated(7).Write(destroy);
    // Mode 4 buffers the call while nobody is connected, so the later player can get it only from
    // the buffer.
    server->RelayCall("__RPCNetworkDestroy", 4, NetworkViewID::Allocated(7), 0, 0, nobody, destroy);
    ASSERT_EQ(server->GetBufferedCalls().size(), 1u);
    // Started after the relay, so the line awaited below comes from the join.
    ConsoleCapture console;
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(networktest::UpdateUntil({server, client}, [&] {
        return console.Count("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 7' could not be located.") == 1;
    })) << console.Get();

    // A client neither relays nor buffers.
    client->RelayCall("Call", 6, NetworkViewID(), 0, 0, nobody, destroy);
    EXPECT_TRUE(client->GetBufferedCalls().empty());
    // The client's buffer is empty already; what has to vanish is the server's entry, which shows
    // that the request was passed on.
    client->RemoveBufferedCalls(-1, NetworkViewID(), 0xffffffffu);
    EXPECT_TRUE(networktest::UpdateUntil({server, client}, [&] { return server->GetBufferedCalls().empty(); }));
}
} // namespace manager_tests
} // namespace
