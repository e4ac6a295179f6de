// Our kit's reliable messages against two bare ENet hosts doing the same
// work in the same run (target: within 1.5x), and view-ID writing and
// reading against a plain shift loop packing the same bits (target: within 2x).
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "Runtime/Networking/NetworkViewID.h"
#include "shims/NetKit/NetKit.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
constexpr int kMessages = 10000;
constexpr size_t kMessageSize = 64;

// Our kit: a client sends the messages reliably, the server takes them all.
double KitRound()
{
    NetKit::Peer* server = NetKit::Peer::Create();
    NetKit::Peer* client = NetKit::Peer::Create();
    server->Startup(2, 30, 0);
    client->Startup(1, 30, 0);
    client->Connect("127.0.0.1", server->GetInternalID().port, nullptr, 0);
    NetKit::SystemAddress to;
    bool ready = false, accepted = false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(ready && accepted) && std::chrono::steady_clock::now() < guard)
    {
        while (NetKit::Packet* p = client->Receive())
        {
            if (p->data[0] == NetKit::kIdConnectionRequestAccepted)
            {
                to = p->systemAddress;
                ready = true;
            }
            client->DeallocatePacket(p);
        }
        while (NetKit::Packet* p = server->Receive())
        {
            accepted = accepted || p->data[0] == NetKit::kIdNewIncomingConnection;
            server->DeallocatePacket(p);
        }
    }
    uint8_t message[kMessageSize];
    std::memset(message, 0x5a, sizeof message);
    message[0] = 200;
    const auto start = std::chrono::steady_clock::now();
    int sent = 0, received = 0;
    while (received < kMessages && std::chrono::steady_clock::now() < guard)
    {
        for (int i = 0; i < 256 && sent < kMessages; ++i, ++sent)
            client->Send(message, sizeof message, 1, NetKit::kReliableOrdered, 0, to, false);
        client->Receive();
        while (NetKit::Packet* p = server->Receive())
        {
            received += p->data[0] == 200;
            server->DeallocatePacket(p);
        }
    }
    const double seconds = testsupport::SecondsSince(start);
    NetKit::Peer::Destroy(client);
    NetKit::Peer::Destroy(server);
    return seconds;
}

// The same over two bare ENet hosts.
double ENetRound()
{
    ENetAddress any{ENET_HOST_ANY, 0};
    ENetHost* server = enet_host_create(&any, 3, 3, 0, 0);
    ENetHost* client = enet_host_create(nullptr, 2, 3, 0, 0);
    ENetAddress to;
    enet_address_set_host(&to, "127.0.0.1");
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    getsockname(server->socket, reinterpret_cast<sockaddr*>(&bound), &size);
    to.port = ntohs(bound.sin_port);
    ENetPeer* peer = enet_host_connect(client, &to, 3, 0);
    ENetEvent event;
    bool up = false, accepted = false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(up && accepted) && std::chrono::steady_clock::now() < guard)
    {
        while (enet_host_service(client, &event, 0) > 0)
            up = up || event.type == ENET_EVENT_TYPE_CONNECT;
        while (enet_host_service(server, &event, 0) > 0)
            accepted = accepted || event.type == ENET_EVENT_TYPE_CONNECT;
    }
    uint8_t message[kMessageSize];
    std::memset(message, 0x5a, sizeof message);
    const auto start = std::chrono::steady_clock::now();
    int sent = 0, received = 0;
    while (received < kMessages && std::chrono::steady_clock::now() < guard)
    {
        for (int i = 0; i < 256 && sent < kMessages; ++i, ++sent)
            enet_peer_send(peer, 0, enet_packet_create(message, sizeof message, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client);
        while (enet_host_service(client, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        while (enet_host_service(server, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                ++received;
                enet_packet_destroy(event.packet);
            }
        enet_host_flush(server);
    }
    const double seconds = testsupport::SecondsSince(start);
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    return seconds;
}

void BM_NetKitReliableAgainstBareENet(benchmark::State& state)
{
    NetKit::Peer::Destroy(NetKit::Peer::Create()); // the kit's ENet start
    std::vector<double> ratios;
    double kit = 0, bare = 0;
    for (auto _ : state)
    {
        const double a = KitRound();
        const double b = ENetRound();
        kit += a;
        bare += b;
        ratios.push_back(a / b);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["netkit_ms"] = kit / double(state.iterations()) * 1e3;
    state.counters["enet_ms"] = bare / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_NetKitReliableAgainstBareENet)->Iterations(10)->Unit(benchmark::kMillisecond);

constexpr int kIds = 1000000;

void BM_ViewIDsAgainstAShiftLoop(benchmark::State& state)
{
    std::vector<NetworkViewID> ids(kIds);
    for (int i = 0; i < kIds; ++i)
        ids[size_t(i)] = (i & 1) ? NetworkViewID::Allocated(uint32_t(i) & 0x3fff) : NetworkViewID::Scene(uint32_t(i) & 15, uint32_t(i) & 1023);
    std::vector<double> ratios;
    double ours = 0, plain = 0;
    // Both reuse their buffers, as the network manager reuses its scratch stream.
    NetKit::BitStream stream;
    std::vector<uint8_t> bytes(size_t(kIds) * 2);
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        stream.Reset();
        for (const NetworkViewID& id : ids)
            id.Write(stream);
        NetworkViewID back;
        uint64_t sum = 0;
        for (int i = 0; i < kIds && back.Read(stream); ++i)
            sum += back.id;
        benchmark::DoNotOptimize(sum);
        const double a = testsupport::SecondsSince(start);

        // The same 16-bit forms, packed and unpacked with shifts into a word buffer.
        start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const NetworkViewID& id = ids[i];
            const uint32_t bits = id.isSceneID ? (id.levelPrefix << 10 | id.id) : (1u << 14 | id.id);
            bytes[2 * i] = uint8_t(bits >> 8);
            bytes[2 * i + 1] = uint8_t(bits);
        }
        uint64_t plainSum = 0;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const uint32_t bits = uint32_t(bytes[2 * i]) << 8 | bytes[2 * i + 1];
            plainSum += (bits >> 14) == 0 ? (bits & 1023) : (bits & 0x3fff);
        }
        benchmark::DoNotOptimize(plainSum);
        const double b = testsupport::SecondsSince(start);
        ours += a;
        plain += b;
        ratios.push_back(a / b);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["viewid_ms"] = ours / double(state.iterations()) * 1e3;
    state.counters["shift_ms"] = plain / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_ViewIDsAgainstAShiftLoop)->Iterations(10)->Unit(benchmark::kMillisecond);
} // namespace
