#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Networking/MasterServerInterface.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace master_tests
{
using networktest::Sent;

// The database requests that would have gone to a master server.
struct RecordingDatabase : NetKit::LightweightDatabaseClient
{
    struct Update
    {
        NetKit::SystemAddress address;
        std::string table;
        int32_t rowId;
        std::vector<NetKit::DatabaseCell> cells;
    };
    std::vector<Update> updates;
    std::vector<std::string> queries;
    int removals = 0;
    bool UpdateRow(const NetKit::SystemAddress& address, const uint8_t (&options)[3], const char* table, const char*, int mode, int32_t rowId,
        const std::vector<NetKit::DatabaseCell>& cells) override
    {
        EXPECT_EQ(options[0], 2);
        EXPECT_EQ(mode, 1);
        updates.push_back({address, table, rowId, cells});
        return true;
    }
    bool RemoveRow(const NetKit::SystemAddress&, const char*, const char*, int32_t) override
    {
        ++removals;
        return true;
    }
    bool QueryTable(const NetKit::SystemAddress&, const char* table, const char*) override
    {
        queries.push_back(table);
        return true;
    }
};

// A master server that only accepts connections: a bare peer of the kit on the loopback.
struct FakeMaster
{
    NetKit::Peer* peer = NetKit::Peer::Create();
    NetKit::SystemAddress address;
    FakeMaster()
    {
        EXPECT_TRUE(peer->Startup(4, 30, 0));
        address.FromText("127.0.0.1", peer->GetInternalID().port);
    }
    ~FakeMaster() { NetKit::Peer::Destroy(peer); }
    void Pump()
    {
        while (NetKit::Packet* packet = peer->Receive())
            peer->DeallocatePacket(packet);
    }
};

NetKit::Packet PacketFrom(std::vector<uint8_t>& bytes, const NetKit::SystemAddress& from)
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

struct MasterServer : ::testing::Test
{
    void SetUp() override
    {
        networktest::Messages().clear();
        network = networktest::NewManager();
        SetManagerInTable(kNetworkManagerIndex, network);
        master = static_cast<MasterServerInterface*>(
            Object::Produce(TypeOf<MasterServerInterface>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kMasterServerInterfaceIndex, master);
        master->SetDatabaseClients(&queries, &registrations);
        master->SetMasterServerAddress(fake.address);
        networktest::FakeClock::Now() = 100;
    }
    void TearDown() override
    {
        SetManagerInTable(kMasterServerInterfaceIndex, nullptr);
        SetManagerInTable(kNetworkManagerIndex, nullptr);
        Object::DestroySingle(master);
        networktest::DeleteManager(network);
    }
    // Frames of the managers and the fake master until `done` holds; a guard, not a measure of time.
    template<class Done>
    bool Pump(Done done)
    {
        return networktest::UpdateUntil({network}, [&] {
            fake.Pump();
            master->NetworkFrameUpdate();
            return done();
        });
    }
    networktest::FakeClock clock;
    FakeMaster fake;
    NetworkManager* network = nullptr;
    MasterServerInterface* master = nullptr;
    RecordingDatabase queries, registrations;
};

TEST_F(MasterServer, RegisteringTwiceWithinTwoSecondsSendsOneRegistration)
{
    ASSERT_TRUE(network->InitializeServer(4, 0));
    master->RegisterHost("race", "Fast laps", "come");
    master->RegisterHost("race", "Fast laps", "come");
    ASSERT_TRUE(Pump([&] { return !registrations.updates.empty(); }));
    EXPECT_EQ(registrations.updates[0].table, "race");
    EXPECT_EQ(registrations.updates[0].address, fake.address);
    EXPECT_EQ(registrations.updates[0].rowId, -1);
    ASSERT_EQ(registrations.updates[0].cells.size(), 8u);
    EXPECT_EQ(registrations.updates[0].cells[1].text, "Fast laps");
    EXPECT_EQ(registrations.updates[0].cells[3].number, 5.0); // four connections and the server itself
    EXPECT_EQ(registrations.updates[0].cells[6].number, double(network->GetOwnPort()));
    networktest::FakeClock::Now() = 101.5;
    master->RegisterHost("race", "Fast laps", "come");
    EXPECT_EQ(registrations.updates.size(), 1u);
    EXPECT_TRUE(master->IsRegistered());
    // Past the two seconds a registration goes out again.
    networktest::FakeClock::Now() = 102.5;
    ConsoleCapture console;
    network->SetDebugLevel(2);
    master->RegisterHost("race", "Fast laps", "come");
    EXPECT_EQ(registrations.updates.size(), 2u) << console.Get();
}

TEST_F(MasterServer, RegistrationsThatCannotBeMadeSayWhy)
{
    const struct
    {
        const char* type;
        const char* name;
        const char* error;
        int event;
    } cases[] = {
        {"", "name", "Empty game type given during host registration, aborting", 0},
        {"race", "", "Empty game name given during host registration, aborting", 1},
        {"race", "name", "It's not possible to register a host until it is running.", 2},
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        networktest::Messages().clear();
        master->RegisterHost(c.type, c.name, "");
        EXPECT_EQ(console.Count(c.error), 1u) << c.error;
        EXPECT_TRUE(Sent("OnMasterServerEvent", c.event)) << c.error;
    }
    EXPECT_TRUE(registrations.updates.empty());
}

TEST_F(MasterServer, OnlyGameNamesOfTwoOrMoreCharactersAreUpdatedPeriodically)
{
    ASSERT_TRUE(network->InitializeServer(4, 0));
    const struct
    {
        const char* name;
        size_t updates;
    } cases[] = {{"x", 1}, {"xy", 2}};
    for (const auto& c : cases)
    {
        registrations.updates.clear();
        master->SetDedicatedServer(false);
        networktest::FakeClock::Now() += 100;
        master->RegisterHost("race", c.name, "");
        ASSERT_TRUE(Pump([&] { return !registrations.updates.empty(); })) << c.name;
        // Something the cells show changes; the update interval passes.
        master->SetDedicatedServer(true);
        networktest::FakeClock::Now() += 11;
        master->NetworkFrameUpdate();
        networktest::FakeClock::Now() += 11;
        master->NetworkFrameUpdate();
        EXPECT_EQ(registrations.updates.size(), c.updates) << c.name;
    }
}

// A query reply's table: the database's own four columns, then the host's cells and the GUID text.
NetKit::DatabaseTable HostTable()
{
    NetKit::DatabaseTable table;
    const char* names[] = {"System address", "Last ping", "Row id", "Row password", "NAT", "Game name", "Connected players", "Player limit",
        "Password protected", "IP address", "Port", "Comment", "GUID"};
    const uint8_t types[] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 2, 0, 1, 1};
    for (size_t i = 0; i < 13; ++i)
        table.columns.push_back({names[i], types[i]});
    return table;
}

std::vector<NetKit::DatabaseCell> HostRow(const char* name, size_t addressBytes, int port)
{
    std::vector<NetKit::DatabaseCell> row(13);
    for (NetKit::DatabaseCell& cell : row)
        cell.present = true;
    row[1].present = row[2].present = row[3].present = false;
    row[0].text = "127.0.0.1:1";
    row[4].number = 1;
    row[5].text = name;
    row[6].number = 2;
    row[7].number = 8;
    row[8].number = 1;
    row[9].bytes.assign(addressBytes, 0);
    if (addressBytes >= 16)
        std::memcpy(row[9].bytes.data(), "192.168.1.20", 12);
    row[10].number = port;
    row[11].present = false;
    row[12].text = "1234";
    return row;
}

TEST_F(MasterServer, AHostListFillsItsEntriesAndAMalformedAddressFieldLeavesNoAddresses)
{
    NetKit::DatabaseTable table = HostTable();
    table.rows.push_back(HostRow("Good", 32, 4000));
    table.rows.push_back(HostRow("Odd", 20, 4001));
    table.rows.push_back(HostRow("No port", 16, 0));
    NetKit::BitStream reply;
    reply.Write(uint8_t(NetKit::kIdDatabaseQueryReply));
    table.Write(reply);
    master->QueryHostList("race");
    std::vector<uint8_t> bytes = BytesOf(reply);
    NetKit::Packet packet = PacketFrom(bytes, fake.address);
    ConsoleCapture console;
    master->HandlePacket(packet);
    EXPECT_TRUE(Sent("OnMasterServerEvent", 4));
    EXPECT_EQ(console.Count("Malformed data inside IP information packet. Size was 20\n"), 1u) << console.Get();
    EXPECT_EQ(console.Count("Received malformed data in the host list from the master server"), 1u);
    const std::vector<HostData>& hosts = master->GetHostList();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(std::string(hosts[0].gameType.c_str()), "race");
    EXPECT_EQ(std::string(hosts[0].gameName.c_str()), "Good");
    ASSERT_EQ(hosts[0].IP.size(), 1u); // the second slot is empty
    EXPECT_EQ(std::string(hosts[0].IP[0].c_str()), "192.168.1.20");
    EXPECT_EQ(hosts[0].port, 4000);
    EXPECT_EQ(hosts[0].playerLimit, 8);
    EXPECT_TRUE(hosts[0].passwordProtected);
    EXPECT_EQ(std::string(hosts[0].comment.c_str()), "");
    EXPECT_EQ(std::string(hosts[0].guid.c_str()), "1234");
    EXPECT_EQ(std::string(hosts[1].gameName.c_str()), "Odd");
    EXPECT_TRUE(hosts[1].IP.empty());

    // Damaged replies end in errors, never in more hosts than rows.
    dynamic_array<uint8_t> original;
    original.assign(bytes.data(), bytes.data() + bytes.size());
    testsupport::ForEachDamagedCopy(original, "VR_NETWORK_FUZZ_RUNS", 300, 21, [&](const dynamic_array<uint8_t>& damaged) {
        std::vector<uint8_t> copy(damaged.begin(), damaged.end());
        NetKit::Packet hurt = PacketFrom(copy, fake.address);
        master->HandlePacket(hurt);
        EXPECT_LE(master->GetHostList().size(), 3u);
    });
}

TEST_F(MasterServer, TheMasterServersOwnMessagesAreReadWithTheirLengthsChecked)
{
    NetKit::BitStream identifier;
    identifier.Write(uint8_t(kMasterServerIdentifier));
    identifier.Write(uint32_t(77));
    NetKit::BitStream message;
    message.Write(uint8_t(kMasterServerMessage));
    message.Write(uint32_t(5));
    message.WriteBytes("hello", 5);
    NetKit::BitStream tooLong;
    tooLong.Write(uint8_t(kMasterServerMessage));
    tooLong.Write(uint32_t(4000000000u));
    tooLong.WriteBytes("hi", 2);
    ConsoleCapture console;
    for (const NetKit::BitStream* stream : {&identifier, &message, &tooLong})
    {
        std::vector<uint8_t> bytes = BytesOf(*stream);
        NetKit::Packet packet = PacketFrom(bytes, fake.address);
        master->HandlePacket(packet);
    }
    EXPECT_EQ(master->GetRowIdentifier(), 77);
    EXPECT_TRUE(Sent("OnMasterServerEvent", 3));
    EXPECT_EQ(console.Count("Message from master server: hello"), 1u) << console.Get();
    EXPECT_EQ(console.Count("Unknown message from master server (" + fake.address.ToString() + ") 202"), 1u) << console.Get();

    std::vector<uint8_t> odd{199};
    NetKit::Packet packet = PacketFrom(odd, fake.address);
    master->HandlePacket(packet);
    EXPECT_EQ(console.Count("Unknown message from master server (" + fake.address.ToString() + ") 199"), 1u);

    uint32_t seed = 31;
    for (const NetKit::BitStream* stream : {&identifier, &message})
    {
        dynamic_array<uint8_t> original;
        const std::vector<uint8_t> bytes = BytesOf(*stream);
        original.assign(bytes.data(), bytes.data() + bytes.size());
        testsupport::ForEachDamagedCopy(original, "VR_NETWORK_FUZZ_RUNS", 200, seed++, [&](const dynamic_array<uint8_t>& damaged) {
            std::vector<uint8_t> copy(damaged.begin(), damaged.end());
            NetKit::Packet hurt = PacketFrom(copy, fake.address);
            master->HandlePacket(hurt);
        });
    }
}

TEST_F(MasterServer, ARedirectOnAServerSendsTheHostUpdateToTheNewMasterServer)
{
    ASSERT_TRUE(network->InitializeServer(4, 0));
    master->RegisterHost("race", "Fast laps", "");
    ASSERT_TRUE(Pump([&] { return registrations.updates.size() == 1; }));
    FakeMaster moved;
    NetKit::BitStream redirect;
    redirect.Write(uint8_t(kMasterServerRedirect));
    redirect.Write(~moved.address.binaryAddress);
    redirect.Write(moved.address.port);
    NetKit::SystemAddress facilitator;
    facilitator.FromText("127.0.0.1", 50005);
    redirect.Write(~facilitator.binaryAddress);
    redirect.Write(facilitator.port);
    std::vector<uint8_t> bytes = BytesOf(redirect);
    NetKit::Packet packet = PacketFrom(bytes, fake.address);
    network->SetDebugLevel(1);
    ConsoleCapture console;
    master->HandlePacket(packet);
    EXPECT_EQ(master->GetMasterServerAddress(), moved.address);
    EXPECT_EQ(network->GetFacilitatorAddress(), facilitator);
    EXPECT_EQ(console.Count("Redirecting master server host updates to " + moved.address.ToString()), 1u) << console.Get();
    EXPECT_EQ(console.Count("Changing facilitator location to 127.0.0.1:50005"), 1u);
    ASSERT_TRUE(Pump([&] {
        moved.Pump();
        return registrations.updates.size() == 2;
    }));
    EXPECT_EQ(registrations.updates[1].address, moved.address);
}

TEST_F(MasterServer, AQueryConnectsItsOwnPeerAndAskedOnceConnected)
{
    master->QueryHostList("race");
    master->QueryHostList("race");
    ASSERT_TRUE(Pump([&] { return !queries.queries.empty(); }));
    EXPECT_EQ(queries.queries, (std::vector<std::string>{"race"}));
    ConsoleCapture console;
    master->QueryHostList("");
    EXPECT_EQ(console.Count("Empty game type given in QueryHostList(), aborting query."), 1u);
    // Twenty idle seconds later the query peer goes.
    networktest::FakeClock::Now() += 21;
    master->NetworkFrameUpdate();
    EXPECT_FALSE(master->GetQueryPeer().IsActive());
}

TEST(MasterServerHost, NoAddressIsResolvedWithoutAHostName)
{
    StartObjectModel();
    auto* master = static_cast<MasterServerInterface*>(Object::Produce(TypeOf<MasterServerInterface>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(std::string(GetMasterServerHost()), "");
    ConsoleCapture console;
    EXPECT_FALSE(master->ResolveMasterServerAddress());
    EXPECT_EQ(console.Count("Cannot resolve master server address"), 1u);
    EXPECT_EQ(master->GetMasterServerAddress().port, MasterServerInterface::kDefaultPort);
    Object::DestroySingle(master);
}
} // namespace master_tests
} // namespace
