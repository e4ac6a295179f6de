// A join link end to end on loopback: the headless player opened with
// --open-url on a scene with the DeepLinkingManager, the web API client
// pointed at a loopback fake that answers the join with our game server, and
// the server itself; the test's bare wire client is the other player. The
// link's code, cut at its next parameter, is posted once; both sessions pair
// and the manager starts play in mode 3 through the title screen (the probe).
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "online.pb.h"
#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/periphery/DeepLinkJoinProbe.h"
#include "tests/scripts/app/support/PlayerDataText.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/Player.h"
#include "tests/tools/kavrim-server/RawWireClient.h"

namespace
{
namespace deep_link_join_tests
{
// Failure guards only: a busy machine may be slow, none is a timing target.
constexpr double kStartSeconds = 60;
constexpr double kJoinSeconds = 240;
constexpr const char* kRoom = "deep-link-pair";

std::string Description(const std::string& sceneName, const std::string& baseAddress, bool raiseLobbyReady)
{
    using namespace appplayerdata;
    return ManagersText({.assemblies = AppAssemblies({"DeepLinkJoinProbe.dll"}),
                         .scripts = {AppScript("DeepLinkingManager"), AppScript("WebApiClient"), AppScript("OnlineClient"), AppScript("PopupHost"),
                                     AppScript("EventHub"), ProbeScript("DeepLinkJoinProbe", "DeepLinkJoinProbe.dll")},
                         .scenes = {sceneName}}) +
           R"(
file level0
object 1 GameObject
  m_Name Services
  m_IsActive true
  m_Component @2
  m_Component @3
  m_Component @4
  m_Component @5
object 2 Transform
object 3 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:3
  baseAddress )" + baseAddress + R"(
object 4 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:4
object 5 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:6
object 10 GameObject
  m_Name TitleScreen
  m_IsActive true
  m_Component @11
  m_Component @12
object 11 Transform
object 12 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:7
  raiseLobbyReady )" + (raiseLobbyReady ? "true" : "false") + R"(
object 20 GameObject
  m_Name Host
  m_IsActive true
  m_Component @21
  m_Component @22
object 21 Transform
object 22 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:5
  playMode 1
  soundOn false
  menuScreen @12
object 30 GameObject
  m_Name DeepLinkingManager
  m_IsActive true
  m_Component @31
  m_Component @32
object 31 Transform
object 32 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2
  host @22
  webApi @3
)" + kSharedAssets;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class DeepLinkJoin : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterDeepLinkJoinProbeModule();
    }
    void TearDown() override
    {
        for (auto* p : {player.get(), server.get()})
            if (p && p->wait(0) == -1) p->signal(SIGKILL);
    }

    // Our game server on a port the system picks, and the web fake's answer to a join naming it.
    void StartServers()
    {
        server = std::make_unique<testsupport::Process>(VR_KAVRIM_SERVER, std::vector<std::string>{"--host", "127.0.0.1", "--port", "0", "--game-only"},
                                                        folder.path("server.txt"));
        ASSERT_TRUE(server->started()) << server->startError();
        ASSERT_TRUE(server->waitForText("listening on ", kStartSeconds)) << server->output();
        const std::string out = server->output();
        port = std::atoi(out.c_str() + out.find("listening on ") + std::string("listening on ").size());
        ASSERT_GT(port, 0) << out;
        ASSERT_TRUE(web.running()) << web.error();
        web.SetAnswer("/answer/lobby/join", 200,
                      std::string(R"({"status": 200, "code": 0, "message": "", "data": {"room": ")") + kRoom +
                          R"(", "code": "", "host": "127.0.0.1", "port": )" + std::to_string(port) + "}}");
    }

    void StartPlayer(const std::string& sceneName, bool raiseLobbyReady, const std::string& link)
    {
        std::string error;
        ASSERT_TRUE(appplayerdata::WritePlayerDataText(Description(sceneName, web.url("/answer"), raiseLobbyReady), folder.path("data"), error))
            << error;
        // The frame bound only ends a run the test lost; the probe quits the player.
        player = std::make_unique<testsupport::Process>(
            VR_DEEP_LINK_JOIN_PLAYER,
            std::vector<std::string>{"--data", folder.path("data"), "--headless", "--size", "160x120", "--frames", "30000", "--open-url", link},
            folder.path("player.txt"));
        ASSERT_TRUE(player->started()) << player->startError();
    }

    // The other player: a bare client with the room's token, until both are in.
    void PairWithPlayer()
    {
        servertest::RawWireClient other;
        ASSERT_TRUE(other.Connect("127.0.0.1", port));
        kavrim::online::NetReq10 join;
        join.set_field1(kRoom);
        ASSERT_TRUE(other.Send(1, 0, &join));
        servertest::WirePacket p;
        ASSERT_TRUE(other.NextOf(1, 0, p, kJoinSeconds)) << server->output();
        ASSERT_TRUE(other.NextOf(1, 2, p, kJoinSeconds)) << player->output() << server->output();
        ASSERT_TRUE(player->waitForText("DeepLinkJoinProbe StartGame in mode ", kJoinSeconds)) << player->output();
        EXPECT_NE(player->wait(kStartSeconds), -1) << player->output();
    }

    // Exactly one join reached the fake, with the cut code.
    void ExpectOneJoin(const std::string& code)
    {
        const std::vector<testsupport::LoopbackRequest> requests = web.requests();
        ASSERT_EQ(requests.size(), 1u) << player->output();
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, "/answer/lobby/join");
        EXPECT_TRUE(requests[0].body.ends_with("&third=" + code)) << requests[0].body;
        const std::string out = player->output();
        EXPECT_EQ(Count(out, "DeepLinkJoinProbe StartGame in mode 3"), 1u) << out;
    }

    testsupport::TempFolder folder{"deep-link-join"};
    testsupport::LoopbackWebServer web;
    int port = 0;
    std::unique_ptr<testsupport::Process> server, player;
};

TEST_F(DeepLinkJoin, AJoinLinkInTheLobbyJoinsOnceWithTheCutCodeAndStartsOnlinePlay)
{
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(StartPlayer("Title", false, "kavrim://join?code=QX7P&from=friend#room"));
    ASSERT_NO_FATAL_FAILURE(PairWithPlayer());
    ExpectOneJoin("QX7P");
    EXPECT_EQ(player->output().find("waiting for the lobby"), std::string::npos) << player->output();
}

TEST_F(DeepLinkJoin, OutsideTheLobbyTheJoinWaitsForTheLobbyReadyEvent)
{
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(StartPlayer("Elsewhere", true, "kavrim://join?code=R2D2C3&x=1"));
    ASSERT_NO_FATAL_FAILURE(PairWithPlayer());
    ExpectOneJoin("R2D2C3");
    const std::string out = player->output();
    EXPECT_LT(out.find("waiting for the lobby"), out.find("StartGame in mode")) << out;
}
} // namespace deep_link_join_tests
} // namespace
