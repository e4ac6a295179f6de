// Local link play between two players on loopback: one hosts through the
// lobby and prints its room code, the other types that code and joins; both
// then run the game scene linked, and the consoles agree frame by frame.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/RoomCode.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/scripts/app/framework/PopupProbe.h"
#include "tests/scripts/app/frontend/LinkProbe.h"
#include "tests/support/Files.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace link_player_tests
{
// Failure guards only: a busy machine may be slow, none is a timing target.
constexpr double kStartSeconds = 60;
constexpr double kPlaySeconds = 240;
// Hashed frames: from after the first checkpoint (the joiner's counter jumps
// to the host's when it loads the host's state) to the end of the run.
constexpr int kHashFrom = 120;
constexpr int kHashTo = 600;

// The game scene of the app's data, its game screen hidden until the lobby
// starts play, with a hub, the mode and lobby popups and the link probe.
std::string Description(int role, int port, const std::string& code, const std::string& commands)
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
  m_AssemblyNames LinkProbe.dll
)";
    const char* scripts[][3] = {
        {"RawImage", "VororEngine.UI", "VororEngine.UI.dll"}, {"EmuDriver", "", "KavrimApp.dll"},
        {"StatusPopupManager", "", "KavrimApp.dll"},          {"PopupHost", "", "KavrimApp.dll"},
        {"PadInput", "", "KavrimApp.dll"},                    {"PopupSpawner", "", "KavrimApp.dll"},
        {"PlayModeSelectPopup", "", "KavrimApp.dll"},         {"LinkLobbyPopup", "", "KavrimApp.dll"},
        {"Text", "VororEngine.UI", "VororEngine.UI.dll"},     {"InputField", "VororEngine.UI", "VororEngine.UI.dll"},
        {"Button", "VororEngine.UI", "VororEngine.UI.dll"},   {"Image", "VororEngine.UI", "VororEngine.UI.dll"},
        {"ProbeScreen", "", "PopupProbe.dll"},                {"LinkProbe", "", "LinkProbe.dll"},
        {"NativeCallbackDispatcher", "", "KavrimApp.dll"},   {"StatusPopup", "", "KavrimApp.dll"},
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
object 125 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:16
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
  screen @112
  modeSelect @84
  gameScreen @120
  driver @123
  statusManager @124
)";
    text += "  role " + std::to_string(role) + "\n  port " + std::to_string(port) + "\n  hashFrom " + std::to_string(kHashFrom) +
            "\n  hashTo " + std::to_string(kHashTo) + "\n";
    if (!code.empty()) text += "  code " + code + "\n";
    text += "  commands " + commands + "\n";
    text += "\nfile sharedassets0.assets\n";
    return text;
}

// The "LinkProbe hash frame F ram X" lines: frame to hash.
std::map<long, std::string> Hashes(const std::string& output)
{
    std::map<long, std::string> hashes;
    const std::string prefix = "LinkProbe hash frame ";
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

// The word after "LinkProbe code ", or "" while none is printed.
std::string PrintedCode(const std::string& output)
{
    const std::string prefix = "LinkProbe code ";
    const size_t at = output.find(prefix);
    if (at == std::string::npos) return std::string();
    const size_t end = output.find('\n', at);
    return end == std::string::npos ? std::string() : output.substr(at + prefix.size(), end - at - prefix.size());
}

class LinkPlayers : public testing::Test
{
protected:
    // The writer reads the scripts' fields from the modules the player runs.
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterPopupProbeModule();
        RegisterLinkProbeModule();
    }

    std::unique_ptr<testsupport::Process> Start(const std::string& name, int role, int port, const std::string& code)
    {
        PlayerDataDescription description;
        std::string error;
        EXPECT_TRUE(ParsePlayerDataDescription(Description(role, port, code, Commands(name)), description, error)) << error;
        EXPECT_TRUE(WritePlayerData(description, folder.path(name), error)) << error;
        // The player's frame bound only ends a run the test lost; the test ends both players.
        auto player = std::make_unique<testsupport::Process>(
            VR_LINK_PROBE_PLAYER, std::vector<std::string>{"--data", folder.path(name), "--headless", "--size", "160x120", "--frames", "30000"},
            folder.path(name + ".txt"));
        EXPECT_TRUE(player->started()) << player->startError();
        return player;
    }

    void Link();

    // The file a player's probe reads its commands from, a line each.
    std::string Commands(const std::string& name) { return folder.path(name + ".commands"); }
    void Command(const std::string& name, const std::string& line)
    {
        std::ofstream out(Commands(name), std::ios::app);
        out << line << "\n";
    }

    testsupport::TempFolder folder{"link-players"};
    std::string hostName;
    std::unique_ptr<testsupport::Process> host, joiner;
};

// One player hosts through the lobby and prints its room code; the other types
// that code and joins; both then start play linked.
void LinkPlayers::Link()
{
    // A port another program takes between the choice and the bind makes the
    // host's code the "reaches no host" 0: then another port.
    std::string code;
    int port = 0;
    for (int attempt = 0; attempt < linktest::kPortAttempts && (code.empty() || code == "0"); ++attempt)
    {
        port = linktest::FreeUdpPort();
        hostName = "host" + std::to_string(attempt);
        host = Start(hostName, 1, port, "");
        ASSERT_FALSE(HasFailure());
        // Polls the output until the whole code line is there; the deadline only guards a hang.
        const auto deadline = linktest::Clock::now() + std::chrono::duration<double>(kStartSeconds);
        while (PrintedCode(host->output()).empty() && host->output().find("LinkProbe opened no lobby") == std::string::npos &&
               host->wait(0) == -1 && linktest::Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        code = PrintedCode(host->output());
        ASSERT_FALSE(code.empty()) << host->output();
    }
    ASSERT_FALSE(code.empty());
    ASSERT_NE(code, "0") << host->output();
    // The code names the loopback host.
    in_addr loopback{};
    ASSERT_EQ(inet_pton(AF_INET, "127.0.0.1", &loopback), 1);
    EXPECT_EQ(Kavrim::DecodeRoomCode(std::u16string(code.begin(), code.end())), uint32_t(loopback.s_addr)) << code;

    joiner = Start("joiner", 2, port, code);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(joiner->waitForText("LinkProbe play starts in mode 2", kPlaySeconds)) << joiner->output() << host->output();
    ASSERT_TRUE(host->waitForText("LinkProbe play starts in mode 2", kPlaySeconds)) << host->output();
}

TEST_F(LinkPlayers, AJoinerTypingTheHostsCodeLinksAndBothPlayLinked)
{
    Link();
}

// Each console hashes its work RAM after every frame it reaches: the two
// agree at every frame of the range.
TEST_F(LinkPlayers, BothConsolesAgreeFrameByFrame)
{
    ASSERT_NO_FATAL_FAILURE(Link());
    ASSERT_TRUE(host->waitForText("LinkProbe done", kPlaySeconds)) << host->output();
    ASSERT_TRUE(joiner->waitForText("LinkProbe done", kPlaySeconds)) << joiner->output();

    const std::map<long, std::string> hosts = Hashes(host->output()), joiners = Hashes(joiner->output());
    for (long frame = kHashFrom; frame <= kHashTo; ++frame)
    {
        const auto a = hosts.find(frame), b = joiners.find(frame);
        ASSERT_TRUE(a != hosts.end() && b != joiners.end()) << "frame " << frame << " not hashed by both\n" << host->output() << joiner->output();
        EXPECT_EQ(a->second, b->second) << "frame " << frame;
    }
}
// One player pauses: the other shows the notice and stays paused; the first
// resumes: the notice closes. The host first, then the joiner.
TEST_F(LinkPlayers, PausingOnePlayerShowsTheNoticeOnTheOtherAndResumingClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(Link());
    struct Case
    {
        const char* pauser;
        testsupport::Process* pausing;
        testsupport::Process* other;
    };
    const std::string joinerName = "joiner";
    const Case cases[] = {{"host", host.get(), joiner.get()}, {"joiner", joiner.get(), host.get()}};
    for (const Case& c : cases)
    {
        // Each probe numbers the status popups it sees: each side's first.
        Command(c.pausing == host.get() ? hostName : joinerName, "pause");
        ASSERT_TRUE(c.pausing->waitForText("LinkProbe paused", kPlaySeconds)) << c.pauser << c.pausing->output();
        ASSERT_TRUE(c.other->waitForText("LinkProbe status 1 open state 3", kPlaySeconds)) << c.pauser << c.other->output();
        Command(c.pausing == host.get() ? hostName : joinerName, "resume");
        ASSERT_TRUE(c.other->waitForText("LinkProbe status 1 closed", kPlaySeconds)) << c.pauser << c.other->output();
        ASSERT_TRUE(c.pausing->waitForText("LinkProbe resumed", kPlaySeconds)) << c.pauser << c.pausing->output();
    }
    // The pausing side itself shows nothing.
    EXPECT_EQ(host->output().find("LinkProbe status 2"), std::string::npos) << host->output();
    EXPECT_EQ(joiner->output().find("LinkProbe status 2"), std::string::npos) << joiner->output();
}

// The host goes away without a word: the joiner loses its server and shows
// the connection-lost popup.
TEST_F(LinkPlayers, KillingTheHostShowsTheJoinerTheLostPopup)
{
    ASSERT_NO_FATAL_FAILURE(Link());
    host->signal(SIGKILL);
    EXPECT_NE(host->wait(kStartSeconds), -1);
    ASSERT_TRUE(joiner->waitForText("LinkProbe status 1 open state 2", kPlaySeconds)) << joiner->output();
}
} // namespace link_player_tests
} // namespace
