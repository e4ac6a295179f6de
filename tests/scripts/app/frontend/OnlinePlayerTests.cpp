// Online play end to end on loopback: our game server and two players, each
// with the online probe handing its lobby the server record the web API would
// give. Both run the game scene in play mode 3 and their consoles agree; a
// pause on one opens its pause menu and the notice on the other; a player
// killed shows the other the peer-lost popup, and a restarted one resumes
// from the uploaded state in step with it.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/framework/PopupProbe.h"
#include "tests/scripts/app/frontend/OnlineProbe.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace online_player_tests
{
// Failure guards only: a busy machine may be slow, none is a timing target.
constexpr double kStartSeconds = 60;
constexpr double kPlaySeconds = 240;
constexpr int kLastFrame = 600;
constexpr int kResumeCheckFrames = 60;

// The game scene of the app's data, its game screen hidden until the lobby
// starts play, with a hub, the lobby and status popups, the online client
// and the online probe.
std::string Description(int serverPort, const std::string& commands, int hashFrom, int hashTo)
{
    std::string text = R"(file globalgamemanagers
object 1 PlayerSettings
  m_ShowVororSplashScreen 0
object 2 InputManager
object 3 TagManager
object 6 ScriptRuntimeManager
  m_AssemblyNames VororEngine.dll
  m_AssemblyNames VororEngine.UI.dll
  m_AssemblyNames SceneContainer.dll
  m_AssemblyNames TweenKit.dll
  m_AssemblyNames KavrimApp.dll
  m_AssemblyNames PopupProbe.dll
  m_AssemblyNames OnlineProbe.dll
)";
    const char* scripts[][3] = {
        {"RawImage", "VororEngine.UI", "VororEngine.UI.dll"}, {"EmuDriver", "", "KavrimApp.dll"},
        {"StatusPopupManager", "", "KavrimApp.dll"},          {"PopupHost", "", "KavrimApp.dll"},
        {"PadInput", "", "KavrimApp.dll"},                    {"PopupSpawner", "", "KavrimApp.dll"},
        {"PlayModeSelectPopup", "", "KavrimApp.dll"},         {"LinkLobbyPopup", "", "KavrimApp.dll"},
        {"Text", "VororEngine.UI", "VororEngine.UI.dll"},     {"InputField", "VororEngine.UI", "VororEngine.UI.dll"},
        {"Button", "VororEngine.UI", "VororEngine.UI.dll"},   {"Image", "VororEngine.UI", "VororEngine.UI.dll"},
        {"ProbeScreen", "", "PopupProbe.dll"},                {"OnlineProbe", "", "OnlineProbe.dll"},
        {"NativeCallbackDispatcher", "", "KavrimApp.dll"},   {"StatusPopup", "", "KavrimApp.dll"},
        {"OnlineClient", "", "KavrimApp.dll"},
    };
    std::string assets = "\nfile globalgamemanagers.assets\nobject 1 PreloadData\n";
    for (int i = 0; i < int(std::size(scripts)); ++i)
    {
        text += "  m_Scripts @globalgamemanagers.assets:" + std::to_string(i + 2) + "\n";
        assets += "object " + std::to_string(i + 2) + " ScriptAsset\n  m_Name " + scripts[i][0] + "\n  m_ClassName " + scripts[i][0] + "\n";
        if (*scripts[i][1]) assets += std::string("  m_Namespace ") + scripts[i][1] + "\n";
        assets += std::string("  m_AssemblyName ") + scripts[i][2] + "\n";
    }
    text += R"(object 7 GraphicsSettings
object 8 TimeManager
object 9 DelayedCallManager
object 11 BuildSettings
  scenes Assets/Scenes/Game.voror
  m_Version 5.6.3p4
  isDebugBuild false
object 12 QualitySettings
object 13 ResourceManager
  m_Container[0].first cartridge_en
  m_Container[0].second @resources.assets:1
object 20 RuntimeInitializeOnLoadManager
)";
    text += assets;
    text += "\nfile resources.assets\nobject 1 TextAsset\n  m_Name cartridge_EN\n  bytes " VR_DEMO_BLOB "\n";
    // Objects load in the order of their numbers: a reference points to a
    // lower number, save a game object's components.
    text += R"(
file level0
object 20 GameObject
  m_Name Main Camera
  m_IsActive true
  m_Component @21
  m_Component @22
object 21 Transform
object 22 Camera
  m_Enabled true
  m_ClearFlags 2
  m_BackGroundColor 0 0 0 1
object 1 GameObject
  m_Name PopupCanvas
  m_IsActive true
  m_Component @2
  m_Component @3
object 2 RectTransform
object 3 Canvas
  m_Enabled true
  m_RenderMode 0
object 4 GameObject
  m_Name GameView
  m_IsActive true
  m_Component @5
  m_Component @6
  m_Component @7
object 5 RectTransform
  m_Father @2
  m_AnchorMin 0 0
  m_AnchorMax 1 1
  m_SizeDelta 0 0
object 6 CanvasRenderer
object 7 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2
  m_Tint 1 1 1 1
object 46 GameObject
  m_Name Templates
  m_IsActive true
  m_Component @47
object 47 RectTransform
object 50 GameObject
  m_Name LobbyTemplate
  m_IsActive true
  m_Component @51
  m_Component @80
object 51 RectTransform
  m_Father @47
object 60 GameObject
  m_Name Code
  m_IsActive true
  m_Component @61
  m_Component @62
object 61 RectTransform
  m_Father @51
object 62 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:11
object 64 GameObject
  m_Name CodeText
  m_IsActive true
  m_Component @65
  m_Component @66
  m_Component @67
object 65 RectTransform
  m_Father @51
object 66 CanvasRenderer
object 67 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:10
object 68 GameObject
  m_Name Connect
  m_IsActive true
  m_Component @69
  m_Component @70
  m_Component @71
  m_Component @72
object 69 RectTransform
  m_Father @51
object 70 CanvasRenderer
object 71 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:13
object 72 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:12
object 74 GameObject
  m_Name JoinPanel
  m_IsActive true
  m_Component @75
object 75 RectTransform
  m_Father @51
object 76 GameObject
  m_Name Busy
  m_IsActive false
  m_Component @77
object 77 RectTransform
  m_Father @51
object 80 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:9
  codeText @67
  codeInput @62
  connectButton @72
  joinPanel @74
  busyIndicator @76
object 82 GameObject
  m_Name ModeSelectTemplate
  m_IsActive true
  m_Component @83
  m_Component @84
object 83 RectTransform
  m_Father @47
object 84 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:8
  lobbyPrefab @80
object 85 GameObject
  m_Name StatusTemplate
  m_IsActive true
  m_Component @86
  m_Component @107
object 86 RectTransform
  m_Father @47
object 87 GameObject
  m_Name Message
  m_IsActive true
  m_Component @88
  m_Component @89
  m_Component @90
object 88 RectTransform
  m_Father @86
object 89 CanvasRenderer
object 90 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:10
object 91 GameObject
  m_Name First
  m_IsActive true
  m_Component @92
  m_Component @93
object 92 RectTransform
  m_Father @86
object 93 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:12
object 94 GameObject
  m_Name Second
  m_IsActive true
  m_Component @95
  m_Component @96
object 95 RectTransform
  m_Father @86
object 96 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:12
object 97 GameObject
  m_Name Extra
  m_IsActive true
  m_Component @98
object 98 RectTransform
  m_Father @86
object 100 GameObject
  m_Name Services
  m_IsActive true
  m_Component @101
  m_Component @102
  m_Component @103
object 101 Transform
object 102 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:5
  playMode 1
  soundOn false
object 103 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:7
  popupHost @102
object 104 GameObject
  m_Name Share
  m_IsActive true
  m_Component @105
  m_Component @106
object 105 RectTransform
  m_Father @86
object 106 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:12
object 107 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:17
  messageText @90
  firstButton @93
  secondButton @96
  shareButton @106
  extraObject @97
object 110 GameObject
  m_Name Screen
  m_IsActive true
  m_Component @111
  m_Component @112
object 111 Transform
object 112 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:14
  root @102
object 120 GameObject
  m_Name GameScreen
  m_IsActive false
  m_Component @121
  m_Component @122
  m_Component @123
  m_Component @124
  m_Component @125
object 121 Transform
object 122 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:6
object 123 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:3
  padInput @122
  screenImage @7
  useRunnerThread true
object 124 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:4
  emuDriver @123
  root @102
  statusPopupPrefab @107
  pauseMenuPrefab @80
object 125 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:16
object 126 GameObject
  m_Name Online
  m_IsActive true
  m_Component @127
  m_Component @128
object 127 Transform
object 128 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:18
object 130 GameObject
  m_Name Probe
  m_IsActive true
  m_Component @131
  m_Component @132
object 131 Transform
object 132 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:15
  host @102
  lobbyTemplate @80
  gameScreen @120
  driver @123
  statusManager @124
  serverHost 127.0.0.1
  token e2e-pair
)";
    text += "  serverPort " + std::to_string(serverPort) + "\n  hashFrom " + std::to_string(hashFrom) + "\n  hashTo " + std::to_string(hashTo) +
            "\n  commands " + commands + "\n";
    text += "\nfile sharedassets0.assets\n";
    return text;
}

// The "OnlineProbe hash frame F ram X" lines: frame to hash (the last line of a frame wins).
std::map<long, std::string> Hashes(const std::string& output)
{
    std::map<long, std::string> hashes;
    const std::string prefix = "OnlineProbe hash frame ";
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
    {
        const size_t end = output.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = output.substr(at + prefix.size(), end - at - prefix.size());
        const size_t ram = line.find(" ram ");
        if (ram != std::string::npos) hashes[std::strtol(line.c_str(), nullptr, 10)] = line.substr(ram + 5);
    }
    return hashes;
}

class OnlinePlayers : public testing::Test
{
protected:
    // The writer reads the scripts' fields from the modules the player runs.
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterPopupProbeModule();
        RegisterOnlineProbeModule();
    }
    void TearDown() override
    {
        for (auto* p : {first.get(), second.get(), server.get()})
            if (p && p->wait(0) == -1) p->signal(SIGKILL);
    }

    // The server on a port the system picks; it prints the port.
    void StartServer()
    {
        server = std::make_unique<testsupport::Process>(VR_KAVRIM_SERVER, std::vector<std::string>{"--host", "127.0.0.1", "--port", "0"},
                                                        folder.path("server.txt"));
        ASSERT_TRUE(server->started()) << server->startError();
        ASSERT_TRUE(server->waitForText("listening on ", kStartSeconds)) << server->output();
        const std::string out = server->output();
        const size_t at = out.find("listening on ") + std::string("listening on ").size();
        port = std::atoi(out.c_str() + at);
        ASSERT_GT(port, 0) << out;
    }

    std::unique_ptr<testsupport::Process> Start(const std::string& name, int hashFrom, int hashTo)
    {
        PlayerDataDescription description;
        std::string error;
        EXPECT_TRUE(ParsePlayerDataDescription(Description(port, Commands(name), hashFrom, hashTo), description, error)) << error;
        EXPECT_TRUE(WritePlayerData(description, folder.path(name), error)) << error;
        // The player's frame bound only ends a run the test lost; the test ends both players.
        auto player = std::make_unique<testsupport::Process>(
            VR_ONLINE_PROBE_PLAYER, std::vector<std::string>{"--data", folder.path(name), "--headless", "--size", "160x120", "--frames", "30000"},
            folder.path(name + ".txt"));
        EXPECT_TRUE(player->started()) << player->startError();
        return player;
    }

    // Both players join the server's pair and start play in mode 3.
    void Play(int hashFrom, int hashTo)
    {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        first = Start("first", hashFrom, hashTo);
        second = Start("second", hashFrom, hashTo);
        ASSERT_FALSE(HasFailure());
        for (auto* p : {first.get(), second.get()})
            ASSERT_TRUE(p->waitForText("OnlineProbe play starts in mode 3", kPlaySeconds)) << p->output() << server->output();
    }

    std::string Commands(const std::string& name) { return folder.path(name + ".commands"); }
    void Command(const std::string& name, const std::string& line)
    {
        std::ofstream out(Commands(name), std::ios::app);
        out << line << "\n";
    }

    testsupport::TempFolder folder{"online-players"};
    int port = 0;
    std::unique_ptr<testsupport::Process> server, first, second;
};

TEST_F(OnlinePlayers, BothPlayersRunSixHundredFramesAndTheirConsolesAgree)
{
    ASSERT_NO_FATAL_FAILURE(Play(kLastFrame, kLastFrame));
    for (auto* p : {first.get(), second.get()}) ASSERT_TRUE(p->waitForText("OnlineProbe done", kPlaySeconds)) << p->output();
    const std::map<long, std::string> a = Hashes(first->output()), b = Hashes(second->output());
    ASSERT_EQ(a.count(kLastFrame), 1u) << first->output();
    ASSERT_EQ(b.count(kLastFrame), 1u) << second->output();
    EXPECT_EQ(a.at(kLastFrame), b.at(kLastFrame));
}

// The first pauses: its pause menu opens, the second shows the notice; the
// first resumes: the notice closes.
TEST_F(OnlinePlayers, APauseOpensThePauseMenuHereAndTheNoticeThere)
{
    ASSERT_NO_FATAL_FAILURE(Play(0, 0));
    Command("first", "pause");
    ASSERT_TRUE(first->waitForText("OnlineProbe pause menu open", kPlaySeconds)) << first->output();
    ASSERT_TRUE(second->waitForText("OnlineProbe status 1 open state 3", kPlaySeconds)) << second->output() << server->output();
    Command("first", "resume");
    ASSERT_TRUE(first->waitForText("OnlineProbe resumed", kPlaySeconds)) << first->output();
    ASSERT_TRUE(second->waitForText("OnlineProbe status 1 closed", kPlaySeconds)) << second->output();
    EXPECT_EQ(first->output().find("OnlineProbe status 1"), std::string::npos) << "the pausing side shows no status popup\n" << first->output();
}

// The first is killed: the second shows the peer-lost popup and uploads its
// state; a restarted first comes back with the same token, both resume from
// that state and agree 60 frames later.
TEST_F(OnlinePlayers, AKilledPlayerIsLostAndARestartedOneResumesInStep)
{
    ASSERT_NO_FATAL_FAILURE(Play(1, 1000000));
    ASSERT_TRUE(second->waitForText("OnlineProbe hash frame 120 ", kPlaySeconds)) << second->output();
    first->signal(SIGKILL);
    EXPECT_NE(first->wait(kStartSeconds), -1);
    ASSERT_TRUE(second->waitForText("OnlineProbe status 1 open state", kPlaySeconds)) << second->output() << server->output();

    // Frames past the last one the second ran before the loss are run only
    // after the resume, by both.
    const std::map<long, std::string> before = Hashes(second->output());
    ASSERT_FALSE(before.empty());
    const long check = before.rbegin()->first + kResumeCheckFrames;
    first = Start("first-again", 1, 1000000);
    ASSERT_TRUE(first->waitForText("OnlineProbe play starts in mode 3", kPlaySeconds)) << first->output() << server->output();
    ASSERT_TRUE(second->waitForText("OnlineProbe status 1 closed", kPlaySeconds)) << second->output() << server->output();
    const std::string line = "OnlineProbe hash frame " + std::to_string(check) + " ";
    ASSERT_TRUE(first->waitForText(line, kPlaySeconds)) << first->output();
    ASSERT_TRUE(second->waitForText(line, kPlaySeconds)) << second->output();
    EXPECT_EQ(Hashes(first->output()).at(check), Hashes(second->output()).at(check)) << "frame " << check;
}
} // namespace online_player_tests
} // namespace
