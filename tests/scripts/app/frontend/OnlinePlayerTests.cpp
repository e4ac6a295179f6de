// Online play of two people at the app on this machine (NetworkRoad.h's
// people, driven only by their input scripts) through our game server and
// its web services on the loopback. Both sign in at the title; A hosts from
// a game's pause menu (Online, Host) and reads its code, B types it (Online,
// Join) and connects. Each in turn pauses from the pause key: its own pause
// menu opens and nothing more, the other is told; the menu's Resume closes
// the other's notice.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "tests/scripts/app/frontend/NetworkRoad.h"

namespace
{
namespace online_player_tests
{
using networkroad::Person;

constexpr double kGuardSeconds = road_tests::kGuardSeconds;
// The online game is the run's second: the first is the one-device game the
// pause menu's Online was opened from.
constexpr int kOnlineGame = 2;

class OnlinePlayers : public testing::Test
{
protected:
    static void SetUpTestSuite() { Person::SetUpTestSuite(); }
    void TearDown() override
    {
        for (Person* p : {a.get(), b.get()})
            if (p && p->player && p->player->wait(0) == -1) p->player->signal(SIGKILL);
        if (server && server->wait(0) == -1) server->signal(SIGKILL);
    }

    // The server on ports the system picks; it prints where its web services are.
    void StartServer()
    {
        server = std::make_unique<testsupport::Process>(
            VR_KAVRIM_SERVER, std::vector<std::string>{"--host", "127.0.0.1", "--port", "0", "--web-port", "0", "--data", folder.path("server")},
            folder.path("server.txt"));
        ASSERT_TRUE(server->started()) << server->startError();
        ASSERT_TRUE(server->waitForText("web services on ", kGuardSeconds)) << server->output();
        const std::string out = server->output();
        const size_t at = out.find("web services on ") + std::string("web services on ").size();
        base = out.substr(at, out.find('\n', at) - at);
        ASSERT_FALSE(base.empty()) << out;
    }

    std::string Logs() const { return a->Output() + b->Output() + "--- server\n" + server->output(); }

    testsupport::TempFolder folder{"online-players"};
    std::unique_ptr<testsupport::Process> server;
    std::string base;
    std::unique_ptr<Person> a, b;
};

TEST_F(OnlinePlayers, HeadlessEachInTurnPausesToItsMenuAndThePartnerIsToldUntilItResumes)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::vector<std::string> options = {"--service-base", base, "--identity-key", folder.path("server") + "/identity"};
    a = std::make_unique<Person>("a", "", options);
    b = std::make_unique<Person>("b", "", options);
    a->Begin();
    b->Begin();
    ASSERT_NO_FATAL_FAILURE(a->OpenOnline("OnlineHost"));
    const std::string code = a->ShownCode("OnlineLinkLobby(Clone)");
    ASSERT_FALSE(code.empty()) << Logs();
    ASSERT_NO_FATAL_FAILURE(b->OpenOnline("OnlineJoin"));
    ASSERT_NO_FATAL_FAILURE(b->TypeTheCode("OnlineCodeInput", code, "OnlineConnect"));
    ASSERT_TRUE(a->WaitForFrame(kOnlineGame, 60) && b->WaitForFrame(kOnlineGame, 60)) << Logs();

    ASSERT_NO_FATAL_FAILURE(networkroad::ExpectPausesInTurn(*a, *b, [this] { return Logs(); }));
    for (Person* p : {a.get(), b.get()}) ASSERT_NO_FATAL_FAILURE(p->Leave());
}
} // namespace online_player_tests
} // namespace
