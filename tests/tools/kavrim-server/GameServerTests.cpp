// The game server in this process, on 127.0.0.1 with a port the system
// picks, against bare wire clients: pairing by token and its refusals, the
// start once both are ready, steps with the pads that changed, echoes, pause
// and continue, held-back bursts, connections that send damaged bytes, and
// the bounds on connections of one address and on their time without a session;
// a state only from the player asked for it, and the end of a pair whose
// partner never came.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "online.pb.h"
#include "scripts/app/online/wire/Framing.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Eventually.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tests/tools/kavrim-server/WireStrangers.h"
#include "tools/kavrim-server/GameServer.h"

namespace
{
namespace pb = kavrim::online;
using servertest::RawWireClient;
using servertest::WirePacket;

class InProcessServer
{
public:
    explicit InProcessServer(KavrimServer::Options options = {}) : m_Server(options)
    {
        if (m_Server.Listen(m_Error)) m_Thread = std::thread([this] { m_Server.Run(); });
    }
    ~InProcessServer()
    {
        m_Server.Stop();
        if (m_Thread.joinable()) m_Thread.join();
    }
    bool Listening() const { return m_Thread.joinable(); }
    const std::string& Error() const { return m_Error; }
    int Port() const { return m_Server.Port(); }

private:
    KavrimServer::Server m_Server;
    std::string m_Error;
    std::thread m_Thread;
};

// Both ready: the server asks the first player for its console, and both
// start from it. `frame` and `state` are what the first player answers.
bool AnswerTheStart(RawWireClient& first, int32_t frame = 0, const std::string& state = "")
{
    WirePacket p;
    pb::NetReply5 request;
    if (!first.NextOf(1, 5, p) || !request.ParseFromString(p.payload) || request.has_field1()) return false;
    pb::NetReq17 upload;
    upload.set_field1(frame);
    upload.set_field2(state);
    return first.Send(1, 7, &upload);
}

pb::NetReply0 Join(RawWireClient& c, int port, const std::string& token)
{
    pb::NetReply0 reply;
    pb::NetReq10 request;
    if (!token.empty()) request.set_field1(token);
    WirePacket p;
    if (c.Connect("127.0.0.1", port) && c.Send(1, 0, &request) && c.NextOf(1, 0, p)) reply.ParseFromString(p.payload);
    return reply;
}

int StatusOf(const WirePacket& p)
{
    pb::NetReply2 r;
    return r.ParseFromString(p.payload) && r.has_field1() ? int(r.field1().field1()) : -1;
}

std::string Pad(uint8_t mark) { return std::string(1, char(mark)) + std::string(11, '\0'); }

class GameServer : public ::testing::Test
{
protected:
    // Joins two clients under one token, both ready, and reads the start.
    void StartPair(InProcessServer& server, RawWireClient& a, RawWireClient& b)
    {
        ASSERT_TRUE(server.Listening()) << server.Error();
        idA = Join(a, server.Port(), "match").field3();
        idB = Join(b, server.Port(), "match").field3();
        ASSERT_FALSE(idA.empty());
        ASSERT_FALSE(idB.empty());
        ASSERT_TRUE(a.Send(0, 1));
        ASSERT_TRUE(b.Send(0, 1));
        ASSERT_TRUE(AnswerTheStart(a));
        WirePacket p;
        ASSERT_TRUE(a.NextOf(0, 2, p));
        ASSERT_TRUE(b.NextOf(0, 2, p));
    }
    std::string idA, idB;
};

TEST_F(GameServer, TwoSessionsOfOneTokenArePairedAndStartWhenBothAreReady)
{
    KavrimServer::Options options;
    options.period = 2;
    InProcessServer server(options);
    ASSERT_TRUE(server.Listening()) << server.Error();
    RawWireClient a, b;
    const pb::NetReply0 first = Join(a, server.Port(), "match-token");
    EXPECT_TRUE(first.field1());
    EXPECT_EQ(first.field8(), "match-token");
    EXPECT_EQ(first.field9(), 2);
    EXPECT_EQ(int(first.field7().field1()), 2) << "waiting for the other player";
    const pb::NetReply0 second = Join(b, server.Port(), "match-token");
    EXPECT_TRUE(second.field1());
    EXPECT_NE(second.field3(), first.field3());
    WirePacket p;
    ASSERT_TRUE(a.NextOf(1, 2, p));
    EXPECT_EQ(StatusOf(p), 3);
    ASSERT_TRUE(b.NextOf(1, 2, p));
    EXPECT_EQ(StatusOf(p), 3);

    ASSERT_TRUE(a.Send(0, 1));
    b.Pump();
    ASSERT_TRUE(b.Send(0, 1));
    // Both start from the first player's console, as they do after a restart
    // of the server, where the first is far into the game already.
    ASSERT_TRUE(AnswerTheStart(a, 1234, "QRST"));
    for (RawWireClient* peer : {&a, &b})
    {
        ASSERT_TRUE(peer->NextOf(0, 2, p));
        pb::NetData2 start;
        ASSERT_TRUE(start.ParseFromString(p.payload));
        EXPECT_EQ(start.field1(), 1234);
        EXPECT_EQ(start.field2(), "QRST");
    }
}

// The first player goes while the server waits for its console: the start
// begins again once both are back and ready.
TEST_F(GameServer, APlayerLostBeforeTheStartsStateStartsItAgain)
{
    InProcessServer server;
    ASSERT_TRUE(server.Listening()) << server.Error();
    RawWireClient a, b;
    ASSERT_TRUE(Join(a, server.Port(), "again").field1());
    ASSERT_TRUE(Join(b, server.Port(), "again").field1());
    ASSERT_TRUE(a.Send(0, 1));
    ASSERT_TRUE(b.Send(0, 1));
    WirePacket p;
    ASSERT_TRUE(a.NextOf(1, 5, p));
    a.Close();
    for (;;)
    {
        ASSERT_TRUE(b.NextOf(1, 2, p)) << "told to wait for the other player";
        if (StatusOf(p) == 2) break;
    }
    RawWireClient back;
    ASSERT_TRUE(Join(back, server.Port(), "again").field1());
    ASSERT_TRUE(back.Send(0, 1));
    ASSERT_TRUE(b.Send(0, 1));
    ASSERT_TRUE(AnswerTheStart(back, 0, "S"));
    for (RawWireClient* peer : {&back, &b}) ASSERT_TRUE(peer->NextOf(0, 2, p));
}

TEST_F(GameServer, RefusalsNameTheirReason)
{
    InProcessServer server;
    ASSERT_TRUE(server.Listening()) << server.Error();
    RawWireClient noToken, a, b, third;
    const pb::NetReply0 refused = Join(noToken, server.Port(), "");
    EXPECT_FALSE(refused.field1());
    EXPECT_EQ(refused.field2(), "A session token is needed.");
    EXPECT_TRUE(Join(a, server.Port(), "t").field1());
    EXPECT_TRUE(Join(b, server.Port(), "t").field1());
    const pb::NetReply0 full = Join(third, server.Port(), "t");
    EXPECT_FALSE(full.field1());
    EXPECT_EQ(full.field2(), "The session is full.");
    EXPECT_TRUE(Join(third, server.Port(), "other").field1()) << "a refused connection may ask again";
}

TEST_F(GameServer, StepsCarryThePadsThatChangedAndNothingOtherwise)
{
    InProcessServer server;
    RawWireClient a, b;
    StartPair(server, a, b);
    pb::NetReq03 input;
    input.set_field1(Pad(5));
    ASSERT_TRUE(a.Send(0, 3, &input));
    input.set_field1(Pad(9));
    ASSERT_TRUE(b.Send(0, 3, &input));
    // Both see the same steps: some 00, one (or two) with the pads, then 00.
    for (RawWireClient* c : {&a, &b})
    {
        std::string pads;
        WirePacket p;
        for (int i = 0; i < 600 && pads.find("p2") == std::string::npos; ++i)
        {
            ASSERT_TRUE(c->NextOf(0, 0, p));
            if (servertest::DescribeStep(p) != "00") pads += servertest::DescribeStep(p) + ";";
        }
        EXPECT_TRUE(pads == "p1=050000000000000000000000 p2=090000000000000000000000;" ||
                    pads == "p1=050000000000000000000000;p2=090000000000000000000000;")
            << pads;
        ASSERT_TRUE(c->NextOf(0, 0, p));
        EXPECT_EQ(servertest::DescribeStep(p), "00");
    }
}

TEST_F(GameServer, PingsAreEchoedAndPauseAndContinueNameThePlayer)
{
    InProcessServer server;
    RawWireClient a, b;
    StartPair(server, a, b);
    pb::NetReq11 ping;
    ping.set_field2(123456789);
    ASSERT_TRUE(a.Send(1, 1, &ping));
    WirePacket p;
    ASSERT_TRUE(a.NextOf(1, 1, p));
    pb::NetReply1 echo;
    ASSERT_TRUE(echo.ParseFromString(p.payload));
    EXPECT_EQ(echo.field2(), 123456789);

    pb::NetReq13 pause;
    pause.set_field1(pb::NET_MATCH_KIND_1);
    ASSERT_TRUE(a.Send(1, 3, &pause));
    for (RawWireClient* c : {&a, &b})
    {
        ASSERT_TRUE(c->NextOf(1, 3, p));
        pb::NetReply3 r;
        ASSERT_TRUE(r.ParseFromString(p.payload));
        EXPECT_EQ(r.field2().field1(), idA);
        EXPECT_EQ(int(r.field3().field1()), 5);
    }
    ASSERT_TRUE(b.Send(1, 4));
    for (RawWireClient* c : {&a, &b})
    {
        ASSERT_TRUE(c->NextOf(1, 4, p));
        pb::NetReply4 r;
        ASSERT_TRUE(r.ParseFromString(p.payload));
        EXPECT_EQ(r.field1().field1(), idB);
        EXPECT_EQ(int(r.field2().field1()), 4);
    }
    ASSERT_TRUE(a.NextOf(0, 0, p)) << "steps go on after the continue";
}

TEST_F(GameServer, APauseSentBeforeTheStartHoldsTheStepsUntilAContinue)
{
    InProcessServer server;
    ASSERT_TRUE(server.Listening()) << server.Error();
    RawWireClient a, b;
    ASSERT_TRUE(Join(a, server.Port(), "early").field1());
    ASSERT_TRUE(Join(b, server.Port(), "early").field1());
    pb::NetReq13 pause;
    pause.set_field1(pb::NET_MATCH_KIND_1);
    ASSERT_TRUE(a.Send(1, 3, &pause));
    WirePacket p;
    for (RawWireClient* peer : {&a, &b}) ASSERT_TRUE(peer->NextOf(1, 3, p));
    ASSERT_TRUE(a.Send(0, 1));
    ASSERT_TRUE(b.Send(0, 1));
    ASSERT_TRUE(AnswerTheStart(a));
    for (RawWireClient* peer : {&a, &b}) ASSERT_TRUE(peer->NextOf(0, 2, p));
    // A pair started later has its first step due no earlier than the paused
    // pair's would be: once it has one, a step of the paused pair would have
    // gone out before the echo of a later ping.
    RawWireClient c, d;
    StartPair(server, c, d);
    ASSERT_TRUE(c.NextOf(0, 0, p));
    pb::NetReq11 ping;
    ping.set_field2(7);
    ASSERT_TRUE(a.Send(1, 1, &ping));
    for (;;)
    {
        ASSERT_TRUE(a.Next(p));
        ASSERT_FALSE(p.category == 0 && p.type == 0) << "a step while paused";
        if (p.category == 1 && p.type == 1) break;
    }
    ASSERT_TRUE(b.Send(1, 4));
    for (RawWireClient* peer : {&a, &b}) ASSERT_TRUE(peer->NextOf(1, 4, p));
    ASSERT_TRUE(a.NextOf(0, 0, p)) << "steps begin with the continue";
}

TEST_F(GameServer, ABurstHoldsStepsBackAndSendsThemTogether)
{
    KavrimServer::Options options;
    options.burst = 6;
    InProcessServer server(options);
    RawWireClient a, b;
    StartPair(server, a, b);
    // Each burst is one write: once its first step is read, the other five
    // are there without waiting.
    WirePacket p;
    for (int burst = 0; burst < 3; ++burst)
    {
        ASSERT_TRUE(a.NextOf(0, 0, p)) << burst;
        for (int i = 1; i < 6; ++i)
        {
            ASSERT_TRUE(a.NextOf(0, 0, p, 0)) << burst << " " << i;
            EXPECT_EQ(servertest::DescribeStep(p), "00");
        }
    }
}

TEST(GameServerConnection, ItsSendQueueRefusesWhatWouldPassItsBound)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
    KavrimServer::Connection c(pair[0], 1);
    const std::vector<uint8_t> chunk(KavrimServer::kMaxQueuedBytes / 4, 0x5a);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(c.Queue(chunk.data(), chunk.size())) << i;
    EXPECT_FALSE(c.Queue(chunk.data(), 1));
    // What the socket takes leaves room again; the far end reads nothing.
    ASSERT_TRUE(c.Flush());
    EXPECT_TRUE(c.HasUnsent());
    EXPECT_TRUE(c.Queue(chunk.data(), 1));
    close(pair[1]);
}

TEST_F(GameServer, ConnectionsOfOneAddressAreBoundedAndOnesWithoutASessionAreDroppedInTime)
{
    InProcessServer server;
    ASSERT_TRUE(server.Listening()) << server.Error();
    // Eight connections that send nothing, all of 127.0.0.1: one more of that address is closed at once.
    std::vector<std::unique_ptr<RawWireClient>> idle;
    for (size_t i = 0; i < KavrimServer::kMaxConnectionsPerAddress; ++i)
    {
        idle.push_back(std::make_unique<RawWireClient>());
        ASSERT_TRUE(idle.back()->Connect("127.0.0.1", server.Port()));
    }
    RawWireClient ninth;
    ASSERT_TRUE(ninth.Connect("127.0.0.1", server.Port()));
    EXPECT_TRUE(ninth.WaitClosed()) << "over the bound of its address";
    // Without a session request each is dropped by the server's own clock. The
    // wait is only a guard, a few deadlines long: a stalled test process must
    // not turn a drop in time into a failure.
    for (auto& c : idle) EXPECT_TRUE(c->WaitClosed()) << "no session request in time";
    // The address is served again.
    RawWireClient a, b;
    ASSERT_TRUE(Join(a, server.Port(), "again").field1());
    EXPECT_TRUE(Join(b, server.Port(), "again").field1());
}

// Only the player the server asked gives the state both go on from: at the
// start the first player, on a return the one that stayed. The other's state,
// sent first, is refused, whether it comes plain or compressed.
TEST_F(GameServer, AStateFromThePlayerNotAskedIsRefused)
{
    struct Case
    {
        const char* what;
        bool onReturn;
        bool compressed;
    };
    const Case cases[] = {
        {"the second player at the start", false, false},
        {"the second player at the start, compressed", false, true},
        {"the returning player", true, false},
        {"the returning player, compressed", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InProcessServer server;
        ASSERT_TRUE(server.Listening()) << server.Error();
        const std::string token = std::string("asked-") + (c.onReturn ? "return" : "start");
        RawWireClient a, b, back;
        ASSERT_TRUE(Join(a, server.Port(), token).field1());
        ASSERT_TRUE(Join(b, server.Port(), token).field1());
        ASSERT_TRUE(a.Send(0, 1));
        ASSERT_TRUE(b.Send(0, 1));
        WirePacket p;
        RawWireClient* unasked = &b;
        if (c.onReturn)
        {
            ASSERT_TRUE(AnswerTheStart(a, 10, "first"));
            for (RawWireClient* peer : {&a, &b}) ASSERT_TRUE(peer->NextOf(0, 2, p));
            b.Close();
            ASSERT_TRUE(a.NextOf(1, 5, p)) << "the one that stayed is asked for its state";
            ASSERT_TRUE(Join(back, server.Port(), token).field1());
            unasked = &back;
        }
        else ASSERT_TRUE(a.NextOf(1, 5, p)) << "the first player is asked for its state";
        pb::NetReq17 made;
        made.set_field1(99999);
        made.set_field2("made up");
        if (c.compressed) ASSERT_TRUE(unasked->SendBytes(servertest::CompressedPacket(1, 7, made.SerializeAsString())));
        else ASSERT_TRUE(unasked->Send(1, 7, &made));
        // Its ping's echo comes once its upload was handled.
        pb::NetReq11 ping;
        ping.set_field2(5);
        ASSERT_TRUE(unasked->Send(1, 1, &ping));
        ASSERT_TRUE(unasked->NextOf(1, 1, p));
        pb::NetReq17 upload;
        upload.set_field1(500);
        upload.set_field2("asked");
        ASSERT_TRUE(a.Send(1, 7, &upload));
        for (RawWireClient* peer : {&a, unasked})
        {
            ASSERT_TRUE(peer->NextOf(0, 2, p));
            pb::NetData2 start;
            ASSERT_TRUE(start.ParseFromString(p.payload));
            EXPECT_EQ(start.field1(), 500);
            EXPECT_EQ(start.field2(), "asked");
        }
        EXPECT_FALSE(unasked->Closed()) << "refused, not dropped";
    }
}

// A game both of whose players were lost, the state asked of the one who
// stayed in before it went too: both come back within the return time and
// start from that state, whoever went last (before, the pair was forgotten
// and started again from power-on).
TEST_F(GameServer, AGameBothPlayersLeftResumesFromTheLastStateWhenBothAreBack)
{
    struct Case
    {
        const char* what;
        int last; // the place of the player lost last
    };
    for (const Case& c : {Case{"host last", 0}, Case{"joiner last", 1}})
    {
        SCOPED_TRACE(c.what);
        KavrimServer::Options options;
        // Lobby tokens: "ROOM/PLACE", each of a signed-in account.
        options.admit = [](const std::string& token, KavrimServer::SessionTicket& t) {
            t.pair = token.substr(0, token.find('/'));
            t.seat = token.back() - '0';
            t.account = token;
            return true;
        };
        InProcessServer server(options);
        ASSERT_TRUE(server.Listening()) << server.Error();
        const std::array<std::string, 2> tokens = {"both-gone/0", "both-gone/1"};
        std::array<RawWireClient, 2> players;
        for (int s = 0; s < 2; ++s) ASSERT_TRUE(Join(players[size_t(s)], server.Port(), tokens[size_t(s)]).field1());
        for (RawWireClient& player : players) ASSERT_TRUE(player.Send(0, 1));
        ASSERT_TRUE(AnswerTheStart(players[0], 0, "power-on"));
        WirePacket p;
        for (RawWireClient& player : players) ASSERT_TRUE(player.NextOf(0, 2, p));
        RawWireClient& first = players[size_t(1 - c.last)];
        RawWireClient& last = players[size_t(c.last)];
        first.Close();
        ASSERT_TRUE(last.NextOf(1, 5, p)) << "the one that stayed is asked for its state";
        pb::NetReq17 upload;
        upload.set_field1(777);
        upload.set_field2("state of frame 777");
        ASSERT_TRUE(last.Send(1, 7, &upload));
        // Its ping's echo comes once its upload was handled.
        pb::NetReq11 ping;
        ASSERT_TRUE(last.Send(1, 1, &ping));
        ASSERT_TRUE(last.NextOf(1, 1, p));
        last.Close();
        // Both come back, as apps started again do, and say they are ready.
        std::array<RawWireClient, 2> back;
        for (int s : {1 - c.last, c.last})
        {
            ASSERT_TRUE(Join(back[size_t(s)], server.Port(), tokens[size_t(s)]).field1());
            ASSERT_TRUE(back[size_t(s)].Send(0, 1));
        }
        for (RawWireClient& player : back)
        {
            // The start, not a request for the state of a game begun anew.
            do
                ASSERT_TRUE(player.Next(p));
            while (!(p.category == 0 && p.type == 2) && !(p.category == 1 && p.type == 5));
            ASSERT_EQ(p.category * 10 + p.type, 2) << "a start";
            pb::NetData2 start;
            ASSERT_TRUE(start.ParseFromString(p.payload));
            EXPECT_EQ(start.field1(), 777);
            EXPECT_EQ(start.field2(), "state of frame 777");
        }
        ASSERT_TRUE(back[0].NextOf(0, 0, p)) << "the pair steps";
    }
}

// A pair whose second player never came ends after the wait: its player is
// told why and dropped, its room ended; a pair whose players met (one of them
// gone since) waits on for its return.
TEST_F(GameServer, APairWhosePartnerNeverCameEndsAfterTheWait)
{
    std::mutex mutex;
    std::vector<std::string> ended;
    KavrimServer::Options options;
    options.partnerWait = std::chrono::milliseconds(300);
    options.end = [&](const std::string& pair) {
        std::lock_guard<std::mutex> lock(mutex);
        ended.push_back(pair);
    };
    InProcessServer server(options);
    ASSERT_TRUE(server.Listening()) << server.Error();
    RawWireClient metHost, metGuest, alone;
    ASSERT_TRUE(Join(metHost, server.Port(), "met").field1());
    ASSERT_TRUE(Join(metGuest, server.Port(), "met").field1());
    metGuest.Close();
    WirePacket p;
    for (;;)
    {
        ASSERT_TRUE(metHost.NextOf(1, 2, p)) << "told its partner went";
        if (StatusOf(p) == 2) break;
    }
    ASSERT_TRUE(Join(alone, server.Port(), "alone").field1());
    ASSERT_TRUE(alone.NextOf(1, 0, p)) << "told once the wait is over";
    pb::NetReply0 reply;
    ASSERT_TRUE(reply.ParseFromString(p.payload));
    EXPECT_FALSE(reply.field1());
    EXPECT_EQ(reply.field2(), KavrimServer::kNobodyCameReason);
    EXPECT_TRUE(alone.WaitClosed());
    // The pair that met, whose wait was over first, is there still: its ping is echoed, and nothing else came.
    pb::NetReq11 ping;
    ping.set_field2(7);
    ASSERT_TRUE(metHost.Send(1, 1, &ping));
    ASSERT_TRUE(metHost.Next(p));
    EXPECT_EQ(p.category * 10 + p.type, 11) << "an echo, not a refusal";
    // The room's end is told from the server's thread, after the close the
    // player sees: waited for, not read at once.
    EXPECT_TRUE(testsupport::Eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !ended.empty();
    })) << "the room never ended";
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ended, std::vector<std::string>{"alone"});
}

TEST_F(GameServer, DamagedPacketsCostOnlyTheirConnection)
{
    InProcessServer server;
    ASSERT_TRUE(server.Listening()) << server.Error();
    {
        // A pad record of the wrong size ends its connection.
        RawWireClient a, b;
        ASSERT_TRUE(Join(a, server.Port(), "short").field1());
        pb::NetReq03 input;
        input.set_field1(std::string(11, '\1'));
        ASSERT_TRUE(a.Send(0, 3, &input));
        EXPECT_TRUE(a.WaitClosed());
    }
    pb::NetReq10 request;
    request.set_field1("fuzz");
    pb::NetReq03 input;
    input.set_field1(Pad(1));
    pb::NetReq17 upload;
    upload.set_field1(3);
    upload.set_field2("state");
    std::vector<uint8_t> stream;
    for (const auto& [category, type, body] : {std::tuple{1, 0, request.SerializeAsString()}, std::tuple{0, 3, input.SerializeAsString()},
                                                std::tuple{1, 7, upload.SerializeAsString()}})
        OnlineWire::AppendPacket(stream, category, type, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    stream.push_back(0x01);
    stream.push_back(0x01); // ready
    struct Damageable : std::vector<uint8_t>
    {
        using std::vector<uint8_t>::vector;
        Damageable(const std::vector<uint8_t>& v) : std::vector<uint8_t>(v) {}
        void resize_uninitialized(size_t n) { resize(n); }
    };
    testsupport::ForEachDamagedCopy(Damageable(stream), "VR_ONLINE_FUZZ_RUNS", 60, 77, [&](const Damageable& damaged) {
        RawWireClient c;
        ASSERT_TRUE(c.Connect("127.0.0.1", server.Port()));
        c.SendBytes(damaged);
        c.Pump();
    });
    // The server still pairs and starts.
    RawWireClient a, b;
    const pb::NetReply0 joined = Join(a, server.Port(), "after");
    ASSERT_TRUE(joined.field1());
    EXPECT_TRUE(Join(b, server.Port(), "after").field1());
}
} // namespace
