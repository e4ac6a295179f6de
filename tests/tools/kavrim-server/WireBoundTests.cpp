// The game wire against strangers that cost it work: compressed payloads that
// inflate a thousandfold before and inside a session, floods of pings and of
// session requests with unknown tokens from many addresses, a peer that comes
// back from one address whenever dropped, rooms made without an account
// taking session places, and a store slow to answer. Beside each, a normal
// pair's steps are counted against the steps due in the same time (a ratio,
// never a time limit).
#include <gtest/gtest.h>

#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online.pb.h"
#include "scripts/app/online/wire/Framing.h"
#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/LocalServices.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tests/tools/kavrim-server/ServerProgram.h"
#include "tests/tools/kavrim-server/WireStrangers.h"
#include "tools/kavrim-server/GameServer.h"

namespace
{
namespace wire_bound_tests
{
namespace pb = kavrim::online;
using servertest::Address;
using servertest::RawWireClient;
using servertest::RunningServer;
using servertest::WirePacket;
using servertest::CompressedPacket;
using servertest::kLeastStepShare;
using servertest::LobbyPair;
using servertest::Post;
using servertest::SignedIn;
using servertest::StepShareDuring;
using servertest::Strangers;
constexpr double kGuardSeconds = servertest::kStrangerGuardSeconds;
const std::string kForm = "application/x-www-form-urlencoded";

TEST(WireBounds, InflationBombsBeforeASessionAreNeverInflatedAndOneInASessionDropsItsSender)
{
    testsupport::TempFolder folder("wire-bombs");
    RunningServer server(folder, {"--game-only"});
    RawWireClient a, b;
    ASSERT_NO_FATAL_FAILURE(servertest::StartPair(server, a, b, "bombed"));

    // Pads of 1 MiB of zeros in about 1 KiB each, back to back, from 16
    // addresses with 4 connections each, each connecting again when dropped;
    // and the same flood of pads as large that need no inflating. The server
    // reads the one as fast as the other, and the players' steps go on.
    const std::vector<uint8_t> bomb = CompressedPacket(0, 3, std::string(1 << 20, '\0'));
    ASSERT_LT(bomb.size(), 1200u);
    std::vector<uint8_t> plain;
    {
        std::string junk(bomb.size() - 3, '\0');
        for (size_t i = 0; i < junk.size(); ++i) junk[i] = char(i * 7919 % 251);
        OnlineWire::AppendPacket(plain, 0, 3, reinterpret_cast<const uint8_t*>(junk.data()), junk.size());
    }
    ASSERT_EQ(plain.size(), bomb.size());
    // Each stranger's 200 pads end with a ping, echoed once the server has
    // read past them: the strangers' echoes while the first player took 150
    // steps count the pads the server got through, and the share of the
    // steps due that came.
    auto flood = [&](const std::vector<uint8_t>& packet, int addresses, double& share) {
        std::vector<uint8_t> stream;
        for (int i = 0; i < 200; ++i) stream.insert(stream.end(), packet.begin(), packet.end());
        pb::NetReq11 ping;
        ping.set_field2(7);
        const std::string body = ping.SerializeAsString();
        OnlineWire::AppendPacket(stream, 1, 1, reinterpret_cast<const uint8_t*>(body.data()), body.size());
        Strangers strangers;
        std::atomic<int> through{0};
        for (int s = 0; s < 64; ++s)
            strangers.threads.emplace_back([&, s] {
                while (!strangers.stop)
                {
                    RawWireClient c;
                    WirePacket p;
                    if (c.Connect("127.0.0.1", server.gamePort, Address(addresses, 1 + s / 4)) && c.SendBytes(stream) && c.NextOf(1, 1, p, 1)) ++through;
                }
            });
        share = StepShareDuring(a, b, 150, [&] { return true; });
        const int got = through;
        strangers.Stop();
        return got;
    };
    double plainShare = 0, bombShare = 0;
    // (Addresses of their own each: the pings of each share their address's rate.)
    const int plainThrough = flood(plain, 10, plainShare), bombThrough = flood(bomb, 18, bombShare);
    EXPECT_GT(plainThrough, 16);
    EXPECT_GE(double(bombThrough), 0.5 * double(plainThrough)) << "bombs read as fast as plain pads: " << bombThrough << " and " << plainThrough << " times 200";
    EXPECT_GE(bombShare, kLeastStepShare) << "the players' steps beside the bombs";
    EXPECT_GE(plainShare, kLeastStepShare) << "the players' steps beside the plain pads";
    EXPECT_EQ(server.Count("inflates past"), 0u) << "nothing before a session is inflated";

    // In a session a payload is inflated, within its kind's largest: a pad's
    // of 12 bytes goes through, one of 1 MiB drops its sender.
    pb::NetReq03 pad;
    pad.set_field1(std::string(12, '\x5a'));
    ASSERT_TRUE(a.SendBytes(CompressedPacket(0, 3, pad.SerializeAsString())));
    WirePacket p;
    bool padCame = false;
    for (int i = 0; i < 600 && !padCame; ++i)
        padCame = b.NextOf(0, 0, p) && servertest::DescribeStep(p).find("p1=5a5a5a5a") != std::string::npos;
    EXPECT_TRUE(padCame) << "a compressed pad record reached the other player";
    ASSERT_TRUE(a.SendBytes(bomb));
    EXPECT_TRUE(a.WaitClosed(kGuardSeconds)) << "a pad that inflates to 1 MiB drops its sender";
    // The drop's line may come after its close reached the sender.
    EXPECT_TRUE(server.process.WaitForText("inflates past the largest packet of its kind", kGuardSeconds)) << server.process.Output();
    EXPECT_EQ(server.Count("inflates past the largest packet of its kind"), 1u) << server.process.Output();
    ASSERT_TRUE(b.NextOf(1, 5, p)) << "the other player is told its partner was lost";
}

TEST(WireBounds, FloodsOfPingsAndUnknownTokensCostTheirAddressItsShareOfWorkAndLog)
{
    testsupport::TempFolder folder("wire-floods");
    RunningServer server(folder);
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    const auto [hostToken, guestToken] = LobbyPair(server.webPort, "steady");
    RawWireClient a, b;
    ASSERT_NO_FATAL_FAILURE(servertest::StartPair(server, a, b, hostToken, guestToken));
    const size_t linesBefore = server.Count("\n");

    // 16 addresses x 8 connections without a session: half flood pings, half
    // ask for sessions with unknown tokens (again after each refusal); each
    // connects again once dropped. A 17th address sends five packets of no
    // use on every connection and comes back as soon as it is dropped.
    std::vector<uint8_t> pings;
    for (int i = 0; i < 20000; ++i)
    {
        uint8_t bare[2];
        const size_t n = OnlineWire::WriteBarePacket(bare, 1, 1);
        pings.insert(pings.end(), bare, bare + n);
    }
    Strangers strangers;
    std::atomic<int> refusedUnknown{0}, reconnects{0}, echoes{0};
    for (int s = 0; s < 128; ++s)
        strangers.threads.emplace_back([&, s] {
            while (!strangers.stop)
            {
                RawWireClient c;
                if (!c.Connect("127.0.0.1", server.gamePort, Address(11, 1 + s / 8))) continue;
                if (s % 2 == 0)
                {
                    c.SendBytes(pings);
                    WirePacket p;
                    while (!strangers.stop && c.Next(p, 1))
                        if (p.category == 1 && p.type == 1) ++echoes;
                    continue;
                }
                pb::NetReq10 request;
                request.set_field1(std::string(64, 'f'));
                WirePacket p;
                while (!strangers.stop && c.Send(1, 0, &request) && c.NextOf(1, 0, p, 2))
                {
                    pb::NetReply0 reply;
                    if (reply.ParseFromString(p.payload) && reply.field2() == "The session token is not known.") ++refusedUnknown;
                }
            }
        });
    strangers.threads.emplace_back([&] {
        std::vector<uint8_t> useless;
        for (int i = 0; i < 5; ++i) useless.insert(useless.end(), {0x01, 0x09});
        while (!strangers.stop)
        {
            RawWireClient c;
            if (!c.Connect("127.0.0.1", server.gamePort, Address(12, 1))) continue;
            c.SendBytes(useless);
            c.SendBytes(useless); // the sixth drops it
            c.WaitClosed(2);
            ++reconnects;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const double share = StepShareDuring(a, b, 300, [&] { return true; });
    strangers.Stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(share, kLeastStepShare) << "the players' steps beside the floods";
    EXPECT_GT(refusedUnknown, 16) << "unknown tokens were asked about and refused";
    // Each address without a session has its pings answered at its rate, however many it sends.
    EXPECT_GT(echoes, 0);
    const double pingsPerSecond = double(KavrimServer::kWaitingBytesPerSecond) / double(KavrimServer::kLeastPacketCost);
    EXPECT_LE(double(echoes), 16 * pingsPerSecond * (2 + seconds)) << "of " << 64 * 20000 << " pings";
    EXPECT_GT(reconnects, 10) << "the peer of no use came back again and again";
    // Each of the 17 addresses has its lines per 10 s and one that says how many more were held back;
    // connections without a session are told of together, once a second.
    const double windows = 1 + seconds / 10;
    const double perWindow = KavrimServer::kLogLinesPerWindow + 1;
    const size_t lines = server.Count("\n") - linesBefore;
    EXPECT_LE(double(lines), 17 * perWindow * windows + 2 * (seconds + 1) + 8) << lines << " log lines in " << seconds << " s";
    EXPECT_LE(double(server.Count("no handler for packet (0,9)")), perWindow * windows) << reconnects << " connections of one address";
}

TEST(WireBounds, RoomsMadeWithoutAnAccountHoldNoPlaceUntilTheirPartnerIsIn)
{
    testsupport::TempFolder folder("wire-accountless");
    RunningServer server(folder);
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    auto codeFrom = [&](const std::string& from) {
        const int fd = servertest::ConnectFrom(server.webPort, from, 0, kGuardSeconds);
        const std::string body = "key=kavrim&platform=7";
        servertest::SendText(fd, "POST /account/code HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kForm +
                                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        const std::string answer = servertest::ReadToEnd(fd);
        close(fd);
        return answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4));
    };

    // 64 rooms of no account from 8 addresses x 8, each with its session on
    // the wire answering the heartbeat: as many as there are session places.
    std::vector<std::unique_ptr<RawWireClient>> holders;
    std::vector<std::string> codes;
    for (int address = 1; address <= 8; ++address)
        for (int i = 0; i < 8; ++i)
        {
            const std::string room = codeFrom(Address(13, address));
            ASSERT_FALSE(servertest::DataMember(room, "room").empty()) << room;
            holders.push_back(std::make_unique<RawWireClient>());
            const pb::NetReply0 in = servertest::OpenSession(*holders.back(), server.gamePort, servertest::DataMember(room, "room"), Address(14, address));
            ASSERT_TRUE(in.field1()) << in.field2();
            codes.push_back(servertest::DataMember(room, "code"));
        }
    EXPECT_NE(codeFrom(Address(13, 1)).find("\"status\":429"), std::string::npos) << "a ninth room of one address";

    // Signed-in pairs still get in, every one of them.
    int pairsIn = 0;
    std::vector<std::unique_ptr<RawWireClient>> players;
    for (int pair = 0; pair < 12; ++pair)
    {
        const auto [hostToken, guestToken] = LobbyPair(server.webPort, "pair" + std::to_string(pair));
        for (const std::string& token : {hostToken, guestToken})
        {
            players.push_back(std::make_unique<RawWireClient>());
            const pb::NetReply0 in = servertest::OpenSession(*players.back(), server.gamePort, token, Address(15, pair + 1));
            EXPECT_TRUE(in.field1()) << in.field2();
            pairsIn += in.field1() ? 1 : 0;
        }
        for (auto& h : holders) h->Pump(); // the heartbeat answered
    }
    EXPECT_EQ(pairsIn, 24);

    // A signed-in partner joins one of those rooms: both are in.
    const std::string partner = SignedIn(server.webPort, "partner");
    const std::string joined = Post(server.webPort, "/lobby/join", "first=kavrim&second=7&third=" + codes[0], partner);
    RawWireClient guest;
    const pb::NetReply0 in = servertest::OpenSession(guest, server.gamePort, servertest::DataMember(joined, "room"), Address(16, 1));
    ASSERT_TRUE(in.field1()) << in.field2() << " " << joined;
    EXPECT_EQ(in.field7().field1(), pb::NetStatusCode(3)) << "both in";
    WirePacket p;
    EXPECT_TRUE(holders[0]->NextOf(1, 2, p)) << "the room's first player hears that both are in";

    // One account holds one waiting room: its next ends it, and its token is
    // no longer let in.
    const std::string maker = SignedIn(server.webPort, "maker"), joiner = SignedIn(server.webPort, "joiner");
    const std::string waiting = Post(server.webPort, "/lobby/create", "first=kavrim&second=7", maker);
    ASSERT_FALSE(servertest::DataMember(waiting, "room").empty()) << waiting;
    // Its rooms that were joined are bounded too, and so are its sessions on the wire.
    std::vector<std::string> rooms;
    std::string last;
    for (int i = 0; i < 12; ++i)
    {
        last = Post(server.webPort, "/lobby/create", "first=kavrim&second=7", maker);
        if (servertest::DataMember(last, "room").empty()) continue;
        rooms.push_back(servertest::DataMember(last, "room"));
        Post(server.webPort, "/lobby/join", "first=kavrim&second=7&third=" + servertest::DataMember(last, "code"), joiner);
    }
    EXPECT_EQ(rooms.size(), 8u);
    EXPECT_NE(last.find("\"status\":429"), std::string::npos) << last;
    RawWireClient ended;
    EXPECT_EQ(servertest::OpenSession(ended, server.gamePort, servertest::DataMember(waiting, "room"), Address(17, 9)).field2(), "That game has ended.") << "a room a new one ended, told in words";
    std::vector<std::unique_ptr<RawWireClient>> makers;
    std::vector<std::string> answers;
    for (const std::string& room : rooms)
    {
        makers.push_back(std::make_unique<RawWireClient>());
        const pb::NetReply0 made = servertest::OpenSession(*makers.back(), server.gamePort, room, Address(17, 1 + int(makers.size()) / 4));
        answers.push_back(made.field1() ? "in" : made.field2());
    }
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "in"), long(KavrimServer::kMaxSessionsPerAccount));
    EXPECT_EQ(answers.back(), "Too many sessions of one player.");
}

TEST(WireBounds, TheGameStepsOnWhileTheStoreIsSlowToAnswer)
{
    // The store's answer about a token is held until the test lets it go.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> asked{0};
    KavrimServer::Options options;
    options.admit = [&](const std::string& token, KavrimServer::SessionTicket& t) {
        if (token == "slow")
        {
            ++asked;
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [&] { return release; });
        }
        t.pair = token == "slow" ? "late" : "pair";
        t.account = token;
        return true;
    };
    options.keep = [](const std::string&) { return true; };
    KavrimServer::Server wire(options);
    std::string error;
    ASSERT_TRUE(wire.Listen(error)) << error;
    std::thread running([&] { wire.Run(); });
    struct Ender
    {
        KavrimServer::Server& wire;
        std::thread& running;
        std::mutex& mutex;
        std::condition_variable& released;
        bool& release;
        ~Ender()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                release = true;
            }
            released.notify_all();
            wire.Stop();
            running.join();
        }
    } ender{wire, running, mutex, released, release};

    RawWireClient a, b;
    for (auto [c, token] : {std::pair{&a, "first"}, std::pair{&b, "second"}})
    {
        const pb::NetReply0 in = servertest::OpenSession(*c, wire.Port(), token);
        ASSERT_TRUE(in.field1()) << in.field2();
    }
    ASSERT_TRUE(a.Send(0, 1));
    ASSERT_TRUE(b.Send(0, 1));
    WirePacket p;
    ASSERT_TRUE(a.NextOf(1, 5, p));
    pb::NetReq17 upload;
    upload.set_field1(0);
    ASSERT_TRUE(a.Send(1, 7, &upload));
    ASSERT_TRUE(a.NextOf(0, 2, p));

    // A new session whose token the store is slow to answer: the pair steps on meanwhile.
    RawWireClient late;
    ASSERT_TRUE(late.Connect("127.0.0.1", wire.Port()));
    pb::NetReq10 request;
    request.set_field1("slow");
    ASSERT_TRUE(late.Send(1, 0, &request));
    ASSERT_TRUE(testsupport::Eventually([&] { return asked > 0; }));
    servertest::StepsIn(a);
    int steps = 0;
    while (steps < 120 && a.NextOf(0, 0, p, kGuardSeconds)) ++steps;
    EXPECT_EQ(steps, 120) << "steps while the store held its answer";
    EXPECT_FALSE(late.Next(p, 0)) << "no answer before the store's";
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(late.NextOf(1, 0, p));
    pb::NetReply0 reply;
    ASSERT_TRUE(reply.ParseFromString(p.payload));
    EXPECT_TRUE(reply.field1()) << reply.field2();
}
// Bytes that do not compress (stored blocks), as a packed state is.
std::string Noise(size_t size, uint32_t seed)
{
    std::string out(size, '\0');
    for (char& c : out) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return out;
}

std::vector<uint8_t> PlainPacket(int category, int type, const std::string& body)
{
    std::vector<uint8_t> out;
    OnlineWire::AppendPacket(out, category, type, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    return out;
}

std::string StateMessage(int32_t frame, const std::string& state)
{
    pb::NetReq17 upload;
    upload.set_field1(frame);
    upload.set_field2(state);
    return upload.SerializeAsString();
}

TEST(WireBounds, AnAskedForStateIsBoundByTheLargestStateAndInflatedWithinItsSendersShare)
{
    testsupport::TempFolder folder("wire-asked-state");
    RunningServer server(folder, {"--game-only"});
    ASSERT_GT(server.gamePort, 0) << server.process.Output();
    // The largest state a player uploads, of bytes that do not compress.
    const std::string largest = Noise(KavrimServer::kLargestStateBytes - 16, 5);
    ASSERT_LE(StateMessage(INT32_MAX, largest).size(), KavrimServer::kLargestStateBytes);
    const std::string small = StateMessage(9, "state of frame nine");
    const struct Case
    {
        const char* what;
        std::vector<uint8_t> packet;
        std::string state; // what both start from; empty: the host is dropped
        const char* why;
    } cases[] = {
        {"the largest state, compressed", servertest::CompressedPacket(1, 7, StateMessage(1234, largest)), largest, nullptr},
        {"the largest state, plain", PlainPacket(1, 7, StateMessage(1234, largest)), largest, nullptr},
        {"empty blocks before a state, as long as the largest state compresses to",
         servertest::PacketOfGzip(1, 7, servertest::EmptyBlocksGzip(small, KavrimServer::kLargestCompressedState)), "state of frame nine", nullptr},
        {"empty blocks longer than that", servertest::PacketOfGzip(1, 7, servertest::EmptyBlocksGzip(small, KavrimServer::kLargestCompressedState + 8)), "",
         "a compressed payload longer than its kind's largest message compresses to"},
        {"a compressed state past the largest", servertest::CompressedPacket(1, 7, StateMessage(3, std::string(KavrimServer::kLargestStateBytes, '\0'))), "",
         "a payload inflates past the largest packet of its kind"},
        {"a plain state past the largest", PlainPacket(1, 7, StateMessage(3, Noise(KavrimServer::kLargestStateBytes, 6))), "", "a state upload past the largest state"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A pair of its own, started; its guest leaves and the host is asked for its state.
        const std::string token = "asked-" + std::to_string(n);
        RawWireClient host, guest;
        ASSERT_TRUE(servertest::OpenSession(host, server.gamePort, token, Address(80, 1 + 2 * n)).field1());
        ASSERT_TRUE(servertest::OpenSession(guest, server.gamePort, token, Address(80, 2 + 2 * n)).field1());
        ASSERT_TRUE(host.Send(0, 1));
        ASSERT_TRUE(guest.Send(0, 1));
        WirePacket p;
        ASSERT_TRUE(host.NextOf(1, 5, p));
        const std::string first = StateMessage(0, "");
        ASSERT_TRUE(host.SendBytes(servertest::PacketOfGzip(1, 7, servertest::Gzip(first))));
        ASSERT_TRUE(guest.NextOf(0, 2, p));
        guest.Close();
        ASSERT_TRUE(host.NextOf(1, 5, p)) << "the host is asked for its state";
        ASSERT_TRUE(host.SendBytes(c.packet));
        if (c.state.empty())
        {
            EXPECT_TRUE(host.WaitClosed(kGuardSeconds));
            EXPECT_TRUE(server.process.WaitForText("player " + std::to_string(1 + 2 * n) + " lost: " + c.why, kGuardSeconds)) << server.process.Output();
        }
        else
        {
            RawWireClient back;
            ASSERT_TRUE(servertest::OpenSession(back, server.gamePort, token, Address(80, 2 + 2 * n)).field1());
            ASSERT_TRUE(back.NextOf(0, 2, p, kGuardSeconds));
            pb::NetData2 start;
            ASSERT_TRUE(start.ParseFromString(p.payload));
            EXPECT_EQ(start.field2().size(), c.state.size());
            EXPECT_TRUE(start.field2() == c.state) << "both start from the state as it was sent";
            ASSERT_TRUE(host.NextOf(0, 2, p, kGuardSeconds));
        }
        ++n;
    }
}

} // namespace wire_bound_tests
} // namespace
