// The server's program against strangers on many loopback addresses, each
// beside a normal player whose request is answered while they are still
// held: downloads nobody reads and headers that never end (no thread waits
// for them; each is dropped at its deadline), requests the front refuses
// once and closes, numbers past their range and one-use keys, and on the
// game wire floods of packets of no use, floods of pings, and silent
// connections that come back whenever they are dropped.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "online.pb.h"
#include "scripts/app/online/wire/Framing.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/LocalServices.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tests/tools/kavrim-server/ServerProgram.h"

namespace
{
namespace stranger_tests
{
namespace pb = kavrim::online;
using servertest::RawWireClient;
using servertest::WirePacket;
constexpr double kGuardSeconds = 60; // failure guards only
const std::string kForm = "application/x-www-form-urlencoded";

using servertest::Address;
using servertest::RunningServer;

int ConnectFrom(int port, const std::string& from, int receiveBuffer = 0) { return servertest::ConnectFrom(port, from, receiveBuffer, kGuardSeconds); }

using servertest::ReadToEnd;
using servertest::SendText;

int StatusOf(const std::string& answer) { return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0; }

size_t Answers(const std::string& bytes)
{
    size_t n = 0;
    for (size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos; at = bytes.find("HTTP/1.1 ", at + 1)) ++n;
    return n;
}

// Whether the server has closed (or reset) the connection, read nothing of it.
bool Ended(int fd, int waitMs = 0)
{
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, waitMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// A normal player's sign-in from `from`, on a connection of its own; the answer's status.
int SignIn(int port, const std::string& from, const std::string& name)
{
    const int fd = ConnectFrom(port, from);
    if (fd < 0) return -1;
    const std::string body = "first=" + name + "&second=pw-" + name;
    SendText(fd, "POST /account/signin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kForm +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::string answer = ReadToEnd(fd);
    close(fd);
    return StatusOf(answer);
}

std::string Member(const std::string& body, const std::string& name) { return servertest::DataMember(body, name); }

// ---- the web services -----------------------------------------------------------------------

TEST(Strangers, DownloadsNobodyReadsAndEndlessHeadersLeaveASignInAnsweredAndAreDroppedAtTheirDeadline)
{
    testsupport::TempFolder folder("strangers-web");
    RunningServer server(folder, {"--request-time", "6"});
    ASSERT_GT(server.webPort, 0) << server.process.Output();

    // A cloud slot of 1 MiB: more than the kernel takes of an answer for a peer that reads nothing.
    httplib::Client client("127.0.0.1", server.webPort);
    auto signedIn = client.Post("/account/signin", "first=keeper&second=pw-keeper", kForm);
    ASSERT_TRUE(signedIn && signedIn->status == 200);
    const httplib::Headers auth = {{"Authorization", "Bearer " + Member(signedIn->body, "token")}};
    auto made = client.Post("/data/saves", auth, "platform=1&language=en&marked=False", kForm);
    ASSERT_TRUE(made && made->status == 200);
    const std::string id = Member(made->body, "id");
    auto lookup = client.Get(("/data/saves/" + id).c_str(), auth);
    ASSERT_TRUE(lookup && lookup->status == 200);
    const std::string bytes(1 << 20, 'k');
    auto stored = client.Post("/data/storage", {{"id", id, "", ""}, {"key", Member(lookup->body, "key"), "", ""}, {"file", bytes, id, "application/octet-stream"}});
    ASSERT_TRUE(stored && stored->status == 200) << (stored ? stored->body : "");
    auto list = client.Get("/data/saves", auth);
    ASSERT_TRUE(list && list->status == 200);
    const std::string url = list->body.substr(list->body.find("/data/files/"), 12 + 32);

    // 64 downloads that read nothing, 8 of each of 8 addresses, and 70
    // requests whose header never ends, one of each of 70 addresses.
    std::vector<int> nonReaders, slow;
    for (int a = 1; a <= 8; ++a)
        for (int i = 0; i < 8; ++i)
        {
            nonReaders.push_back(ConnectFrom(server.webPort, Address(1, a), 4096));
            ASSERT_GE(nonReaders.back(), 0);
            ASSERT_TRUE(SendText(nonReaders.back(), "GET " + url + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        }
    for (int a = 1; a <= 70; ++a)
    {
        slow.push_back(ConnectFrom(server.webPort, Address(2, a)));
        ASSERT_GE(slow.back(), 0);
        ASSERT_TRUE(SendText(slow.back(), "POST /account/signin HTTP/1.1\r\nHost: x\r\nX-Slow: 1\r\n"));
    }
    // Every download has begun: the server is writing all 64 answers.
    for (int fd : nonReaders)
    {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, int(kGuardSeconds * 1000)), 1);
    }

    // A normal player is answered while every one of them is still held.
    EXPECT_EQ(SignIn(server.webPort, Address(3, 1), "player"), 200);
    for (int fd : nonReaders) EXPECT_FALSE(Ended(fd)) << "a download was dropped before the player was answered";
    for (int fd : slow) EXPECT_FALSE(Ended(fd)) << "a slow request was dropped before the player was answered";

    // At their deadline the slow ones are answered 408 and the downloads dropped.
    for (int fd : slow)
    {
        const std::string late = ReadToEnd(fd);
        EXPECT_EQ(StatusOf(late), 408) << late;
        EXPECT_EQ(Answers(late), 1u);
    }
    for (int fd : nonReaders) EXPECT_TRUE(Ended(fd, int(kGuardSeconds * 1000))) << "a download nobody reads is dropped";
    for (int fd : nonReaders) close(fd);
    for (int fd : slow) close(fd);
    // Their addresses are served again.
    EXPECT_EQ(SignIn(server.webPort, Address(1, 1), "after"), 200);
}

TEST(Strangers, RequestsTheFrontRefusesAreAnsweredOnceAndClosed)
{
    testsupport::TempFolder folder("strangers-front");
    RunningServer server(folder, {"--request-time", "1"});
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    std::string lines;
    for (int i = 0; i < 50; ++i) lines += "X-Line-" + std::to_string(i) + ": 1\r\n";
    const struct
    {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"a malformed request line and 50 header lines", "GARBAGE\r\n" + lines + "\r\n", 400},
        {"a request line without its version", "GET /content/list\r\n" + lines + "\r\n", 400},
        {"two Content-Length headers", "POST /account/signin HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 0\r\n\r\nfirst", 400},
        {"a length and a chunked body", "POST /account/signin HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"a chunked body", "POST /account/signin HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
        {"a length that is no number", "POST /account/signin HTTP/1.1\r\nHost: x\r\nContent-Length: 5x\r\n\r\n", 400},
        {"a header without end", "GET /content/list HTTP/1.1\r\nX: " + std::string(70000, 'a'), 431},
    };
    int from = 0;
    for (const auto& c : cases)
    {
        const int fd = ConnectFrom(server.webPort, Address(4, ++from));
        ASSERT_GE(fd, 0);
        SendText(fd, c.bytes);
        const std::string answer = ReadToEnd(fd);
        close(fd);
        EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer;
        EXPECT_EQ(Answers(answer), 1u) << c.what << ": one answer, then close";
        EXPECT_EQ(SignIn(server.webPort, Address(5, from), "beside" + std::to_string(from)), 200) << c.what;
    }

    // A request line that comes a byte at a time is answered 408 at its deadline, though bytes keep coming.
    const int trickle = ConnectFrom(server.webPort, Address(4, 100));
    ASSERT_GE(trickle, 0);
    std::atomic<bool> answered{false};
    std::thread drip([&] {
        const std::string line = "GET /content/list?" + std::string(4096, 'a');
        for (size_t i = 0; i < line.size() && !answered && SendText(trickle, line.substr(i, 1)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the client's own pace
    });
    EXPECT_EQ(SignIn(server.webPort, Address(5, 100), "beside-trickle"), 200);
    const std::string late = ReadToEnd(trickle);
    answered = true;
    drip.join();
    close(trickle);
    EXPECT_EQ(StatusOf(late), 408) << late;
    EXPECT_NE(late.find("\"status\":408"), std::string::npos) << late;
}

TEST(Strangers, NumbersPastTheirRangeAndSpentKeysAreRefused)
{
    testsupport::TempFolder folder("strangers-data");
    RunningServer server(folder);
    ASSERT_GT(server.webPort, 0) << server.process.Output();
    httplib::Client client("127.0.0.1", server.webPort);
    auto tokenOf = [&](const std::string& name) {
        auto r = client.Post("/account/signin", "first=" + name + "&second=pw-" + name, kForm);
        return httplib::Headers{{"Authorization", "Bearer " + (r && r->status == 200 ? Member(r->body, "token") : std::string())}};
    };
    const httplib::Headers mallory = tokenOf("mallory"), alice = tokenOf("alice");
    const struct
    {
        const char* score;
        int status;
    } scores[] = {{"9999999999999999999", 400}, {"-9999999999999999999", 400}, {"9223372036854775808", 400},
                  {"-9223372036854775808", 400}, {"9223372036854775807", 200}, {"-9223372036854775807", 200}};
    for (const auto& s : scores)
    {
        auto r = client.Post("/data/scores", alice, "leaderboard=board&score=" + std::string(s.score), kForm);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, s.status) << s.score << ": " << r->body;
    }
    auto board = client.Get("/data/scores?leaderboard=board", alice);
    ASSERT_TRUE(board && board->status == 200);
    EXPECT_NE(board->body.find("\"score\":9223372036854775807"), std::string::npos) << board->body;
    EXPECT_EQ(board->body.find("-8446744073709551617"), std::string::npos) << "no number wrapped";

    // Mallory's one-use key, tried on Alice's slot, is spent: her own slot refuses it after.
    auto slotOf = [&](const httplib::Headers& who) {
        auto r = client.Post("/data/saves", who, "platform=1&language=en&marked=False", kForm);
        return r && r->status == 200 ? Member(r->body, "id") : std::string();
    };
    const std::string own = slotOf(mallory), other = slotOf(alice);
    auto lookup = client.Get(("/data/saves/" + own).c_str(), mallory);
    ASSERT_TRUE(lookup && lookup->status == 200);
    const std::string key = Member(lookup->body, "key");
    auto store = [&](const std::string& id) {
        auto r = client.Post("/data/storage", {{"id", id, "", ""}, {"key", key, "", ""}, {"file", "bytes", id, "application/octet-stream"}});
        return r ? r->status : -1;
    };
    EXPECT_EQ(store(other), 401);
    EXPECT_EQ(store(own), 401) << "a key is spent by its first use, good or not";
    EXPECT_EQ(SignIn(server.webPort, Address(6, 1), "beside"), 200);
}

// ---- the game wire ----------------------------------------------------------------------------

using servertest::StartPair;
using servertest::StepsIn;

// The game wire alone, with two players of one token stepping.
struct WireWithPair
{
    explicit WireWithPair(const std::string& name) : folder(name), server(folder, {"--game-only"}) {}
    testsupport::TempFolder folder;
    RunningServer server;
    RawWireClient a, b;
};

TEST(Strangers, FloodsOnTheGameWireCostOnlyTheirOwnConnectionsAndTheirShareOfTheLog)
{
    WireWithPair wire("strangers-flood");
    ASSERT_NO_FATAL_FAILURE(StartPair(wire.server, wire.a, wire.b, "flooded"));
    RunningServer& server = wire.server;
    RawWireClient &a = wire.a, &b = wire.b;
    const int port = server.gamePort;

    // Eight strangers of eight addresses, each with 1 MB of one-byte packets of no use.
    std::vector<uint8_t> flood;
    while (flood.size() < 1000000)
    {
        uint8_t bare[2];
        const size_t n = OnlineWire::WriteBarePacket(bare, 0, 9);
        flood.insert(flood.end(), bare, bare + n);
    }
    std::vector<std::unique_ptr<RawWireClient>> strangers;
    for (int s = 1; s <= 8; ++s)
    {
        strangers.push_back(std::make_unique<RawWireClient>());
        ASSERT_TRUE(strangers.back()->Connect("127.0.0.1", port, Address(8, s)));
        strangers.back()->SendBytes(flood); // cut short when the server drops it
    }
    for (auto& s : strangers) EXPECT_TRUE(s->WaitClosed(kGuardSeconds)) << "dropped after a few packets of no use";
    EXPECT_LE(server.Count("packet (0,9)"), 8u * 5) << "a few lines of each";

    // A session's ping flood is answered in shares: the players' steps go on between them.
    RawWireClient pinger;
    ASSERT_TRUE(servertest::OpenSession(pinger, port, "pinging", Address(8, 100)).field1());
    std::vector<uint8_t> pings;
    constexpr int kPings = 400000;
    for (int i = 0; i < kPings; ++i)
    {
        uint8_t bare[2];
        const size_t n = OnlineWire::WriteBarePacket(bare, 1, 1);
        pings.insert(pings.end(), bare, bare + n);
    }
    StepsIn(a);
    StepsIn(b);
    std::thread sending([&] { pinger.SendBytes(pings); });
    int echoes = 0, stepsA = 0, stepsB = 0, stepsBetween = 0;
    WirePacket p;
    while (echoes < kPings && pinger.Next(p, kGuardSeconds))
    {
        if (p.category == 1 && p.type == 1) ++echoes;
        // Steps that came while the echoes were still coming.
        if (echoes % 2000 == 0)
        {
            const int inA = StepsIn(a), inB = StepsIn(b);
            stepsA += inA;
            stepsB += inB;
            stepsBetween += inA > 0 && inB > 0 && echoes < kPings;
        }
    }
    sending.join();
    EXPECT_EQ(echoes, kPings);
    EXPECT_GE(stepsBetween, 3) << "the steps went on during the flood (" << stepsA << " and " << stepsB << " steps)";
    // Both players still step together.
    ASSERT_TRUE(a.NextOf(0, 0, p));
    ASSERT_TRUE(b.NextOf(0, 0, p));
}

TEST(Strangers, SilentConnectionsThatComeBackLeaveAPlayersRejoinGettingIn)
{
    WireWithPair wire("strangers-silent");
    ASSERT_NO_FATAL_FAILURE(StartPair(wire.server, wire.a, wire.b, "rejoined"));
    RunningServer& server = wire.server;
    RawWireClient &a = wire.a, &b = wire.b;
    const int port = server.gamePort;

    // 100 addresses, two silent connections each, each connecting again once dropped.
    std::atomic<bool> stop{false};
    std::atomic<int> connected{0};
    std::vector<std::thread> silent;
    for (int s = 1; s <= 100; ++s)
        silent.emplace_back([&, s] {
            int fds[2] = {-1, -1};
            bool counted = false;
            while (!stop)
            {
                for (int& fd : fds)
                    if (fd < 0 || Ended(fd)) // dropped: straight back
                    {
                        if (fd >= 0) close(fd);
                        fd = ConnectFrom(port, Address(9, s));
                    }
                if (!counted && fds[0] >= 0 && fds[1] >= 0) counted = true, ++connected;
                pollfd p[2] = {{fds[0], POLLRDHUP, 0}, {fds[1], POLLRDHUP, 0}};
                poll(p, 2, 100);
            }
            for (int fd : fds)
                if (fd >= 0) close(fd);
        });
    struct Stopper
    {
        std::atomic<bool>& flag;
        std::vector<std::thread>& threads;
        ~Stopper()
        {
            flag = true;
            for (std::thread& t : threads) t.join();
        }
    } stopper{stop, silent};
    ASSERT_TRUE(server.process.WaitForText("connections without a session dropped", kGuardSeconds)) << "the silent ones are dropped and come back";

    // The first player leaves and comes back under that load; both go on from the other's state.
    a.Close();
    WirePacket p;
    ASSERT_TRUE(b.NextOf(1, 5, p));
    pb::NetReq17 upload;
    upload.set_field1(120);
    ASSERT_TRUE(b.Send(1, 7, &upload));
    RawWireClient back;
    const pb::NetReply0 rejoined = servertest::OpenSession(back, port, "rejoined", Address(7, 1));
    ASSERT_TRUE(rejoined.field1()) << rejoined.field2();
    ASSERT_TRUE(back.NextOf(0, 2, p));
    pb::NetData2 start;
    ASSERT_TRUE(start.ParseFromString(p.payload));
    EXPECT_EQ(start.field1(), 120);
    ASSERT_TRUE(back.NextOf(0, 0, p));
    ASSERT_TRUE(b.NextOf(0, 0, p));
}
} // namespace stranger_tests
} // namespace
