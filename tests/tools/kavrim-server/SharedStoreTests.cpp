// Two server programs on one PostgreSQL store (a server of the test's own on
// loopback, in a temporary folder): the same request at both at the same
// moment makes one account (of a device's key or a new name), one owner
// record, the next free cloud slot, a match joined or a room of its own; two
// players' quick match, at one server or two, at once or apart, is one room;
// a slot's picture stored through one is served by the other; and a database
// that restarts is ridden out: 503 while it is away (told in the log once), a
// download under way arriving whole, everything answered again once it is
// back, the game wire's tokens too; a server started before its database
// waits for it.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "online.pb.h"
#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tests/tools/kavrim-server/ServerProgram.h"
#include "tests/tools/kavrim-server/TestPostgres.h"
#include "tools/kavrim-server/Store.h"

namespace
{
namespace shared_store_tests
{
using servertest::RunningServer;
const std::string kForm = "application/x-www-form-urlencoded";
constexpr int kGuardSeconds = 60; // failure guards only

// The two programs on a new schema of the test's database.
struct TwoOnOneStore
{
    explicit TwoOnOneStore(const std::vector<std::string>& extra = {})
    {
        if (!postgres.Running()) return;
        std::string error;
        std::unique_ptr<KavrimServer::Store> made = KavrimServer::OpenPostgresStore(postgres.Connection("public"), error);
        if (!made || !made->Transaction([&] { return made->Run("CREATE SCHEMA shared").empty(); }, error)) return;
        std::vector<std::string> args = {"--postgres", postgres.Connection("shared"), "--game-host", "127.0.0.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        a = std::make_unique<RunningServer>(folderA, args);
        b = std::make_unique<RunningServer>(folderB, args);
    }
    bool Ready() const { return a && b && a->webPort > 0 && b->webPort > 0; }
    servertest::TestPostgres postgres;
    testsupport::TempFolder folderA{"shared-a"}, folderB{"shared-b"};
    std::unique_ptr<RunningServer> a, b;
};

#define SKIP_WITHOUT_POSTGRES(two)                                                                            \
    if (!(two).postgres.Running())                                                                            \
    {                                                                                                         \
        /* CI installs the programs (scripts/setup); elsewhere their absence only skips. */                   \
        if ((two).postgres.Missing() && !std::getenv("CI")) GTEST_SKIP() << (two).postgres.Why();             \
        FAIL() << (two).postgres.Why();                                                                       \
    }                                                                                                         \
    ASSERT_TRUE((two).Ready()) << ((two).a ? (two).a->process.Output() : std::string("no schema"))

struct Answer
{
    int status = 0;
    std::string body;
};

Answer Post(int port, const std::string& path, const std::string& body, const std::string& token = {})
{
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto r = client.Post(path.c_str(), headers, body, kForm.c_str());
    return r ? Answer{r->status, r->body} : Answer{};
}

Answer Get(int port, const std::string& path, const std::string& token)
{
    httplib::Client client("127.0.0.1", port);
    auto r = client.Get(path.c_str(), {{"Authorization", "Bearer " + token}});
    return r ? Answer{r->status, r->body} : Answer{};
}

std::string Envelope(const Answer& a) { return std::to_string(a.status) + " " + a.body; }

// The two requests at the same moment, one at each server.
std::pair<Answer, Answer> AtBothAtOnce(const TwoOnOneStore& two, const std::function<Answer(int port, int side)>& request)
{
    std::latch start(2);
    Answer atA, atB;
    std::thread other([&] {
        start.arrive_and_wait();
        atB = request(two.b->webPort, 1);
    });
    start.arrive_and_wait();
    atA = request(two.a->webPort, 0);
    other.join();
    return {atA, atB};
}

std::string Token(const Answer& a) { return servertest::DataMember(a.body, "token"); }

TEST(SharedStore, TheSameRequestAtBothServersAtOnceMakesOneRecordOrTheNextFreeOne)
{
    TwoOnOneStore two;
    SKIP_WITHOUT_POSTGRES(two);
    for (int round = 0; round < 30; ++round)
    {
        const std::string n = std::to_string(round);
        // A device's first sign-in: one account, whichever server made it.
        const auto [keyA, keyB] = AtBothAtOnce(two, [&](int port, int) { return Post(port, "/account/signin/key", "appId=kavrim&key=device-key-" + n); });
        ASSERT_EQ(keyA.status, 200) << Envelope(keyA);
        ASSERT_EQ(keyB.status, 200) << Envelope(keyB);
        EXPECT_EQ(servertest::DataMember(Get(two.a->webPort, "/account/me", Token(keyA)).body, "id"),
                  servertest::DataMember(Get(two.b->webPort, "/account/me", Token(keyB)).body, "id"))
            << "one account";

        // A new name's first sign-in at both: one account, both signed in.
        const auto [nameA, nameB] = AtBothAtOnce(two, [&](int port, int) { return Post(port, "/account/signin", "first=new" + n + "&second=pw"); });
        ASSERT_EQ(nameA.status, 200) << Envelope(nameA);
        ASSERT_EQ(nameB.status, 200) << Envelope(nameB);
        EXPECT_EQ(servertest::DataMember(Get(two.a->webPort, "/account/me", Token(nameA)).body, "id"),
                  servertest::DataMember(Get(two.b->webPort, "/account/me", Token(nameB)).body, "id"));

        // Cloud slots without a number: the next free one each.
        const std::string saver = Token(Post(two.a->webPort, "/account/signin", "first=saver" + n + "&second=pw"));
        const auto [slotA, slotB] = AtBothAtOnce(two, [&](int port, int) { return Post(port, "/data/saves", "platform=1&language=en&marked=False", saver); });
        ASSERT_EQ(slotA.status, 200) << Envelope(slotA);
        ASSERT_EQ(slotB.status, 200) << Envelope(slotB);
        EXPECT_NE(servertest::DataMember(slotA.body, "slot"), servertest::DataMember(slotB.body, "slot"));

        // The owner record of one key: one record.
        const auto [ownerA, ownerB] = AtBothAtOnce(two, [&](int port, int) { return Post(port, "/data/owners", "owner=owner-" + n, saver); });
        ASSERT_EQ(ownerA.status, 200) << Envelope(ownerA);
        ASSERT_EQ(ownerB.status, 200) << Envelope(ownerB);
        EXPECT_EQ(servertest::DataMember(ownerA.body, "id"), servertest::DataMember(ownerB.body, "id"));

        // Two players ask for a match: each joins a room or makes one, never "full".
        const std::string players[2] = {Token(Post(two.a->webPort, "/account/signin", "first=left" + n + "&second=pw")),
                                        Token(Post(two.b->webPort, "/account/signin", "first=right" + n + "&second=pw"))};
        const auto [matchA, matchB] = AtBothAtOnce(two, [&](int port, int side) { return Post(port, "/lobby/match", "first=kavrim&second=7", players[side]); });
        EXPECT_EQ(servertest::DataMember(matchA.body, "room").empty(), false) << Envelope(matchA);
        EXPECT_EQ(servertest::DataMember(matchB.body, "room").empty(), false) << Envelope(matchB);
    }
}

// A cloud slot stored through one server with its picture (the storage
// upload's second part) lists at the other with both addresses, each giving
// its bytes; the next upload there without a picture (an older app's) leaves
// the slot none at either.
// Two players ask for a quick match, at one server or one at each, at the
// same moment or 0.3 s apart: they meet in one room, one code for both.
// "The same moment" is made so: the rooms table is held locked while both
// requests come, until every server has a transaction waiting at the store,
// then let go.
TEST(SharedStore, TwoPlayersAskingForAMatchMeetInOneRoomAtOneServerOrTwo)
{
    TwoOnOneStore two;
    SKIP_WITHOUT_POSTGRES(two);
    std::string error;
    const std::unique_ptr<KavrimServer::Store> holder = KavrimServer::OpenPostgresStore(two.postgres.Connection("shared"), error);
    const std::unique_ptr<KavrimServer::Store> looker = KavrimServer::OpenPostgresStore(two.postgres.Connection("shared"), error);
    ASSERT_TRUE(holder && looker) << error;
    const auto waitingAtStore = [&] {
        int64_t waiting = 0;
        looker->Transaction([&] { return waiting = looker->Run("SELECT COUNT(*) FROM pg_locks WHERE NOT granted").at(0).at(0).number, true; }, error);
        return waiting;
    };
    const struct
    {
        bool sameMoment;
        int servers;
    } rows[] = {{true, 1}, {true, 2}, {false, 1}, {false, 2}};
    int row = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::string(r.sameMoment ? "at the same moment" : "0.3 s apart") + " at " + std::to_string(r.servers) + " server(s)");
        // Each row a title of its own: a row's lone room is no other's to join.
        const std::string form = "first=match-" + std::to_string(++row) + "&second=7";
        RunningServer* at[2] = {two.a.get(), r.servers == 2 ? two.b.get() : two.a.get()};
        std::string players[2];
        for (int side = 0; side < 2; ++side)
        {
            players[side] = Token(Post(at[side]->webPort, "/account/signin", "first=matcher" + std::to_string(row) + "x" + std::to_string(side) + "&second=pw"));
            ASSERT_FALSE(players[side].empty());
        }
        Answer answers[2];
        std::latch held(1), release(1);
        std::thread hold;
        if (r.sameMoment)
        {
            hold = std::thread([&] {
                holder->Transaction([&] {
                    holder->Run("LOCK TABLE rooms IN ACCESS EXCLUSIVE MODE");
                    held.count_down();
                    release.wait();
                    return false;
                }, error);
            });
            held.wait();
        }
        std::thread first([&] { answers[0] = Post(at[0]->webPort, "/lobby/match", form, players[0]); });
        std::thread second([&] {
            if (!r.sameMoment) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            answers[1] = Post(at[1]->webPort, "/lobby/match", form, players[1]);
        });
        if (r.sameMoment)
        {
            // One server asks its store one transaction at a time; two servers, one each.
            EXPECT_TRUE(testsupport::Eventually([&] { return waitingAtStore() >= r.servers; }, kGuardSeconds));
            release.count_down();
            hold.join();
        }
        first.join();
        second.join();
        for (const Answer& a : answers) ASSERT_EQ(a.status, 200) << Envelope(a);
        EXPECT_FALSE(servertest::DataMember(answers[0].body, "code").empty()) << Envelope(answers[0]);
        EXPECT_EQ(servertest::DataMember(answers[0].body, "code"), servertest::DataMember(answers[1].body, "code"))
            << "one room for both: " << Envelope(answers[0]) << " / " << Envelope(answers[1]);
        EXPECT_NE(servertest::DataMember(answers[0].body, "room"), servertest::DataMember(answers[1].body, "room")) << "a place each";
    }
}

TEST(SharedStore, ASlotsPictureStoredThroughOneServerComesDownAtTheOther)
{
    TwoOnOneStore two;
    SKIP_WITHOUT_POSTGRES(two);
    const std::string token = Token(Post(two.a->webPort, "/account/signin", "first=pia&second=pw-pia"));
    const std::string slot = servertest::DataMember(Post(two.a->webPort, "/data/saves", "platform=1&language=en&marked=False&slot=0", token).body, "id");
    ASSERT_FALSE(slot.empty());
    const auto upload = [&](int port, const std::string& state, const std::string* picture) {
        httplib::Client client("127.0.0.1", port);
        httplib::MultipartFormDataItems parts = {{"id", slot, "", ""},
                                                 {"key", servertest::DataMember(Get(port, "/data/saves/" + slot, token).body, "key"), "", ""},
                                                 {"file", state, slot, "application/octet-stream"}};
        if (picture) parts.push_back({"picture", *picture, slot + ".png", "image/png"});
        auto stored = client.Post("/data/storage", parts);
        ASSERT_TRUE(stored && stored->status == 200) << (stored ? stored->body : "no answer");
        httplib::Client put("127.0.0.1", port);
        auto updated = put.Post(("/data/saves/" + slot).c_str(), {{"Authorization", "Bearer " + token}, {"X-Http-Method", "PUT"}},
                                "id=" + slot + "&digest=d&slot=0&time=1&platform=1&language=en&marked=False", kForm.c_str());
        ASSERT_TRUE(updated && servertest::DataMember(updated->body, "status") == "stored") << (updated ? updated->body : "no answer");
    };
    const auto download = [](int port, const std::string& url) {
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        EXPECT_EQ(url.rfind(base, 0), 0u) << url << ": an address of the server that answered";
        httplib::Client client("127.0.0.1", port);
        auto r = client.Get(url.substr(base.size()).c_str());
        return r && r->status == 200 ? r->body : std::string("no file");
    };
    const std::string picture = servertest::SlotPicture(64 * 1024);
    ASSERT_NO_FATAL_FAILURE(upload(two.a->webPort, std::string("state\0one", 9), &picture));
    const Answer listed = Get(two.b->webPort, "/data/saves", token);
    ASSERT_EQ(listed.status, 200) << Envelope(listed);
    EXPECT_EQ(download(two.b->webPort, servertest::DataMember(listed.body, "url")), std::string("state\0one", 9));
    EXPECT_EQ(download(two.b->webPort, servertest::DataMember(listed.body, "picture")), picture);

    ASSERT_NO_FATAL_FAILURE(upload(two.b->webPort, "state two", nullptr));
    for (RunningServer* server : {two.a.get(), two.b.get()})
    {
        const Answer again = Get(server->webPort, "/data/saves", token);
        EXPECT_EQ(download(server->webPort, servertest::DataMember(again.body, "url")), "state two");
        EXPECT_NE(again.body.find("\"picture\":\"\""), std::string::npos) << again.body;
    }
}

// A 3 MiB cloud slot coming down while the database restarts arrives whole:
// its head has gone, so the pieces still to come wait for the store. The
// client takes 256 KiB, then nothing while the database is stopped (with a
// small receive buffer, so that the server has read little more of the
// file), then the rest. The server is given a request time past the
// restart's, as its operator would for a database slow to start: the
// answer's pieces wait as long as its peer may go without bytes.
TEST(SharedStore, ADownloadUnderWayWhenTheDatabaseRestartsArrivesWhole)
{
    TwoOnOneStore two({"--request-time", std::to_string(kGuardSeconds)});
    SKIP_WITHOUT_POSTGRES(two);
    const int port = two.a->webPort;
    const std::string token = Token(Post(port, "/account/signin", "first=dora&second=pw-dora"));
    const std::string slot = servertest::DataMember(Post(port, "/data/saves", "platform=1&language=en&marked=False&slot=0", token).body, "id");
    ASSERT_FALSE(slot.empty());
    std::string state(3 << 20, '\0');
    for (size_t i = 0; i < state.size(); ++i) state[i] = char((i * 2654435761u) >> 13);
    {
        httplib::Client client("127.0.0.1", port);
        auto stored = client.Post("/data/storage", httplib::MultipartFormDataItems{{"id", slot, "", ""},
                                                                                  {"key", servertest::DataMember(Get(port, "/data/saves/" + slot, token).body, "key"), "", ""},
                                                                                  {"file", state, slot, "application/octet-stream"}});
        ASSERT_TRUE(stored && stored->status == 200) << (stored ? stored->body : "no answer");
    }
    const std::string url = servertest::DataMember(Get(port, "/data/saves", token).body, "url");
    const std::string path = url.substr(url.find('/', url.find("://") + 3));
    ASSERT_EQ(path.rfind("/data/files/", 0), 0u) << url;

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int small = 16 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const timeval guard{kGuardSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    std::string answer;
    const auto readUpTo = [&](size_t total) {
        char buffer[16384];
        while (answer.size() < total)
        {
            const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, total - answer.size()), 0);
            if (n <= 0) return;
            answer.append(buffer, size_t(n));
        }
    };
    readUpTo(256 * 1024);
    two.postgres.Halt();
    std::thread rest([&] { readUpTo(SIZE_MAX); });
    // The server has asked the store for a piece and found it away: now it comes back.
    EXPECT_TRUE(testsupport::Eventually([&] { return two.a->Count("the store is away") > 0; }, kGuardSeconds)) << two.a->process.Output();
    ASSERT_TRUE(two.postgres.Resume()) << two.postgres.Why();
    rest.join();
    close(fd);
    const size_t head = answer.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos) << answer.substr(0, 200);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, head);
    EXPECT_EQ(answer.size() - head - 4, state.size()) << "the whole file: " << two.a->process.Output();
    EXPECT_TRUE(answer.compare(head + 4, std::string::npos, state) == 0) << "byte for byte";
    EXPECT_EQ(two.a->Count("the store is back"), 1u) << two.a->process.Output();
}

// A server started while its database is down waits for it, saying so once,
// and serves once it is up; one whose database answers and refuses (no such
// database) ends at once, naming why.
TEST(SharedStore, AServerStartedBeforeItsDatabaseWaitsForIt)
{
    servertest::TestPostgres postgres;
    if (!postgres.Running())
    {
        if (postgres.Missing() && !std::getenv("CI")) GTEST_SKIP() << postgres.Why();
        FAIL() << postgres.Why();
    }
    std::string error;
    {
        std::unique_ptr<KavrimServer::Store> made = KavrimServer::OpenPostgresStore(postgres.Connection("public"), error);
        ASSERT_TRUE(made && made->Transaction([&] { return made->Run("CREATE SCHEMA shared").empty(); }, error)) << error;
    }
    testsupport::TempFolder folder("before-store");
    {
        const std::string refusing = postgres.Connection("shared") + " dbname=nothing-here";
        servertest::ChildGroup refused(VR_KAVRIM_SERVER, RunningServer::Args(folder, {"--postgres", refusing}), folder.path("refused.out"));
        EXPECT_EQ(refused.Wait(kGuardSeconds), 1) << refused.Output();
        EXPECT_NE(refused.Output().find("cannot connect to PostgreSQL"), std::string::npos) << refused.Output();
        EXPECT_NE(refused.Output().find("nothing-here"), std::string::npos) << refused.Output();
    }
    postgres.Halt();
    servertest::ChildGroup server(VR_KAVRIM_SERVER, RunningServer::Args(folder, {"--postgres", postgres.Connection("shared")}), folder.path("server.out"));
    ASSERT_TRUE(server.WaitForText("the store is away, waiting for it", kGuardSeconds)) << server.Output();
    EXPECT_EQ(server.Wait(0), -1) << "still running: " << server.Output();
    ASSERT_TRUE(postgres.Resume()) << postgres.Why();
    ASSERT_TRUE(server.WaitForText("web services on http://127.0.0.1:", kGuardSeconds)) << server.Output();
    const int port = std::atoi(servertest::LineAfter(server.Output(), "web services on http://127.0.0.1:").c_str());
    const Answer in = Post(port, "/account/signin", "first=early&second=pw-early");
    EXPECT_EQ(in.status, 200) << Envelope(in);
    const std::string out = server.Output();
    EXPECT_EQ(out.find("the store is away"), out.rfind("the store is away")) << "told once: " << out;
    EXPECT_NE(out.find("the store is back"), std::string::npos) << out;
    EXPECT_EQ(server.Stop(SIGTERM, kGuardSeconds), 0);
}

TEST(SharedStore, ADatabaseThatRestartsIsAnswered503WhileAwayToldOnceAndServedAgain)
{
    TwoOnOneStore two;
    SKIP_WITHOUT_POSTGRES(two);
    const std::string token = Token(Post(two.a->webPort, "/account/signin", "first=ann&second=pw-ann"));
    ASSERT_FALSE(token.empty());
    const std::string room = servertest::DataMember(Post(two.a->webPort, "/lobby/create", "first=kavrim&second=7", token).body, "room");
    ASSERT_FALSE(room.empty());

    two.postgres.Halt();
    for (RunningServer* server : {two.a.get(), two.b.get()})
    {
        for (int i = 0; i < 3; ++i)
        {
            const Answer me = Get(server->webPort, "/account/me", token);
            EXPECT_EQ(me.status, 503) << "a good token is not refused while the store is away: " << Envelope(me);
            const Answer signIn = Post(server->webPort, "/account/signin", "first=ann&second=pw-ann");
            EXPECT_EQ(signIn.status, 503) << Envelope(signIn);
        }
        servertest::RawWireClient c;
        const kavrim::online::NetReply0 refused = servertest::OpenSession(c, two.a->gamePort, room);
        EXPECT_FALSE(refused.field1());
        EXPECT_EQ(refused.field2(), "The server is busy; try again.");
        EXPECT_EQ(server->Count("the store is away"), 1u) << "told once: " << server->process.Output();
    }

    ASSERT_TRUE(two.postgres.Resume()) << two.postgres.Why();
    for (RunningServer* server : {two.a.get(), two.b.get()})
    {
        // Within the reconnect's backoff the store is still away; nothing else is answered.
        bool back = false;
        EXPECT_TRUE(testsupport::Eventually([&] {
            const Answer me = Get(server->webPort, "/account/me", token);
            EXPECT_TRUE(me.status == 200 || me.status == 503) << Envelope(me);
            return back = me.status == 200;
        }, kGuardSeconds));
        EXPECT_TRUE(back);
        EXPECT_EQ(Post(server->webPort, "/account/signin", "first=ann&second=pw-ann").status, 200);
        EXPECT_EQ(server->Count("the store is back"), 1u) << server->process.Output();
    }
    servertest::RawWireClient c;
    const kavrim::online::NetReply0 in = servertest::OpenSession(c, two.a->gamePort, room);
    EXPECT_TRUE(in.field1()) << in.field2();
}
} // namespace shared_store_tests
} // namespace
