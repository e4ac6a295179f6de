// The lobby hands two players the game server's address and a token each;
// the game wire admits those tokens only, pairs the two of one room, and
// tells each session the room's code. A player who leaves on purpose ends
// the room: the one waiting is told, and the lobby tells a late one.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <thread>

#include "online.pb.h"
#include "tests/support/Eventually.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/LocalServices.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tools/kavrim-server/GameServer.h"

namespace
{
namespace lobby_wire_tests
{
namespace pb = kavrim::online;
const std::string kForm = "application/x-www-form-urlencoded";

// The game wire in this process over the services' data, wired as the
// program wires them; started again on the same store when asked.
// `elsewhere`: the web front is another server's on the store, which tells
// this wire nothing; the wire keeps its rooms every `keepInterval`.
struct WireOverServices
{
    explicit WireOverServices(bool elsewhere = false, KavrimServer::Clock::duration keepInterval = KavrimServer::kKeepInterval)
        : services(elsewhere ? KavrimServer::WebOptions{} : Told(this)), keepInterval(keepInterval)
    {
        Start();
    }
    ~WireOverServices() { Stop(); }
    static KavrimServer::WebOptions Told(WireOverServices* self)
    {
        KavrimServer::WebOptions options;
        options.roomEnded = [self](const std::string& room) {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->wire) self->wire->EndRoom(room, KavrimServer::kAnotherGameReason);
        };
        return options;
    }
    static KavrimServer::Options Admitting(servertest::LocalServices& services)
    {
        KavrimServer::Options options;
        options.admit = [&services](const std::string& token, KavrimServer::SessionTicket& t) { return services.Data().AdmitSession(token, t); };
        options.keep = [&services](const std::string& room) { return services.Data().KeepRoom(room); };
        options.end = [&services](const std::string& room) { services.Data().EndRoom(room); };
        return options;
    }
    void Start()
    {
        std::lock_guard<std::mutex> lock(mutex);
        KavrimServer::Options options = Admitting(services);
        options.keepInterval = keepInterval;
        wire = std::make_unique<KavrimServer::Server>(options);
        std::string error;
        if (services.Running() && wire->Listen(error)) running = std::thread([this] { wire->Run(); });
    }
    void Stop()
    {
        if (!wire) return;
        wire->Stop();
        if (running.joinable()) running.join();
        std::lock_guard<std::mutex> lock(mutex);
        wire.reset();
    }
    // A restart of the program: its sessions are lost, the store keeps all.
    void Restart()
    {
        Stop();
        Start();
    }
    servertest::LocalServices services;
    KavrimServer::Clock::duration keepInterval;
    std::mutex mutex;
    std::unique_ptr<KavrimServer::Server> wire;
    std::thread running;
};

// The bearer header of a player signed in by that name.
httplib::Headers SignedInAs(httplib::Client& client, const std::string& name)
{
    auto r = client.Post("/account/signin", "first=" + name + "&second=pw-" + name, kForm);
    return httplib::Headers{{"Authorization", "Bearer " + (r && r->status == 200 ? servertest::DataMember(r->body, "token") : std::string())}};
}

TEST(LobbyWire, TheLobbysTwoTokensMeetOnTheGameWireAndNoOtherTokenGetsIn)
{
    WireOverServices both;
    ASSERT_TRUE(both.running.joinable()) << both.services.Error();
    servertest::LocalServices& services = both.services;
    KavrimServer::Server& wire = *both.wire;
    httplib::Client client("127.0.0.1", services.Port());
    auto tokenOf = [&](const std::string& name) {
        auto r = client.Post("/account/signin", "first=" + name + "&second=pw-" + name, kForm);
        return r && r->status == 200 ? servertest::DataMember(r->body, "token") : std::string();
    };
    const httplib::Headers host = {{"Authorization", "Bearer " + tokenOf("host")}}, guest = {{"Authorization", "Bearer " + tokenOf("guest")}};
    auto made = client.Post("/lobby/create", host, "first=kavrim&second=7", kForm);
    ASSERT_TRUE(made && made->status == 200);
    const std::string code = servertest::DataMember(made->body, "code");
    auto joined = client.Post("/lobby/join", guest, "first=kavrim&second=7&third=" + code, kForm);
    ASSERT_TRUE(joined && joined->status == 200) << (joined ? joined->body : "");
    EXPECT_EQ(servertest::DataMember(joined->body, "code"), code);
    EXPECT_EQ(servertest::DataMember(joined->body, "host"), "127.0.0.1");
    EXPECT_EQ(servertest::DataMember(joined->body, "port"), "0") << "this test's services name no game port";

    servertest::RawWireClient a, b, stranger, twice;
    const pb::NetReply0 first = servertest::OpenSession(a, wire.Port(), servertest::DataMember(made->body, "room"));
    ASSERT_TRUE(first.field1()) << first.field2();
    EXPECT_EQ(first.field4(), code) << "the session tells its room's code";
    const pb::NetReply0 again = servertest::OpenSession(twice, wire.Port(), servertest::DataMember(made->body, "room"));
    EXPECT_FALSE(again.field1()) << "one player's token takes one place";
    const pb::NetReply0 unknown = servertest::OpenSession(stranger, wire.Port(), std::string(64, 'a'));
    EXPECT_FALSE(unknown.field1());
    EXPECT_EQ(unknown.field2(), "The session token is not known.");
    const pb::NetReply0 second = servertest::OpenSession(b, wire.Port(), servertest::DataMember(joined->body, "room"));
    ASSERT_TRUE(second.field1()) << second.field2();
    EXPECT_EQ(second.field7().field1(), pb::NetStatusCode(3)) << "both in";
    servertest::WirePacket p;
    ASSERT_TRUE(a.NextOf(1, 2, p)) << "the first hears that both are in";
}
TEST(LobbyWire, ARoomBeingPlayedOutlivesItsLifetimeAndOnlyAnEmptyOneExpires)
{
    WireOverServices both;
    ASSERT_TRUE(both.running.joinable()) << both.services.Error();
    servertest::LocalServices& services = both.services;
    const int64_t lifetime = KavrimServer::ServiceSettings{}.roomLifetimeMs;
    httplib::Client client("127.0.0.1", services.Port());
    const auto auth = [&](const std::string& name) { return SignedInAs(client, name); };
    const httplib::Headers host = auth("host"), guest = auth("guest");
    auto made = client.Post("/lobby/create", host, "first=kavrim&second=7", kForm);
    ASSERT_TRUE(made && made->status == 200);
    const std::string code = servertest::DataMember(made->body, "code");
    auto join = [&] {
        auto r = client.Post("/lobby/join", guest, "first=kavrim&second=7&third=" + code, kForm);
        return r ? r->body : std::string();
    };
    servertest::RawWireClient a;
    auto b = std::make_unique<servertest::RawWireClient>();
    ASSERT_TRUE(servertest::OpenSession(a, both.wire->Port(), servertest::DataMember(made->body, "room")).field1());
    // Three lifetimes of play, the guest leaving and coming back in each.
    for (int round = 0; round < 3; ++round)
    {
        const std::string joined = join();
        ASSERT_EQ(servertest::DataMember(joined, "code"), code) << "round " << round << ": " << joined;
        b = std::make_unique<servertest::RawWireClient>();
        const pb::NetReply0 in = servertest::OpenSession(*b, both.wire->Port(), servertest::DataMember(joined, "room"));
        ASSERT_TRUE(in.field1()) << "round " << round << ": " << in.field2();
        services.Advance(lifetime - 1000);
    }
    // Nobody on the wire: the room expires a lifetime after its last session.
    a.Close();
    b.reset();
    services.Advance(lifetime + 1000);
    const std::string late = join();
    EXPECT_EQ(servertest::DataMember(late, "code"), "") << late;
    EXPECT_NE(late.find("\"status\":410"), std::string::npos) << "a late player is told the game ended: " << late;
    EXPECT_NE(late.find("That game has ended."), std::string::npos) << late;
}

TEST(LobbyWire, ALeaveOnPurposeEndsTheRoomTheOneWaitingIsToldAndTheLobbyTellsALateOne)
{
    WireOverServices both;
    ASSERT_TRUE(both.running.joinable()) << both.services.Error();
    servertest::LocalServices& services = both.services;
    httplib::Client client("127.0.0.1", services.Port());
    const auto auth = [&](const std::string& name) { return SignedInAs(client, name); };
    const httplib::Headers host = auth("host"), guest = auth("guest"), other = auth("other");
    auto made = client.Post("/lobby/create", host, "first=kavrim&second=7", kForm);
    ASSERT_TRUE(made && made->status == 200);
    const std::string code = servertest::DataMember(made->body, "code");
    auto ask = [&](const char* path, const httplib::Headers& who, const std::string& asked) {
        auto r = client.Post(path, who, "first=kavrim&second=7&third=" + asked, kForm);
        return r ? r->body : std::string();
    };
    // The envelope's own status, its first member.
    const auto status = [](const std::string& body) {
        const std::string key = "{\"status\":";
        return body.rfind(key, 0) == 0 ? body.substr(key.size(), body.find(',') - key.size()) : body;
    };

    // Asked of a live room, by any player, in any case: it lives, and asking took no place.
    std::string lower = code;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& asked : {code, lower})
    {
        const std::string lives = ask("/lobby/status", other, asked);
        EXPECT_EQ(status(lives), "200") << lives;
        EXPECT_EQ(servertest::DataMember(lives, "code"), code) << lives;
    }
    EXPECT_EQ(status(ask("/lobby/status", other, "NOSUCH")), "404");
    auto unsigned_ = client.Post("/lobby/status", "first=kavrim&second=7&third=" + code, kForm);
    ASSERT_TRUE(unsigned_);
    EXPECT_EQ(unsigned_->status, 401) << "a signed-in question";
    const std::string joined = ask("/lobby/join", guest, code);
    ASSERT_EQ(servertest::DataMember(joined, "code"), code) << "the status questions held no place: " << joined;

    // Both in, neither ready: the host leaves on purpose and the guest, still
    // waiting for the start, hears that it left rather than that it may come back.
    servertest::RawWireClient a, b;
    ASSERT_TRUE(servertest::OpenSession(a, both.wire->Port(), servertest::DataMember(made->body, "room")).field1());
    ASSERT_TRUE(servertest::OpenSession(b, both.wire->Port(), servertest::DataMember(joined, "room")).field1());
    servertest::WirePacket p;
    ASSERT_TRUE(b.NextOf(1, 2, p));
    ASSERT_TRUE(a.Send(1, 9));
    ASSERT_TRUE(b.NextOf(1, 2, p)) << "the one waiting is told";
    pb::NetReply2 told;
    ASSERT_TRUE(told.ParseFromString(p.payload));
    EXPECT_EQ(told.field1().field1(), pb::NetStatusCode(6)) << "left, not lost";

    // The room is over: the lobby says so to a late player, its join and its
    // status alike; the room's tokens no longer open a session, and the
    // guest still on the wire keeps it from living again.
    std::string room, shown;
    int seat = -1;
    // The wire tells the store from a thread of its own: the room ends soon after the leave.
    EXPECT_TRUE(testsupport::Eventually([&] { return !services.Data().SessionOfToken(servertest::DataMember(joined, "room"), room, shown, seat); }));
    for (const char* path : {"/lobby/status", "/lobby/join"})
    {
        const std::string gone = ask(path, guest, code);
        EXPECT_EQ(status(gone), "410") << path << ": " << gone;
        EXPECT_NE(gone.find("That game has ended."), std::string::npos) << path << ": " << gone;
    }
    servertest::RawWireClient late;
    const pb::NetReply0 refused = servertest::OpenSession(late, both.wire->Port(), servertest::DataMember(made->body, "room"));
    EXPECT_FALSE(refused.field1());
    EXPECT_EQ(refused.field2(), "That game has ended.") << "told in words";
}
// A session waiting for its partner is told, in words, whatever ended its
// room, and its token says so after: its player made a second room on
// another machine (at this server, at once; at another server on the store,
// by making one or asking for a match there, at this wire's next keeping of
// the room, within a minute), or the wire was started again and the room's
// wait ran out since its making (before, the first was told nothing for five
// minutes, at another server the whole five minutes, and the second five
// minutes after the restart, the lobby answering 410 meanwhile; the token
// was "not known").
TEST(LobbyWire, AWaitingSessionIsToldInWordsWhateverEndedItsRoom)
{
    constexpr double kTold = 10; // a guard: the waits these replace are of minutes
    // The keeping's minute, made short here: the wait is on the words, not on the minute.
    constexpr auto kKeptEvery = std::chrono::milliseconds(200);
    enum class End
    {
        kSecondRoom,
        kSecondRoomElsewhere,
        kMatchElsewhere,
        kRestart
    };
    struct Case
    {
        const char* what;
        End end;
        const char* told;
        const char* after;
    };
    for (const Case& c : {Case{"a second room from another device", End::kSecondRoom, KavrimServer::kAnotherGameReason, "That game has ended."},
                          Case{"a second room made at another server", End::kSecondRoomElsewhere, KavrimServer::kAnotherGameReason, "That game has ended."},
                          Case{"a match asked for at another server", End::kMatchElsewhere, KavrimServer::kAnotherGameReason, "That game has ended."},
                          Case{"a restart while waiting", End::kRestart, KavrimServer::kNobodyCameReason, "That game has ended."}})
    {
        SCOPED_TRACE(c.what);
        const bool elsewhere = c.end == End::kSecondRoomElsewhere || c.end == End::kMatchElsewhere;
        WireOverServices both(elsewhere, elsewhere ? KavrimServer::Clock::duration(kKeptEvery) : KavrimServer::Clock::duration(KavrimServer::kKeepInterval));
        ASSERT_TRUE(both.running.joinable()) << both.services.Error();
        servertest::LocalServices& services = both.services;
        httplib::Client client("127.0.0.1", services.Port());
        auto made = client.Post("/lobby/create", SignedInAs(client, "host"), "first=kavrim&second=7", kForm);
        ASSERT_TRUE(made && made->status == 200);
        const std::string token = servertest::DataMember(made->body, "room");
        auto waiting = std::make_unique<servertest::RawWireClient>();
        ASSERT_TRUE(servertest::OpenSession(*waiting, both.wire->Port(), token).field1());
        if (c.end != End::kRestart)
        {
            // The same player signed in on another machine hosts again, or asks for a match nobody waits for.
            auto again = client.Post(c.end == End::kMatchElsewhere ? "/lobby/match" : "/lobby/create", SignedInAs(client, "host"), "first=kavrim&second=7", kForm);
            ASSERT_TRUE(again && again->status == 200);
        }
        else
        {
            // The wire starts again; the host comes back just before the room's wait is over.
            both.Restart();
            services.Advance(KavrimServer::kWaitingRoomMs - 300);
            waiting = std::make_unique<servertest::RawWireClient>();
            const pb::NetReply0 back = servertest::OpenSession(*waiting, both.wire->Port(), token);
            ASSERT_TRUE(back.field1()) << back.field2();
        }
        servertest::WirePacket p;
        ASSERT_TRUE(waiting->NextOf(1, 0, p, kTold)) << "told";
        pb::NetReply0 reply;
        ASSERT_TRUE(reply.ParseFromString(p.payload));
        EXPECT_FALSE(reply.field1());
        EXPECT_EQ(reply.field2(), c.told);
        EXPECT_TRUE(waiting->WaitClosed());
        servertest::RawWireClient late;
        const pb::NetReply0 refused = servertest::OpenSession(late, both.wire->Port(), token);
        EXPECT_FALSE(refused.field1());
        EXPECT_EQ(refused.field2(), c.after) << "its token, in words";
    }
}

// The host types the room's code on a second machine. While its first one
// is on the wire the second is told so and changes nothing of the room,
// never taking the guest's place either: the host's token still opens its
// session after a reconnect. Asked to take the place over, the second
// machine gets it and the first is let go; the first's token is no longer
// admitted.
TEST(LobbyWire, APlayersSecondMachineIsToldSoAndTakesThePlaceOnlyWhenAsked)
{
    WireOverServices both;
    ASSERT_TRUE(both.running.joinable()) << both.services.Error();
    servertest::LocalServices& services = both.services;
    httplib::Client client("127.0.0.1", services.Port());
    const auto auth = [&](const std::string& name) { return SignedInAs(client, name); };
    const httplib::Headers host = auth("host"), guest = auth("guest");
    auto made = client.Post("/lobby/create", host, "first=kavrim&second=7", kForm);
    ASSERT_TRUE(made && made->status == 200);
    const std::string code = servertest::DataMember(made->body, "code"), first = servertest::DataMember(made->body, "room");
    auto join = [&](const httplib::Headers& who, const std::string& more = "") {
        auto r = client.Post("/lobby/join", who, "first=kavrim&second=7&third=" + code + more, kForm);
        return r ? servertest::DataMember(r->body, "room") : std::string();
    };
    const int port = both.wire->Port();
    servertest::RawWireClient a, elsewhere, b;
    const pb::NetReply0 in = servertest::OpenSession(a, port, first);
    ASSERT_TRUE(in.field1()) << in.field2();

    // Alone in the room: the host's second machine takes neither place.
    const pb::NetReply0 alone = servertest::OpenSession(elsewhere, port, join(host));
    EXPECT_FALSE(alone.field1());
    EXPECT_EQ(alone.field2(), KavrimServer::kOtherMachineReason);
    const pb::NetReply0 guestIn = servertest::OpenSession(b, port, join(guest));
    ASSERT_TRUE(guestIn.field1()) << "the guest's place is free: " << guestIn.field2();

    // Both in: refused again, and the host's first token still holds its place after a reconnect.
    servertest::RawWireClient again;
    const pb::NetReply0 full = servertest::OpenSession(again, port, join(host));
    EXPECT_FALSE(full.field1());
    EXPECT_EQ(full.field2(), KavrimServer::kOtherMachineReason);
    a.Close();
    servertest::WirePacket p;
    ASSERT_TRUE(b.NextOf(1, 2, p)) << "the guest hears the host is gone";
    servertest::RawWireClient back;
    const pb::NetReply0 returned = servertest::OpenSession(back, port, first);
    ASSERT_TRUE(returned.field1()) << "the host's own token: " << returned.field2();
    EXPECT_EQ(returned.field3(), in.field3()) << "its own place";

    // Asked: the second machine takes the place over, the first is let go.
    servertest::RawWireClient over;
    const pb::NetReply0 taken = servertest::OpenSession(over, port, join(host, "&takeover=1"));
    ASSERT_TRUE(taken.field1()) << taken.field2();
    EXPECT_EQ(taken.field3(), in.field3()) << "the host's place, not the guest's";
    servertest::WirePacket told;
    ASSERT_TRUE(back.NextOf(1, 0, told)) << "the first machine is told why it goes";
    pb::NetReply0 why;
    ASSERT_TRUE(why.ParseFromString(told.payload));
    EXPECT_FALSE(why.field1());
    EXPECT_EQ(why.field2(), KavrimServer::kPlaceTakenReason);
    EXPECT_TRUE(back.WaitClosed()) << "the first machine is let go";
    std::string room, shown;
    EXPECT_FALSE(services.Data().SessionOfToken(first, room, shown)) << "its token no longer admitted";
    ASSERT_TRUE(b.NextOf(1, 2, p)) << "the guest hears both are in again";
}
} // namespace lobby_wire_tests
} // namespace
