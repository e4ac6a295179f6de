// The game wire's shares of what strangers cost it: inflation charged by the
// input it reads as well as by what it makes (payloads of empty blocks), the
// share before a session counted in bytes, a compressed payload no longer
// than the largest message compresses to; a closed connection's question at
// the store taken back, each address's share of questions and strangers'
// questions giving their places to an address with none; each
// address's few session places; and a session reconnecting in a loop
// writing only its address's share of the log. Beside each, a normal pair's
// steps or sessions, counted.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online.pb.h"
#include "scripts/app/online/wire/Framing.h"
#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tests/tools/kavrim-server/ServerProgram.h"
#include "tests/tools/kavrim-server/TestPostgres.h"
#include "tests/tools/kavrim-server/WireStrangers.h"
#include "tools/kavrim-server/GameServer.h"
#include "tools/kavrim-server/ServiceData.h"
#include "tools/kavrim-server/Store.h"
#include "tools/kavrim-server/WebService.h"

namespace
{
namespace wire_share_tests
{
namespace pb = kavrim::online;
using servertest::Address;
using servertest::RawWireClient;
using servertest::RunningServer;
using servertest::WirePacket;
constexpr double kGuardSeconds = servertest::kStrangerGuardSeconds;

std::string PingBody(int64_t time, size_t padding = 0)
{
    pb::NetReq11 ping;
    ping.set_field2(time);
    std::string body = ping.SerializeAsString();
    // An unknown field the message keeps: a ping as long as a large message.
    if (padding) body += std::string(1, char(15 << 3 | 2)) + [&] {
        std::string length;
        for (size_t v = padding; ; v >>= 7)
        {
            length += char((v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
            if (v < 0x80) break;
        }
        return length;
    }() + std::string(padding, 'x');
    return body;
}

std::vector<uint8_t> PlainPacket(int category, int type, const std::string& body)
{
    std::vector<uint8_t> out;
    OnlineWire::AppendPacket(out, category, type, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    return out;
}

TEST(WireShares, InflatingCostsWhatItReadsAndTheShareBeforeASessionIsOfBytes)
{
    testsupport::TempFolder folder("wire-inflation");
    RunningServer server(folder, {"--game-only"});
    RawWireClient a, b;
    ASSERT_NO_FATAL_FAILURE(servertest::StartPair(server, a, b, "steady"));

    // Pings before a session from 8 addresses of their own, each on a
    // connection made again once dropped: small ones, plain ones of 4 KiB,
    // and compressed ones as long as the largest message compresses to, of
    // empty blocks that inflate to one small ping. Each costs its address's
    // share its bytes (and sixteen for each byte inflated): the echoes that
    // come are counted against what the shares allow, and the pair steps on.
    const size_t longest = KavrimServer::kLargestCompressedMessage;
    const std::string empty = servertest::EmptyBlocksGzip(PingBody(7), longest);
    ASSERT_LE(empty.size(), longest);
    ASSERT_GE(empty.size() + 4, longest);
    const struct Case
    {
        const char* what;
        std::vector<uint8_t> packet;
        double cost; // what each costs its address's share, at the least
    } cases[] = {
        {"small pings", PlainPacket(1, 1, PingBody(7)), double(KavrimServer::kLeastPacketCost)},
        {"pings of 4 KiB", PlainPacket(1, 1, PingBody(7, 4000)), 4000},
        {"pings of empty blocks", servertest::PacketOfGzip(1, 1, empty), double(KavrimServer::kInflateInputWeight * empty.size())},
    };
    int addressBlock = 50;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> stream;
        for (int i = 0; i < 64; ++i) stream.insert(stream.end(), c.packet.begin(), c.packet.end());
        servertest::Strangers strangers;
        std::atomic<int> echoes{0}, connections{0};
        const int block = addressBlock++;
        for (int s = 0; s < 8; ++s)
            strangers.threads.emplace_back([&, s] {
                while (!strangers.stop)
                {
                    RawWireClient stranger;
                    if (!stranger.Connect("127.0.0.1", server.gamePort, Address(block, 1 + s))) continue;
                    ++connections;
                    stranger.SendBytes(stream);
                    WirePacket p;
                    while (!strangers.stop && stranger.Next(p, 1))
                        if (p.category == 1 && p.type == 1) ++echoes;
                }
            });
        const auto start = std::chrono::steady_clock::now();
        const double share = servertest::StepShareDuring(a, b, 120, [] { return true; });
        strangers.Stop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(share, servertest::kLeastStepShare) << "the pair's steps beside " << c.what;
        const double rate = double(KavrimServer::kWaitingBytesPerSecond);
        EXPECT_LE(double(echoes), 8 * (2 * rate + rate * (seconds + 1)) / c.cost + 8) << "of " << connections * 64 << " in " << seconds << " s";
    }

    // One longer than the largest message compresses to is never inflated:
    // its connection is dropped unanswered, before a session and in one.
    const std::string longer = servertest::EmptyBlocksGzip(PingBody(7), longest + 8);
    ASSERT_GT(longer.size(), longest);
    const std::vector<uint8_t> tooLong = servertest::PacketOfGzip(1, 1, longer);
    RawWireClient early;
    ASSERT_TRUE(early.Connect("127.0.0.1", server.gamePort, Address(60, 1)));
    ASSERT_TRUE(early.SendBytes(tooLong));
    EXPECT_TRUE(early.WaitClosed(kGuardSeconds));
    WirePacket p;
    EXPECT_FALSE(early.NextOf(1, 1, p, 0)) << "no echo";
    RawWireClient player;
    ASSERT_TRUE(servertest::OpenSession(player, server.gamePort, "lone", Address(60, 2)).field1());
    // Within its bound a session's ping of empty blocks is answered, every one, in the shares of its passes.
    std::vector<uint8_t> pings;
    for (int i = 0; i < 100; ++i)
    {
        const std::vector<uint8_t> one = servertest::PacketOfGzip(1, 1, servertest::EmptyBlocksGzip(PingBody(i), longest));
        pings.insert(pings.end(), one.begin(), one.end());
    }
    std::thread sending([&] { player.SendBytes(pings); });
    int echoed = 0;
    const double share = servertest::StepShareDuring(a, b, 120, [&] {
        while (player.Next(p, 0))
            echoed += p.category == 1 && p.type == 1;
        return true;
    });
    sending.join();
    while (echoed < 100 && player.NextOf(1, 1, p, kGuardSeconds)) ++echoed;
    EXPECT_EQ(echoed, 100);
    EXPECT_GE(share, servertest::kLeastStepShare) << "the pair's steps beside a session's pings of empty blocks";
    ASSERT_TRUE(player.SendBytes(tooLong));
    EXPECT_TRUE(player.WaitClosed(kGuardSeconds));
    EXPECT_TRUE(server.process.WaitForText("lost: a compressed payload longer than its kind's largest message compresses to", kGuardSeconds))
        << server.process.Output();
}

TEST(WireShares, ATinyCompressedPacketCostsWhatItIsNotTheInflatersSetUp)
{
    testsupport::TempFolder folder("wire-tiny");
    RunningServer server(folder, {"--game-only"});
    ASSERT_GT(server.gamePort, 0) << server.process.Output();
    // A compressed session request and eight compressed pings of a few bytes
    // from one address (a client and its neighbours behind one NAT): each
    // costs its bytes and what it reads, all of them well within the
    // address's burst, and every ping is answered.
    std::vector<uint8_t> pings;
    double cost = 0;
    for (int i = 0; i < 8; ++i)
    {
        const std::vector<uint8_t> one = servertest::CompressedPacket(1, 1, PingBody(i));
        ASSERT_LE(one.size(), 40u);
        cost += double(std::max(one.size() * (1 + KavrimServer::kInflateInputWeight) + 16 + KavrimServer::kInflateBlockCost, KavrimServer::kLeastPacketCost));
        pings.insert(pings.end(), one.begin(), one.end());
    }
    ASSERT_LT(cost, double(KavrimServer::kWaitingBytesPerSecond)) << "what the pings cost, as they are";
    RawWireClient session;
    ASSERT_TRUE(session.Connect("127.0.0.1", server.gamePort, Address(71, 1)));
    pb::NetReq10 request;
    request.set_field1("tiny");
    ASSERT_TRUE(session.SendBytes(servertest::CompressedPacket(1, 0, request.SerializeAsString())));
    WirePacket p;
    ASSERT_TRUE(session.NextOf(1, 0, p, kGuardSeconds));
    RawWireClient neighbour;
    ASSERT_TRUE(neighbour.Connect("127.0.0.1", server.gamePort, Address(71, 1)));
    ASSERT_TRUE(neighbour.SendBytes(pings));
    int echoed = 0;
    while (echoed < 8 && neighbour.NextOf(1, 1, p, 5)) ++echoed;
    EXPECT_EQ(echoed, 8) << "(before, each cost the server's clock, which a loaded machine's interrupts and cold caches ran on by tens of microseconds)";
}

// A page of a payload that is away when the inflation reaches it, as one
// swapped out would be: the server's thread waits there, working at nothing,
// until the page is back.
namespace away
{
constexpr long kWaitNanos = 100'000'000;
char* g_Page = nullptr;
size_t g_Size = 0;
int g_Met = 0;
struct sigaction g_Before = {};

void Met(int number, siginfo_t* info, void*)
{
    char* at = static_cast<char*>(info->si_addr);
    if (!g_Page || at < g_Page || at >= g_Page + g_Size)
    {
        sigaction(number, &g_Before, nullptr); // any other fault is the crash it is
        return;
    }
    const int saved = errno;
    timespec wait{0, kWaitNanos};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
    mprotect(g_Page, g_Size, PROT_READ);
    ++g_Met;
    errno = saved;
}
} // namespace away

TEST(WireShares, InflatingChargesThePayloadsWorkNeverTheServersTime)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::string noise(4000, '\0'); // bytes that do not compress: stored blocks
    uint32_t x = 7;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    std::string text;
    for (int i = 0; i < 300; ++i) text += "ping " + std::to_string(i * 7919) + " ";
    const size_t largest = KavrimServer::kLargestCompressedMessage;
    const struct Case
    {
        const char* what;
        std::string payload;
        size_t least; // what it costs at the least beyond what it made and read
    } cases[] = {
        {"empty blocks", servertest::EmptyBlocksGzip(PingBody(7), largest), (largest - 60) * 8 / 10 * KavrimServer::kInflateBlockCost},
        {"empty blocks with codes of their own", servertest::EmptyBlocksGzip(PingBody(7), largest, true),
         (largest - 60) / 12 * KavrimServer::kInflateCodesCost},
        {"4,000 bytes that do not compress", servertest::Gzip(noise), 0},
        {"text, as a client compresses it", servertest::Gzip(text), KavrimServer::kInflateCodesCost},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.payload.size(), largest);
        size_t first = 0;
        for (const bool waited : {false, true, false})
        {
            SCOPED_TRACE(waited ? "a page away" : "");
            // The payload begins on one page and ends on the next.
            char* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            ASSERT_NE(pages, MAP_FAILED);
            const size_t onFirst = 1000;
            ASSERT_GT(c.payload.size(), onFirst);
            ASSERT_LE(c.payload.size() - onFirst, page);
            uint8_t* payload = reinterpret_cast<uint8_t*>(pages + page - onFirst);
            std::memcpy(payload, c.payload.data(), c.payload.size());
            away::g_Met = 0;
            if (waited)
            {
                away::g_Page = pages + page;
                away::g_Size = page;
                struct sigaction met = {};
                met.sa_sigaction = away::Met;
                met.sa_flags = SA_SIGINFO;
                sigemptyset(&met.sa_mask);
                ASSERT_EQ(sigaction(SIGSEGV, &met, &away::g_Before), 0);
                ASSERT_EQ(mprotect(away::g_Page, page, PROT_NONE), 0);
            }
            std::vector<uint8_t> out;
            size_t work = 0;
            const OnlineWire::InflateStatus status = KavrimServer::InflateCharged(payload, c.payload.size(), out, KavrimServer::kLargestMessage, work);
            if (waited) sigaction(SIGSEGV, &away::g_Before, nullptr);
            away::g_Page = nullptr;
            munmap(pages, 2 * page);
            EXPECT_EQ(status, OnlineWire::InflateStatus::kOk);
            EXPECT_EQ(away::g_Met, waited ? 1 : 0) << "the page was away when the inflation reached it";
            EXPECT_GE(work, out.size() + KavrimServer::kInflateInputWeight * c.payload.size() + c.least) << "what it made, read and built";
            // The same payload costs the same, whatever the server's thread met on the way.
            if (first)
            {
                EXPECT_EQ(work, first);
            }
            first = work;
        }
    }
}

// The wire in this process, whose store holds its answers about tokens
// named "slow" until the test lets them go.
struct HeldStore
{
    HeldStore()
    {
        KavrimServer::Options options;
        options.admit = [this](const std::string& token, KavrimServer::SessionTicket& t) {
            ++asked;
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(token);
            }
            if (token.rfind("slow", 0) == 0)
            {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [&] { return release; });
            }
            if (token.rfind("stranger", 0) == 0) return false;
            t.pair = token.substr(0, token.find('/'));
            t.seat = token.back() == '1' ? 1 : 0;
            // A room made without an account: its session holds no place until its partner is in.
            if (token.find("room") == std::string::npos) t.account = token;
            return true;
        };
        options.keep = [](const std::string&) { return true; };
        wire = std::make_unique<KavrimServer::Server>(options);
        std::string error;
        listening = wire->Listen(error);
        if (listening) running = std::thread([this] { wire->Run(); });
    }
    ~HeldStore()
    {
        Release();
        if (!listening) return;
        wire->Stop();
        running.join();
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> asked{0};
    std::vector<std::string> order; // the tokens as the store was asked about them
    std::unique_ptr<KavrimServer::Server> wire;
    bool listening = false;
    std::thread running;
};

TEST(WireShares, AClosedConnectionsQuestionIsTakenBackAndEachAddressAsksAFewAtOnce)
{
    HeldStore store;
    ASSERT_TRUE(store.listening);
    const int port = store.wire->Port();
    // The store holds its first answer: every question after it waits.
    RawWireClient first;
    ASSERT_TRUE(first.Connect("127.0.0.1", port, Address(70, 1)));
    pb::NetReq10 request;
    request.set_field1("slow-first");
    ASSERT_TRUE(first.Send(1, 0, &request));
    ASSERT_TRUE(testsupport::Eventually([&] { return store.asked > 0; }));

    // 300 strangers of 60 addresses ask with tokens and close at once: their
    // questions go with them (more than the store could be asked at once).
    for (int s = 0; s < 300; ++s)
    {
        RawWireClient stranger;
        ASSERT_TRUE(stranger.Connect("127.0.0.1", port, Address(71, 1 + s % 60)));
        request.set_field1("stranger-" + std::to_string(s));
        ASSERT_TRUE(stranger.Send(1, 0, &request));
    }
    // A ping of a connection that came after them all is answered once every
    // one of them was read (the loop reads every ready connection each pass).
    RawWireClient marker;
    ASSERT_TRUE(marker.Connect("127.0.0.1", port, Address(72, 1)));
    pb::NetReq11 ping;
    ASSERT_TRUE(marker.Send(1, 1, &ping));
    WirePacket p;
    ASSERT_TRUE(marker.NextOf(1, 1, p, kGuardSeconds));

    // One address's connections ask four at once; the fifth and sixth are told the server is busy.
    std::vector<std::unique_ptr<RawWireClient>> same;
    std::vector<std::string> answers;
    for (int i = 0; i < 6; ++i)
    {
        same.push_back(std::make_unique<RawWireClient>());
        ASSERT_TRUE(same.back()->Connect("127.0.0.1", port, Address(73, 1)));
        request.set_field1("slow-same-" + std::to_string(i));
        ASSERT_TRUE(same.back()->Send(1, 0, &request));
    }
    for (int i = 4; i < 6; ++i)
    {
        ASSERT_TRUE(same[size_t(i)]->NextOf(1, 0, p, kGuardSeconds));
        pb::NetReply0 reply;
        ASSERT_TRUE(reply.ParseFromString(p.payload));
        EXPECT_FALSE(reply.field1());
        EXPECT_EQ(reply.field2(), "The server is busy; try again.");
    }

    // A signed-in pair of two addresses of their own asks too; once the
    // store answers, both are in, and the address's four that waited.
    RawWireClient host, guest;
    for (auto [c, token, from] : {std::tuple{&host, "pair/0", Address(74, 1)}, std::tuple{&guest, "pair/1", Address(74, 2)}})
    {
        ASSERT_TRUE(c->Connect("127.0.0.1", port, from));
        request.set_field1(token);
        ASSERT_TRUE(c->Send(1, 0, &request));
    }
    store.Release();
    int in = 0;
    for (RawWireClient* c : {&first, &host, &guest, same[0].get(), same[1].get(), same[2].get(), same[3].get()})
    {
        ASSERT_TRUE(c->NextOf(1, 0, p, kGuardSeconds));
        pb::NetReply0 reply;
        ASSERT_TRUE(reply.ParseFromString(p.payload));
        EXPECT_TRUE(reply.field1()) << reply.field2();
        in += reply.field1();
    }
    EXPECT_EQ(in, 7);
    EXPECT_EQ(store.asked, 7) << "the closed strangers' questions never reached the store";
    ASSERT_TRUE(host.Send(0, 1));
    ASSERT_TRUE(guest.Send(0, 1));
    ASSERT_TRUE(host.NextOf(1, 5, p, kGuardSeconds));
    pb::NetReq17 upload;
    upload.set_field1(0);
    ASSERT_TRUE(host.Send(1, 7, &upload));
    ASSERT_TRUE(guest.NextOf(0, 2, p, kGuardSeconds));
    int steps = 0;
    while (steps < 60 && guest.NextOf(0, 0, p, kGuardSeconds)) ++steps;
    EXPECT_EQ(steps, 60) << "the pair steps";
}

// The reply to a connection's session request: its reason, or "in".
std::string SessionReply(RawWireClient& c)
{
    WirePacket p;
    if (!c.NextOf(1, 0, p, kGuardSeconds)) return "(closed without a word)";
    pb::NetReply0 reply;
    if (!reply.ParseFromString(p.payload)) return "(damaged)";
    return reply.field1() ? "in" : reply.field2();
}

TEST(WireShares, StrangersQuestionsGiveTheirPlacesToAnAddressWithNoneAndAPlayerGoesBeforeARoomWaitingForItsPartner)
{
    // Strangers of 40 addresses, four each, ask with tokens of rooms made
    // without an account while the store holds its answers (more than the
    // store may be asked at once), then signed-in players of addresses of
    // their own, a few or many strangers' questions before them.
    struct Case
    {
        const char* what;
        int strangers, players;
        bool fourEach; // the strangers' addresses have (all but one) four questions waiting when the players come
    };
    for (const Case& c : {Case{"many strangers before them", 160, 8, false}, Case{"as many strangers as the store is asked at once", int(KavrimServer::kMaxQuestions), 24, true}})
    {
        SCOPED_TRACE(c.what);
        HeldStore store;
        ASSERT_TRUE(store.listening);
        const int port = store.wire->Port();
        pb::NetReq10 request;
        // The store's thread holds a first question before the others come
        // (waited for: which question it takes first is then not the test's guess).
        RawWireClient first;
        ASSERT_TRUE(first.Connect("127.0.0.1", port, Address(76, 3)));
        request.set_field1("slow-first");
        ASSERT_TRUE(first.Send(1, 0, &request));
        ASSERT_TRUE(testsupport::Eventually([&] { return store.asked > 0; }));
        std::vector<std::unique_ptr<RawWireClient>> strangers;
        for (int s = 0; s < c.strangers; ++s)
        {
            strangers.push_back(std::make_unique<RawWireClient>());
            ASSERT_TRUE(strangers.back()->Connect("127.0.0.1", port, Address(75, 1 + s / 4)));
            request.set_field1("slow-room-" + std::to_string(s) + "/0");
            ASSERT_TRUE(strangers.back()->Send(1, 0, &request));
        }
        // A ping of a connection that came after them all is answered once every one of them was read.
        RawWireClient marker;
        ASSERT_TRUE(marker.Connect("127.0.0.1", port, Address(76, 1)));
        pb::NetReq11 ping;
        ASSERT_TRUE(marker.Send(1, 1, &ping));
        WirePacket p;
        ASSERT_TRUE(marker.NextOf(1, 1, p, kGuardSeconds)) << "a connection past the waiting places was let in, or told why not";
        // Signed-in players meanwhile: none is told the server is busy (before,
        // each was, while the strangers' questions held the places).
        std::vector<std::unique_ptr<RawWireClient>> players;
        for (int i = 0; i < c.players; ++i)
        {
            players.push_back(std::make_unique<RawWireClient>());
            ASSERT_TRUE(players.back()->Connect("127.0.0.1", port, Address(77, 1 + i)));
            request.set_field1("player-" + std::to_string(i) + "/0");
            ASSERT_TRUE(players.back()->Send(1, 0, &request));
        }
        RawWireClient after;
        ASSERT_TRUE(after.Connect("127.0.0.1", port, Address(76, 2)));
        ASSERT_TRUE(after.Send(1, 1, &ping));
        ASSERT_TRUE(after.NextOf(1, 1, p, kGuardSeconds));
        // Once the store answers, each player is let in (the players' questions
        // first, where the strangers' addresses have more waiting); the
        // strangers' rooms whose questions kept their places wait for their partners.
        store.Release();
        for (auto& player : players) EXPECT_EQ(SessionReply(*player), "in");
        int rooms = 0;
        for (auto& stranger : strangers)
            if (SessionReply(*stranger) == "in") ++rooms;
        EXPECT_EQ(rooms, int(KavrimServer::kMaxQuestions) - 1 - c.players) << "the rooms whose questions were at the store (beside the first)";
        {
            std::lock_guard<std::mutex> lock(store.mutex);
            ASSERT_GT(store.order.size(), size_t(c.players));
            for (int i = 0; c.fourEach && i < c.players; ++i) EXPECT_EQ(store.order[size_t(1 + i)].rfind("player-", 0), 0u) << store.order[size_t(1 + i)];
        }
        // Signed-in players go before the rooms waiting for their partners, every one let in.
        std::vector<std::unique_ptr<RawWireClient>> later;
        for (int i = 0; i < 8; ++i)
        {
            later.push_back(std::make_unique<RawWireClient>());
            ASSERT_TRUE(later.back()->Connect("127.0.0.1", port, Address(78, 1 + i)));
            request.set_field1("later-" + std::to_string(i) + "/0");
            ASSERT_TRUE(later.back()->Send(1, 0, &request));
            EXPECT_EQ(SessionReply(*later.back()), "in");
        }
    }
}

TEST(WireShares, StrangersAskingAgainAndAgainLeaveEveryPlayerLetInWhetherTheyCloseOrWaitForTheirAnswer)
{
    // Strangers of 240 addresses have asked before (each was answered); the
    // store is then slow, and those of 200 ask again with tokens of rooms
    // made without an account, more than the store is asked at once; 40
    // signed-in players of addresses of their own ask; then the strangers of
    // the other 40 addresses ask again. Strangers that close at once take
    // their questions back; strangers that wait for their answer keep them,
    // and the players' questions are never the ones to give their places up
    // (before, the newest question went, a player's as soon as every address
    // held one, and 11 to 24 of 40 players were told the server was busy).
    constexpr int kStrangers = 240, kAgain = 200, kPlayers = 40;
    for (const bool wait : {false, true})
    {
        SCOPED_TRACE(wait ? "strangers that wait for their answer" : "strangers that close at once");
        HeldStore store;
        ASSERT_TRUE(store.listening);
        const int port = store.wire->Port();
        const auto from = [](int stranger) { return Address(80 + stranger / 100, 1 + stranger % 100); };
        pb::NetReq10 request;
        for (int s = 0; s < kStrangers; ++s)
        {
            RawWireClient stranger;
            ASSERT_TRUE(stranger.Connect("127.0.0.1", port, from(s)));
            request.set_field1("stranger-" + std::to_string(s));
            ASSERT_TRUE(stranger.Send(1, 0, &request));
            ASSERT_EQ(SessionReply(stranger), "The session token is not known.");
        }
        RawWireClient first;
        ASSERT_TRUE(first.Connect("127.0.0.1", port, Address(79, 1)));
        request.set_field1("slow-first");
        ASSERT_TRUE(first.Send(1, 0, &request));
        ASSERT_TRUE(testsupport::Eventually([&] { return store.asked > kStrangers; }));
        std::vector<std::unique_ptr<RawWireClient>> waiting;
        const auto ask = [&](int s) {
            auto stranger = std::make_unique<RawWireClient>();
            if (!stranger->Connect("127.0.0.1", port, from(s))) return false;
            request.set_field1("slow-room-" + std::to_string(s) + "/0");
            if (!stranger->Send(1, 0, &request)) return false;
            if (wait) waiting.push_back(std::move(stranger));
            return true;
        };
        // A ping of a connection that came after them is answered once each of them was read.
        const auto allRead = [&](int b) {
            RawWireClient marker;
            pb::NetReq11 ping;
            WirePacket p;
            return marker.Connect("127.0.0.1", port, Address(b, 1)) && marker.Send(1, 1, &ping) && marker.NextOf(1, 1, p, kGuardSeconds);
        };
        for (int s = 0; s < kAgain; ++s) ASSERT_TRUE(ask(s));
        ASSERT_TRUE(allRead(84));
        std::vector<std::unique_ptr<RawWireClient>> players;
        for (int i = 0; i < kPlayers; ++i)
        {
            players.push_back(std::make_unique<RawWireClient>());
            ASSERT_TRUE(players.back()->Connect("127.0.0.1", port, Address(83, 1 + i)));
            request.set_field1("player-" + std::to_string(i) + "/0");
            ASSERT_TRUE(players.back()->Send(1, 0, &request));
        }
        ASSERT_TRUE(allRead(85));
        for (int s = kAgain; s < kStrangers; ++s) ASSERT_TRUE(ask(s));
        ASSERT_TRUE(allRead(86));
        store.Release();
        int in = 0;
        for (auto& player : players) in += SessionReply(*player) == "in";
        EXPECT_EQ(in, kPlayers) << "signed-in players let in";
    }
}

// The game wire and the web services over the services' data on a real
// store (SQLite in a temporary folder, or a schema of the test's own
// PostgreSQL), wired as the program wires them, whose answers the test
// holds: while held, the store's thread waits in its question, as it does in
// a slow store's.
struct HeldServices
{
    explicit HeldServices(servertest::TestPostgres* postgres)
    {
        static int schemas = 0;
        if (postgres)
        {
            const std::string schema = "held" + std::to_string(++schemas);
            std::unique_ptr<KavrimServer::Store> maker = KavrimServer::OpenPostgresStore(postgres->Connection("public"), error);
            if (!maker || !maker->Transaction([&] { return maker->Run("CREATE SCHEMA " + schema).empty(); }, error)) return;
            store = KavrimServer::OpenPostgresStore(postgres->Connection(schema), error);
        }
        else store = KavrimServer::OpenSqliteStore(folder.path("kavrim.db"), error);
        if (!store) return;
        data = std::make_unique<KavrimServer::ServiceData>(*store, KavrimServer::ServiceSettings{});
        if (!data->Migrate(error)) return;
        KavrimServer::Options options;
        options.admit = [this](const std::string& token, KavrimServer::SessionTicket& t) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++asked;
                changed.notify_all();
                changed.wait(lock, [&] { return !held; });
            }
            return data->AdmitSession(token, t);
        };
        options.keep = [this](const std::string& room) { return data->KeepRoom(room); };
        options.end = [this](const std::string& room) { data->EndRoom(room); };
        wire = std::make_unique<KavrimServer::Server>(options);
        if (!wire->Listen(error)) return;
        running = std::thread([this] { wire->Run(); });
        KavrimServer::WebOptions webOptions;
        webOptions.ratePerSecond = webOptions.rateBurst = 1e9; // every player signs in from 127.0.0.1
        webOptions.accountsPerAddressPerHour = 1 << 20;
        webOptions.playerToken = [this](const std::string& token) { wire->ExpectPlayer(token); };
        auto front = std::make_unique<KavrimServer::WebService>(*data, webOptions);
        if (front->Start(error)) web = std::move(front);
    }
    ~HeldServices()
    {
        Hold(false);
        if (web) web->Stop();
        if (!running.joinable()) return;
        wire->Stop();
        running.join();
    }
    void Hold(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = on;
        changed.notify_all();
    }
    // Until the store's thread has been asked `n` questions in all.
    bool AskedAtLeast(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(kGuardSeconds), [&] { return asked >= n; });
    }
    // A signed-in player's room token, from the lobby (a device key's account, as the app signs in).
    std::string PlayerToken(const std::string& name)
    {
        const std::string token = servertest::DataMember(servertest::Post(web->Port(), "/account/signin/key", "appId=kavrim&key=device-key-" + name), "token");
        return servertest::DataMember(servertest::Post(web->Port(), "/lobby/create", "first=kavrim&second=7", token), "room");
    }
    testsupport::TempFolder folder{"wire-held-store"};
    std::string error;
    std::unique_ptr<KavrimServer::Store> store;
    std::unique_ptr<KavrimServer::ServiceData> data;
    std::unique_ptr<KavrimServer::Server> wire;
    std::unique_ptr<KavrimServer::WebService> web;
    std::thread running;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int asked = 0;
};

// While the store is slow, strangers of 100 addresses each ask once with a
// token (of a room, as far as the wire can tell), more than the store is
// asked at once, and 40 signed-in players of addresses of their own, before
// or after the strangers: every player is let in, whether the strangers'
// addresses were answered before or never seen, whether the strangers close
// at once or wait for their answer, on either store (before, with strangers
// never seen that waited, each player's question took the place of the one
// before it, and 1 of 40 got in; players who asked first were each pushed
// out by a stranger who came after).
TEST(WireShares, StrangersOnFreshAddressesGiveTheirPlacesToEverySignedInPlayer)
{
    constexpr int kStrangers = 100, kPlayers = 40;
    struct Case
    {
        bool postgres, answeredBefore, wait, playersFirst;
    };
    std::vector<Case> cases;
    for (const bool postgres : {false, true})
        for (const bool answeredBefore : {true, false})
            for (const bool wait : {false, true})
                for (const bool playersFirst : {false, true}) cases.push_back({postgres, answeredBefore, wait, playersFirst});
    std::unique_ptr<servertest::TestPostgres> postgres;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.postgres ? "PostgreSQL" : "SQLite") + (c.answeredBefore ? ", strangers answered before" : ", strangers never seen") +
                     (c.wait ? ", waiting for their answer" : ", closing at once") + (c.playersFirst ? ", players first" : ", strangers first"));
        if (c.postgres && !postgres)
        {
            postgres = std::make_unique<servertest::TestPostgres>();
            // CI installs the programs (scripts/setup); elsewhere their absence only skips.
            if (postgres->Missing() && !std::getenv("CI")) GTEST_SKIP() << postgres->Why();
            ASSERT_TRUE(postgres->Running()) << postgres->Why();
        }
        HeldServices services(c.postgres ? postgres.get() : nullptr);
        ASSERT_TRUE(services.web) << services.error;
        const int port = services.wire->Port();
        std::vector<std::string> tokens;
        for (int i = 0; i < kPlayers; ++i) tokens.push_back(services.PlayerToken("player-" + std::to_string(i)));
        ASSERT_EQ(std::count(tokens.begin(), tokens.end(), std::string()), 0);
        const auto stranger = [](int s) { return Address(90, 1 + s); };
        // A token as long as a room's, of no room.
        const auto strangersToken = [](int s) { return std::string(60, 'e') + std::to_string(1000 + s); };
        pb::NetReq10 request;
        if (c.answeredBefore)
            for (int s = 0; s < kStrangers; ++s)
            {
                RawWireClient before;
                ASSERT_TRUE(before.Connect("127.0.0.1", port, stranger(s)));
                request.set_field1(strangersToken(s));
                ASSERT_TRUE(before.Send(1, 0, &request));
                ASSERT_EQ(SessionReply(before), "The session token is not known.");
            }
        // The store is slow from here: its thread waits in the first question.
        services.Hold(true);
        const int askedBefore = services.asked;
        RawWireClient first;
        ASSERT_TRUE(first.Connect("127.0.0.1", port, Address(92, 1)));
        request.set_field1(strangersToken(kStrangers));
        ASSERT_TRUE(first.Send(1, 0, &request));
        ASSERT_TRUE(services.AskedAtLeast(askedBefore + 1));
        // A ping of a connection that came after them is answered once each of them was read.
        const auto allRead = [&](int c) {
            RawWireClient marker;
            pb::NetReq11 ping;
            WirePacket p;
            return marker.Connect("127.0.0.1", port, Address(93, c)) && marker.Send(1, 1, &ping) && marker.NextOf(1, 1, p, kGuardSeconds);
        };
        std::vector<std::unique_ptr<RawWireClient>> waiting, players;
        const auto strangersAsk = [&] {
            for (int s = 0; s < kStrangers; ++s)
            {
                auto one = std::make_unique<RawWireClient>();
                ASSERT_TRUE(one->Connect("127.0.0.1", port, stranger(s)));
                request.set_field1(strangersToken(s));
                ASSERT_TRUE(one->Send(1, 0, &request));
                if (c.wait) waiting.push_back(std::move(one));
            }
        };
        const auto playersAsk = [&] {
            for (int i = 0; i < kPlayers; ++i)
            {
                players.push_back(std::make_unique<RawWireClient>());
                ASSERT_TRUE(players.back()->Connect("127.0.0.1", port, Address(91, 1 + i)));
                request.set_field1(tokens[size_t(i)]);
                ASSERT_TRUE(players.back()->Send(1, 0, &request));
            }
        };
        ASSERT_NO_FATAL_FAILURE(c.playersFirst ? playersAsk() : strangersAsk());
        ASSERT_TRUE(allRead(1));
        ASSERT_NO_FATAL_FAILURE(c.playersFirst ? strangersAsk() : playersAsk());
        ASSERT_TRUE(allRead(2));
        services.Hold(false);
        std::vector<std::string> replies;
        for (auto& player : players) replies.push_back(SessionReply(*player));
        const auto refused = std::find_if(replies.begin(), replies.end(), [](const std::string& r) { return r != "in"; });
        EXPECT_EQ(refused, replies.end()) << std::count(replies.begin(), replies.end(), "in") << " of " << kPlayers << " players let in; refused: " << *refused;
    }
}

TEST(WireShares, OneAddressHoldsAFewSessionPlacesAndAnotherStillGetsIn)
{
    testsupport::TempFolder folder("wire-places");
    RunningServer server(folder, {"--game-only"});
    RawWireClient a, b;
    ASSERT_NO_FATAL_FAILURE(servertest::StartPair(server, a, b, "steady"));
    // Sessions of tokens of their own from one address, then from a second
    // address; the pair (two addresses of its own) steps on.
    std::vector<std::unique_ptr<RawWireClient>> sessions;
    std::vector<std::string> answers;
    for (const std::string& from : {Address(75, 1), Address(75, 1), Address(75, 1), Address(75, 1), Address(75, 1), Address(75, 1), Address(75, 2)})
    {
        sessions.push_back(std::make_unique<RawWireClient>());
        const pb::NetReply0 reply = servertest::OpenSession(*sessions.back(), server.gamePort, "room-" + std::to_string(sessions.size()), from);
        answers.push_back(reply.field1() ? "in" : reply.field2());
    }
    const std::vector<std::string> expected = {"in", "in", "in", "in", "The server is full.", "The server is full.", "in"};
    EXPECT_EQ(answers, expected);
    static_assert(KavrimServer::kMaxPlacesPerAddress == 4, "the table above");
    servertest::StepsIn(a);
    WirePacket p;
    int steps = 0;
    while (steps < 60 && a.NextOf(0, 0, p, kGuardSeconds)) ++steps;
    EXPECT_EQ(steps, 60);
}

TEST(WireShares, ASessionReconnectingInALoopWritesItsAddressShareOfTheLog)
{
    testsupport::TempFolder folder("wire-reconnects");
    RunningServer server(folder);
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    const auto [hostToken, guestToken] = servertest::LobbyPair(server.webPort, "steady");
    RawWireClient a, b;
    ASSERT_NO_FATAL_FAILURE(servertest::StartPair(server, a, b, hostToken, guestToken));
    const auto [loopToken, unused] = servertest::LobbyPair(server.webPort, "loop");
    const size_t bytesBefore = server.process.Output().size();

    // One account's session from one address, again and again: each is let
    // in (a question to the store) and lost when it closes.
    std::atomic<int> accepted{0};
    servertest::Strangers strangers;
    strangers.threads.emplace_back([&, token = loopToken] {
        while (!strangers.stop)
        {
            RawWireClient c;
            if (servertest::OpenSession(c, server.gamePort, token, Address(76, 1)).field1()) ++accepted;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const double share = servertest::StepShareDuring(a, b, 240, [&] { return accepted < 1000; });
    strangers.Stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(share, servertest::kLeastStepShare);
    EXPECT_GE(accepted, 300) << "sessions in " << seconds << " s";
    // Its address's lines per window (and a summary of the rest), whatever the count.
    const double windows = 1 + seconds / double(KavrimServer::kLogWindow.count());
    const double perWindow = KavrimServer::kLogLinesPerWindow + 1;
    EXPECT_LE(double(server.Count(": session accepted")), perWindow * windows) << accepted << " sessions";
    const size_t bytes = server.process.Output().size() - bytesBefore;
    EXPECT_LE(double(bytes), 200 * perWindow * windows + 200 * (seconds + 1)) << accepted << " sessions wrote " << bytes << " bytes";
}
} // namespace wire_share_tests
} // namespace
