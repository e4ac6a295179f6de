// Past one machine: two kavrim-server programs, each with its own game wire,
// on one PostgreSQL store (a server of the test's own on loopback). A token
// from one is good at the other, a room made through one is joined through
// the other and both players land on the room's own game wire, and a cloud
// slot saved through one comes down through the other.
#include <gtest/gtest.h>

#include <signal.h>

#include <httplib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "online.pb.h"
#include "tests/support/Files.h"
#include "tests/tools/kavrim-server/ChildGroup.h"
#include "tests/tools/kavrim-server/RawWireClient.h"
#include "tests/tools/kavrim-server/TestPostgres.h"
#include "tools/kavrim-server/Store.h"

namespace
{
namespace two_server_tests
{
namespace pb = kavrim::online;
const std::string kForm = "application/x-www-form-urlencoded";
constexpr double kGuardSeconds = 60; // failure guards only

httplib::Headers Bearer(const std::string& token, const char* method = nullptr)
{
    httplib::Headers h = {{"Authorization", "Bearer " + token}};
    if (method) h.emplace("X-Http-Method", method);
    return h;
}

std::string PathOf(const std::string& url)
{
    const size_t at = url.find('/', url.find("://") + 3);
    return at == std::string::npos ? url : url.substr(at);
}

// One server program on the store, its two ports read from what it prints.
struct Program
{
    Program(const testsupport::TempFolder& folder, const std::string& name, const std::string& store)
        : process(VR_KAVRIM_SERVER,
                  {"--postgres", store, "--data", folder.path(name), "--port", "0", "--web-port", "0", "--game-host", "127.0.0.1", "--rate", "100000"},
                  folder.path(name + ".txt"))
    {
    }
    // Once it listens: its ports.
    bool Ready()
    {
        if (!process.WaitForText("web services on http://127.0.0.1:", kGuardSeconds)) return false;
        gamePort = std::atoi(servertest::LineAfter(process.Output(), "listening on ").c_str());
        webPort = std::atoi(servertest::LineAfter(process.Output(), "web services on http://127.0.0.1:").c_str());
        return webPort > 0;
    }
    servertest::ChildGroup process;
    int gamePort = 0, webPort = 0;
};

TEST(TwoServers, OnOneStoreShareTokensRoomsAndCloudSlots)
{
    servertest::TestPostgres postgres;
    if (!postgres.Running())
    {
        // CI installs the programs (scripts/setup); elsewhere their absence only skips.
        if (postgres.Missing() && !std::getenv("CI")) GTEST_SKIP() << postgres.Why();
        FAIL() << postgres.Why();
    }
    const std::string store = postgres.Connection("shared");
    {
        std::string error;
        std::unique_ptr<KavrimServer::Store> made = KavrimServer::OpenPostgresStore(postgres.Connection("public"), error);
        ASSERT_TRUE(made) << error;
        ASSERT_TRUE(made->Transaction([&] { return made->Run("CREATE SCHEMA shared").empty(); }, error)) << error;
    }
    testsupport::TempFolder folder("two-servers");
    // Both start at once on the new store: one brings the schema up to date, the other waits for it.
    Program a(folder, "a", store), b(folder, "b", store);
    ASSERT_TRUE(a.Ready()) << a.process.Output();
    ASSERT_TRUE(b.Ready()) << b.process.Output();
    ASSERT_NE(a.gamePort, b.gamePort);
    httplib::Client atA("127.0.0.1", a.webPort), atB("127.0.0.1", b.webPort);

    // A token from one is good at the other.
    auto ann = atA.Post("/account/signin", "first=ann&second=pw-ann&third=Ann", kForm);
    ASSERT_TRUE(ann && ann->status == 200) << (ann ? ann->body : "");
    const std::string annToken = servertest::DataMember(ann->body, "token");
    auto me = atB.Get("/account/me", Bearer(annToken));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200) << me->body;
    EXPECT_EQ(servertest::DataMember(me->body, "value"), "Ann");
    auto bob = atB.Post("/account/signin", "first=bob&second=pw-bob", kForm);
    ASSERT_TRUE(bob && bob->status == 200);
    const std::string bobToken = servertest::DataMember(bob->body, "token");

    // A room made through A, joined through B: both are sent to A's game wire and meet there.
    auto room = atA.Post("/lobby/create", Bearer(annToken), "first=kavrim&second=7", kForm);
    ASSERT_TRUE(room && room->status == 200);
    EXPECT_EQ(servertest::DataMember(room->body, "port"), std::to_string(a.gamePort)) << room->body;
    auto joined = atB.Post("/lobby/join", Bearer(bobToken), "first=kavrim&second=7&third=" + servertest::DataMember(room->body, "code"), kForm);
    ASSERT_TRUE(joined && joined->status == 200) << (joined ? joined->body : "");
    EXPECT_EQ(servertest::DataMember(joined->body, "host"), "127.0.0.1");
    EXPECT_EQ(servertest::DataMember(joined->body, "port"), std::to_string(a.gamePort)) << "the room's own game wire, not B's: " << joined->body;
    servertest::RawWireClient first, second;
    const pb::NetReply0 hostIn = servertest::OpenSession(first, std::atoi(servertest::DataMember(room->body, "port").c_str()), servertest::DataMember(room->body, "room"));
    ASSERT_TRUE(hostIn.field1()) << hostIn.field2();
    const pb::NetReply0 guestIn = servertest::OpenSession(second, std::atoi(servertest::DataMember(joined->body, "port").c_str()), servertest::DataMember(joined->body, "room"));
    ASSERT_TRUE(guestIn.field1()) << guestIn.field2();
    EXPECT_EQ(guestIn.field7().field1(), pb::NetStatusCode(3)) << "both in";
    EXPECT_EQ(guestIn.field4(), servertest::DataMember(room->body, "code"));
    servertest::WirePacket p;
    EXPECT_TRUE(first.NextOf(1, 2, p)) << "the host hears that both are in";

    // A cloud slot saved through A comes down through B.
    auto made = atA.Post("/data/saves", Bearer(annToken), "platform=1&language=en&marked=False", kForm);
    ASSERT_TRUE(made && made->status == 200);
    const std::string slot = servertest::DataMember(made->body, "id");
    auto lookup = atA.Get(("/data/saves/" + slot).c_str(), Bearer(annToken));
    ASSERT_TRUE(lookup && lookup->status == 200);
    ASSERT_EQ(servertest::DataMember(lookup->body, "uploadUrl"), "http://127.0.0.1:" + std::to_string(a.webPort) + "/data/storage");
    const std::string bytes = std::string(100000, 'S') + "ann's slot";
    auto stored = atA.Post("/data/storage", httplib::MultipartFormDataItems{{"id", slot, "", ""},
                                                                           {"key", servertest::DataMember(lookup->body, "key"), "", ""},
                                                                           {"file", bytes, slot, "application/octet-stream"}});
    ASSERT_TRUE(stored && stored->status == 200) << (stored ? stored->body : "");
    auto put = atA.Post(("/data/saves/" + slot).c_str(), Bearer(annToken, "PUT"),
                        "id=" + slot + "&digest=d-ann&slot=0&time=1&platform=1&language=en&marked=False", kForm);
    ASSERT_TRUE(put && put->status == 200 && servertest::DataMember(put->body, "status") == "stored");
    auto listed = atB.Get("/data/saves", Bearer(annToken));
    ASSERT_TRUE(listed && listed->status == 200);
    EXPECT_NE(listed->body.find("\"id\":\"" + slot + "\""), std::string::npos) << listed->body;
    EXPECT_EQ(servertest::DataMember(listed->body, "digest"), "d-ann");
    const std::string url = servertest::DataMember(listed->body, "url");
    ASSERT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(b.webPort) + "/data/files/", 0), 0u) << "B's own address: " << url;
    auto file = atB.Get(PathOf(url).c_str());
    ASSERT_TRUE(file && file->status == 200);
    EXPECT_TRUE(file->body == bytes) << "the slot's bytes through B";

    EXPECT_EQ(b.process.Stop(SIGTERM, kGuardSeconds), 0);
    EXPECT_EQ(a.process.Stop(SIGTERM, kGuardSeconds), 0);
}
} // namespace two_server_tests
} // namespace
