#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Networking/PingTime.h"
#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StandInCommand.h"
#include "tests/support/XvfbSession.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tools/mkplayerdata/VideoExtras.h"

namespace
{
using testsupport::Process;
using testsupport::TempFolder;

struct PlayerRun
{
    int status;
    std::string output;
};

// The player itself, or its test build that also opens the test script module;
// relative paths in `args` start in `workingFolder` when one is given.
PlayerRun RunPlayer(const std::vector<std::string>& args, const TempFolder& folder, const char* program = VR_VOROR_PLAYER,
    const std::string& workingFolder = std::string())
{
    Process player(program, args, folder.path("output.txt"), workingFolder);
    EXPECT_TRUE(player.started()) << player.startError();
    int status = player.wait(60);
    return PlayerRun{ status, player.output() };
}

size_t Count(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

const std::string kManagers = "object 1 PlayerSettings\nobject 2 InputManager\nobject 3 TagManager\nobject 7 GraphicsSettings\n"
                              "object 8 TimeManager\nobject 9 DelayedCallManager\nobject 12 QualitySettings\nobject 20 RuntimeInitializeOnLoadManager\n";
const std::string kAssets = "file globalgamemanagers.assets\nobject 1 PreloadData\nfile level0\nfile sharedassets0.assets\n";

std::string Data(const std::string& managers, const std::string& version)
{
    return "file globalgamemanagers\n" + managers + "object 11 BuildSettings\n  scenes Assets/Main.voror\n  m_Version " + version + "\n" +
        kAssets;
}

void WriteData(const TempFolder& folder, const std::string& text)
{
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
}

// The probe data set with another class of the probe module on its scene
// object, carrying `fields` instead of Probe's settings.
std::string ProbeDataWith(const std::string& className, const std::string& fields = "")
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/probedata.txt");
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    text.replace(text.find("m_ClassName Probe"), 17, "m_ClassName " + className);
    text.erase(text.find("  note "), std::string::npos);
    return text + fields + "file sharedassets0.assets\n";
}

// The probe player, for `frames` frames, on data whose scene object carries
// the probe class `className` with these field lines.
PlayerRun RunProbe(const TempFolder& folder, const std::string& className, const std::string& fields, int frames,
    const std::vector<std::string>& more = {})
{
    RegisterProbeScriptModule();
    WriteData(folder, ProbeDataWith(className, fields));
    std::vector<std::string> args = { "--data", folder.root().string(), "--headless", "--frames", std::to_string(frames) };
    args.insert(args.end(), more.begin(), more.end());
    return RunPlayer(args, folder, VR_VOROR_PLAYER_PROBES);
}

// The managers' file of data the probe player runs: no splash, so the scene
// runs from the first frame, and the script modules `assemblies` names.
std::string ProbeManagers(std::initializer_list<const char*> assemblies)
{
    std::string text = "file globalgamemanagers\nobject 1 PlayerSettings\n  m_ShowVororSplashScreen 0\n" +
        kManagers.substr(kManagers.find('\n') + 1) + "object 6 ScriptRuntimeManager\n";
    for (const char* assembly : assemblies)
        text += std::string("  m_AssemblyNames ") + assembly + "\n";
    return text + "object 11 BuildSettings\n  scenes Assets/Main.voror\n  m_Version 5.6.3p4\n";
}

TEST(VororPlayer, BootsTheBuiltDataAndRunsFrames)
{
    TempFolder folder("voror-player");
    // The device's and the engine's start-up are detail lines.
    PlayerRun run = RunPlayer({ "--headless", "--frames", "3", "--verbose" }, folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Initialize engine version: 5.6.3p4 (fbe8bd37d7fa)"), 1u) << run.output;
    // The graphics device comes up once, on the host's context, before the engine's graphics.
    const size_t device = run.output.find("OPENGL LOG: Creating OpenGL ES ");
    EXPECT_EQ(Count(run.output, "OPENGL LOG: Creating OpenGL ES "), 1u) << run.output;
    EXPECT_NE(run.output.find(" graphics device ; Context level  <OpenGL ES ", device), std::string::npos) << run.output;
    EXPECT_LT(device, run.output.find("Initialize engine version: ")) << run.output;
    // OpenGL ES runs direct, on the main thread, and the host says so.
    EXPECT_EQ(Count(run.output, "GfxDevice: the device runs direct on the main thread"), 1u) << run.output;
    // The built-in shaders come from the player's resources file and run on its OpenGL ES 3 device.
    EXPECT_EQ(Count(run.output, "could not be loaded from the resource file!"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "Context level  <OpenGL ES 3."), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Shader "), 0u) << run.output;
    // The script runtime is up before the script manager is read: nothing is missing.
    EXPECT_EQ(Count(run.output, "Unable to find"), 0u) << run.output;
}

// The driver's OpenGL ES version, held down as an older machine's would be:
// the player starts on OpenGL ES 3.0 and up; an ES 2.0 driver gets its
// context and the start-up check says what is missing (also the linear colour
// space a project may ask for); a driver with no context at all is told as
// such. Neither blames the data, and the refusal is the run's one line about
// it (no built-in shader says first that it cannot run).
TEST(VororPlayer, TheStartupCheckRefusesAGraphicsDriverBelowOpenGLES3)
{
    struct Case
    {
        const char* version;
        bool linear;
        int status;
        const char* lastLine; // its start; empty: the run goes on
        const char* reason;
    };
    const Case cases[] = {
        { "3.0", false, 0, "", "" },
        { "3.0", true, 0, "", "" },
        { "2.0", false, 1, "PlayerInitEngineGraphics: GPU not supported; OpenGL ES 3.0 is required. Your GPU (",
            ") or OpenGL ES drivers only supports OpenGL 2.0\n" },
        { "2.0", true, 1, "PlayerInitEngineGraphics: GPU not supported; Your GPU (", ") or driver doesn't support linear rendering\n" },
        { "1.1", false, 1, "voror-player: the player could not start: this machine's graphics driver gives no OpenGL ES context", "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("OpenGL ES ") + c.version + (c.linear ? ", linear colour space" : ""));
        TempFolder folder("voror-player-gles-version");
        testsupport::ScopedEnvironment driver("MESA_GLES_VERSION_OVERRIDE", c.version);
        std::vector<std::string> args = { "--headless", "--frames", "2" };
        if (c.linear)
        {
            std::string managers = kManagers;
            managers.replace(0, managers.find('\n') + 1, "object 1 PlayerSettings\n  m_ActiveColorSpace 1\n");
            WriteData(folder, Data(managers, "5.6.3p4"));
            args.insert(args.begin(), { "--data", folder.root().string() });
        }
        PlayerRun run = RunPlayer(args, folder);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(Count(run.output, "on the data in"), 0u) << run.output;
        if (c.lastLine[0] == '\0')
        {
            EXPECT_EQ(Count(run.output, "GPU not supported"), 0u) << run.output;
            continue;
        }
        // The refusal comes before any built-in shader is read: it is the one line, no shader tells it first.
        EXPECT_EQ(Count(run.output, "not supported on this GPU"), 0u) << run.output;
        EXPECT_EQ(Count(run.output, "ERROR"), 0u) << run.output;
        EXPECT_LE(Count(run.output, "GPU not supported"), 1u) << run.output;
        const size_t last = run.output.rfind('\n', run.output.size() - 2) + 1;
        const std::string line = run.output.substr(last);
        EXPECT_EQ(line.rfind(c.lastLine, 0), 0u) << run.output;
        EXPECT_GE(line.size(), std::strlen(c.reason)) << run.output;
        EXPECT_EQ(line.substr(line.size() - std::strlen(c.reason)), c.reason) << run.output;
    }
}

// A scriptable object stored with the data, which a scene object names, is
// enabled as it loads and hears that it goes when the player quits (its
// OnDisable), once, while the scripts still run.
TEST(VororPlayer, AStoredScriptableObjectIsDisabledOnceWhenThePlayerQuits)
{
    TempFolder folder("voror-player-keeper");
    RegisterProbeScriptModule();
    std::string text = ProbeDataWith("Probe", "  partner @sharedassets0.assets:1\n");
    text.insert(text.find("  m_Scripts @globalgamemanagers.assets:2\n"), "  m_Scripts @globalgamemanagers.assets:3\n");
    text.insert(text.find("\nfile level0"), "object 3 ScriptAsset\n  m_Name KeeperProbe\n  m_ClassName KeeperProbe\n  m_AssemblyName ProbeScripts.dll\n");
    text += "object 1 ScriptBehaviour\n  m_Name Keeper\n  m_Script @globalgamemanagers.assets:3\n  note kept\n";
    WriteData(folder, text);
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "3" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "KeeperProbe OnEnable kept"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "KeeperProbe OnDisable kept"), 1u) << run.output;
    EXPECT_LT(run.output.find("KeeperProbe OnEnable kept"), run.output.find("KeeperProbe OnDisable kept")) << run.output;
}

// A game's frames hear of the host through the player loop: the displays'
// updated event once, for the window the player opened; whether the mouse
// lies on the screen as a person moves it over the window (the frame after
// the move's) and off it, and on none before any move; and the
// frame rate the game asks for, as the display link's interval (60 / rate).
TEST(VororPlayer, TheLoopTellsAGameOfTheDisplaysTheMouseAndItsFrameRate)
{
    TempFolder folder("voror-player-loop");
    const std::string input = folder.path("mouse.input");
    std::ofstream(input) << "3 move 20 30\n6 move 700 30\n";
    PlayerRun run = RunProbe(folder, "LoopProbe", "  frameRate 20\n", 8, { "--input", input });
    EXPECT_EQ(run.status, 0) << run.output;
    // The host's own first frames come before its display link; before any
    // mouse input the pointer is nowhere on the screen.
    const char* const expected[] = {
        "LoopProbe frame=1 displays-updated=1 ",
        "LoopProbe frame=2 displays-updated=1 mouse-on-screen=0 ",
        "LoopProbe frame=4 displays-updated=1 mouse-on-screen=0 interval=3",
        "LoopProbe frame=5 displays-updated=1 mouse-on-screen=1 interval=3",
        "LoopProbe frame=8 displays-updated=1 mouse-on-screen=0 interval=3",
    };
    for (const char* line : expected)
        EXPECT_EQ(Count(run.output, line), 1u) << line << "\n" << run.output;
}

// In a real window the pointer leaves the screen as a person moves it off
// the window, where no motion of it comes (the desktop's pointer starts in
// the screen's middle, over the window).
TEST(VororPlayer, AWindowsMouseLeavesTheScreenWithThePointer)
{
    TempFolder folder("voror-player-window-mouse");
    testsupport::XvfbSession session{"1024x768x24", folder.path("xvfb.txt")};
    VR_REQUIRE_XVFB_SESSION(session);
    RegisterProbeScriptModule();
    WriteData(folder, ProbeDataWith("LoopProbe"));
    Process player(VR_VOROR_PLAYER_PROBES, { "--data", folder.root().string(), "--size", "320x240", "--frames", "100000" }, folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    std::string error;
    ASSERT_TRUE(session.focusWindowOf(player, error)) << error;
    // The flag of the last frame printed once `from` lines of output had passed.
    auto flagAfter = [&](size_t from, const char* want) {
        return player.waitForOutput(
            [&](const std::string& output) {
                const size_t at = output.rfind("mouse-on-screen=");
                return at != std::string::npos && at >= from && output.compare(at + 16, 1, want) == 0;
            },
            60);
    };
    const struct
    {
        const char* what;
        int x, y; // on the window; the screen's where `screen`
        bool screen;
        const char* flag;
    } moves[] = {
        { "far off the window", 900, 700, false, "0" },
        { "into the window", 100, 100, false, "1" },
        { "off above and left (the window lies in the screen's middle)", 20, 20, true, "0" },
        { "back in", 20, 30, false, "1" },
    };
    for (const auto& m : moves)
    {
        const size_t from = player.output().size();
        if (m.screen)
            ASSERT_EQ(session.xdotool({ "mousemove", "--sync", std::to_string(m.x), std::to_string(m.y) }).exitCode, 0) << m.what;
        else
            ASSERT_TRUE(session.move(m.x, m.y)) << m.what;
        EXPECT_TRUE(flagAfter(from, m.flag)) << m.what << "\n" << player.output().substr(from);
    }
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(60), 0) << player.output();
}

// A scene object with a particle system: the particle module's update and
// finish hooks run its jobs on the player loop from the first frame.
TEST(VororPlayer, AParticleSystemRunsOnThePlayerLoop)
{
    TempFolder folder("voror-player-particles");
    WriteData(folder,
        "file globalgamemanagers\n" + kManagers + "object 11 BuildSettings\n  scenes Assets/Main.voror\n  m_Version 5.6.3p4\n"
        "file globalgamemanagers.assets\nobject 1 PreloadData\n"
        "file level0\nobject 1 GameObject\n  m_Name Sparks\n  m_IsActive true\n  m_Component @2\n  m_Component @3\n"
        "object 2 Transform\nobject 3 ParticleSystem\n  lengthInSec 2\n  randomSeed 7\n  autoRandomSeed false\n"
        "file sharedassets0.assets\n");
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--no-pace", "--frame-time", "0.1", "--frames", "3" }, folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "rror"), 0u) << run.output;
}

// The test data's scene object runs Probe's life cycle on the player's own
// loop: its stored settings read back, one Update per frame, an engine
// message, the clean-up's disable and destroy at the end.
TEST(VororPlayer, ProbeRunsItsLifeCycleOnThePlayerLoop)
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/probedata.txt");
    std::stringstream text;
    text << in.rdbuf();
    TempFolder folder("voror-player-probe");
    RegisterProbeScriptModule();
    WriteData(folder, text.str());
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "5" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line, probe;
    while (std::getline(lines, line))
        if (line.rfind("Probe ", 0) == 0 && line.rfind("Probe OnApplicationFocus", 0) != 0)
            probe += line + "\n";
    // The settings are the field values the test data stores with the component.
    EXPECT_EQ(probe, "Probe Awake\nProbe OnEnable\nProbe Start\nProbe settings note=hello from the data count=42 partner=yes\nProbe Update 1\nProbe Update 2\nProbe Update 3\nProbe Update 4\n"
                     "Probe Update 5\nProbe OnDisable\nProbe OnDestroy\n")
        << run.output;
    // The start-up's focus reaches the script as an engine message with its bool.
    EXPECT_EQ(Count(run.output, "Probe OnApplicationFocus true\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Script error"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "Unable to find"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "broken GameObject reference"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "is missing"), 0u) << run.output;
}

// A scene's objects reference each other in any order of their numbers: the
// probe's partner is a script component numbered after it, and the script
// asset may sit in the scene's own file, after the components that use it.
TEST(VororPlayer, SceneReferencesReachObjectsNumberedAfterThem)
{
    struct Case
    {
        const char* what;
        const char* scriptFile; // where the Probe script asset is stored
        const char* scriptLocal;
    };
    for (const Case& c : { Case{ "asset in the managers' assets", "globalgamemanagers.assets", "2" }, Case{ "asset in the scene's file", "level0", "9" } })
    {
        SCOPED_TRACE(c.what);
        const std::string script = std::string("@") + c.scriptFile + ":" + c.scriptLocal;
        const std::string text = ProbeManagers({ "VororEngine.dll", "ProbeScripts.dll" }) +
            "file globalgamemanagers.assets\nobject 1 PreloadData\n"
            "object 2 ScriptAsset\n  m_Name Probe\n  m_ClassName Probe\n  m_AssemblyName ProbeScripts.dll\n"
            "file level0\n"
            "object 1 GameObject\n  m_Name First\n  m_IsActive true\n  m_Component @2\n  m_Component @3\nobject 2 Transform\n"
            "object 3 ScriptBehaviour\n  m_Enabled true\n  m_Script " + script + "\n  count 1\n  partner @7\n"
            "object 5 GameObject\n  m_Name Second\n  m_IsActive true\n  m_Component @6\n  m_Component @7\nobject 6 Transform\n"
            "object 7 ScriptBehaviour\n  m_Enabled true\n  m_Script " + script + "\n  count 2\n  partner @3\n"
            "object 9 ScriptAsset\n  m_Name Probe\n  m_ClassName Probe\n  m_AssemblyName ProbeScripts.dll\n"
            "file sharedassets0.assets\n";
        TempFolder folder("voror-player-order");
        RegisterProbeScriptModule();
        WriteData(folder, text);
        PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "2" }, folder, VR_VOROR_PLAYER_PROBES);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Count(run.output, "Probe settings note= count=1 partner=yes\n"), 1u) << run.output;
        EXPECT_EQ(Count(run.output, "Probe settings note= count=2 partner=yes\n"), 1u) << run.output;
        EXPECT_EQ(Count(run.output, "Recursive Serialization"), 0u) << run.output;
        EXPECT_EQ(Count(run.output, "is missing"), 0u) << run.output;
    }
}

// A button as the data describes it: its colours, navigation and trigger
// names (records of serializable script classes) reach the player's button,
// and its stored persistent call (target, method, mode, string argument) runs
// when the probe clicks it.
TEST(VororPlayer, AStoredButtonKeepsItsColoursNavigationAndClick)
{
    const std::string text = ProbeManagers({ "VororEngine.dll", "VororEngine.UI.dll", "ProbeScripts.dll" }) +
        "file globalgamemanagers.assets\nobject 1 PreloadData\n"
        "object 2 ScriptAsset\n  m_Name ClickProbe\n  m_ClassName ClickProbe\n  m_AssemblyName ProbeScripts.dll\n"
        "object 3 ScriptAsset\n  m_Name Button\n  m_ClassName Button\n  m_Namespace VororEngine.UI\n  m_AssemblyName VororEngine.UI.dll\n"
        "file level0\n"
        "object 1 GameObject\n  m_Name Button\n  m_IsActive true\n  m_Component @2\n  m_Component @3\nobject 2 RectTransform\n"
        "object 3 ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:3\n"
        "  m_Colors.m_NormalColor 1 0 0 1\n  m_Colors.m_FadeDuration 0.5\n  m_Navigation.m_Mode 0\n"
        "  m_AnimationTriggers.m_PressedTrigger Push\n"
        "  m_OnClick.m_PersistentCalls.m_Calls.size 1\n"
        "  m_OnClick.m_PersistentCalls.m_Calls[0].m_Target @6\n"
        "  m_OnClick.m_PersistentCalls.m_Calls[0].m_MethodName Clicked\n"
        "  m_OnClick.m_PersistentCalls.m_Calls[0].m_Mode 5\n"
        "  m_OnClick.m_PersistentCalls.m_Calls[0].m_Arguments.m_StringArgument from the data\n"
        "  m_OnClick.m_PersistentCalls.m_Calls[0].m_CallState 2\n"
        "object 4 GameObject\n  m_Name Clicker\n  m_IsActive true\n  m_Component @5\n  m_Component @6\nobject 5 Transform\n"
        "object 6 ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:2\n  button @1\n  selectable @3\n"
        "file sharedassets0.assets\n";
    TempFolder folder("voror-player-click");
    RegisterProbeScriptModule();
    WriteData(folder, text);
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "4" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "ClickProbe button normal=1 0 0 1 fade=0.5 navigation=0 pressed=Push\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "ClickProbe clicked from the data\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "rror"), 0u) << run.output;
}

// Forty images on a canvas, each inside the last, each stretching its anchors
// a thousand times its parent's size: every value is one a layout holds, but
// their product down the chain is not. The layout holds what it computes at
// its bound, says so once, and the canvas draws its frames.
TEST(VororPlayer, AChainOfStretchingAnchorsIsHeldAtTheLayoutsBound)
{
    std::string text = ProbeManagers({ "VororEngine.dll", "VororEngine.UI.dll" }) +
        "file globalgamemanagers.assets\nobject 1 PreloadData\n"
        "object 2 ScriptAsset\n  m_Name Image\n  m_ClassName Image\n  m_Namespace VororEngine.UI\n  m_AssemblyName VororEngine.UI.dll\n"
        "file level0\n"
        "object 1 GameObject\n  m_Name Canvas\n  m_IsActive true\n  m_Component @2\n  m_Component @3\n"
        "object 2 RectTransform\nobject 3 Canvas\n  m_Enabled true\n  m_RenderMode 0\n";
    int parent = 2;
    for (int i = 0; i < 40; ++i)
    {
        const int id = 10 + 4 * i;
        const auto at = [id](int k) { return std::to_string(id + k); };
        text += "object " + at(0) + " GameObject\n  m_Name Link" + std::to_string(i) + "\n  m_IsActive true\n  m_Component @" + at(1) +
            "\n  m_Component @" + at(2) + "\n  m_Component @" + at(3) + "\n";
        text += "object " + at(1) + " RectTransform\n  m_Father @" + std::to_string(parent) +
            "\n  m_AnchorMin 0 0\n  m_AnchorMax 1000 1000\n  m_SizeDelta 0 0\n";
        text += "object " + at(2) + " CanvasRenderer\nobject " + at(3) +
            " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:2\n  m_Tint 1 1 1 1\n";
        parent = id + 1;
    }
    text += "file sharedassets0.assets\n";
    TempFolder folder("voror-player-anchor-chain");
    RegisterProbeScriptModule();
    WriteData(folder, text);
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--no-pace", "--frames", "30" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "RectTransform: a layout beyond what a canvas holds (anchors stretching down a chain) was held at its bound"), 1u)
        << run.output;
}

// Script fields whose values are engine records (a curve, a gradient, a
// rectangle offset) and a property name: set in the data, stored by the
// writer, read by the player into the script's objects; and the same fields
// of a plain class read from JSON by the script.
TEST(VororPlayer, ScriptFieldsOfEngineRecordsAreStoredAndReadBack)
{
    const struct
    {
        const char* lines;
        const char* json;
        const char* printed;
    } rows[] = {
        { "  curve.m_Curve[0] 0 1 0 0\n  curve.m_Curve[1] 2 5 0 0\n  curve.m_PostInfinity 1\n",
            R"("curve":{"m_Curve":[{"time":0,"value":1},{"time":2,"value":5}],"m_PostInfinity":1})", "curve keys=2 last=2:5 post=1\n" },
        { "  gradient.key1 1 0.5 0 1\n  gradient.m_Mode 1\n  gradient.m_NumColorKeys 3\n",
            R"("gradient":{"serializedVersion":"2","key1":{"r":1,"g":0.5,"b":0,"a":1},"m_Mode":1,"m_NumColorKeys":3})",
            "gradient mode=1 colours=3 key1=1 0.5 0 1\n" },
        { "  offset.m_Left 1\n  offset.m_Right 2\n  offset.m_Top 3\n  offset.m_Bottom -4\n",
            R"("offset":{"m_Left":1,"m_Right":2,"m_Top":3,"m_Bottom":-4})", "offset 1 2 3 -4\n" },
        { "  name.id 77\n", R"("name":{"id":77})", "name 77\n" },
    };
    std::string fields;
    std::string json;
    for (const auto& row : rows)
    {
        fields += row.lines;
        json += (json.empty() ? "{" : ",") + std::string(row.json);
    }
    TempFolder folder("voror-player-records");
    PlayerRun run = RunProbe(folder, "RecordProbe", fields + "  json " + json + "}\n", 2);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const auto& row : rows)
    {
        EXPECT_EQ(Count(run.output, std::string("RecordProbe ") + row.printed), 1u) << row.lines << run.output;
        EXPECT_EQ(Count(run.output, std::string("RecordProbe json ") + row.printed), 1u) << row.json << "\n" << run.output;
    }
}

// With no skin of its own the script GUI falls back to the built-in resources'
// skin, found by name, its styles as the checked-in description gives them
// (twenty slots and the skin's one unnamed custom style).
TEST(VororPlayer, TheDefaultGUISkinComesFromTheBuiltinResources)
{
    TempFolder folder("voror-player-skin");
    PlayerRun run = RunProbe(folder, "SkinProbe", "", 2);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "SkinProbe skin=GameSkin styles=21 button=6 0 GameSkin/button.png hslider=8 textfield=found\n"), 1u)
        << run.output;
    EXPECT_EQ(Count(run.output, "could not be loaded from the resource file!"), 0u) << run.output;
    // The skin's script is in before the skin is read, also when the player shuts down.
    EXPECT_EQ(Count(run.output, "Recursive Serialization"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "is missing"), 0u) << run.output;
}

// A script component the scene file brought in is found by its own class.
TEST(VororPlayer, SceneScriptComponentsAreFoundByType)
{
    TempFolder folder("voror-player-find");
    PlayerRun run = RunProbe(folder, "FindProbe", "", 2);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "FindProbe finds 1 itself first\n"), 1u) << run.output;
}

// Shader.Find looks through the data's stored shader map (a name there need
// not be the shader's own), then through an old name's alias, then among the
// shaders loaded; the alias is exact, and a shader stored twice keeps its first name.
TEST(VororPlayer, ShaderFindLooksThroughTheStoredShaderMap)
{
    const struct
    {
        const char* name;
        const char* found;
    } cases[] = {
        {"Custom/Flat", "Unlit/Texture"},         // stored under another name than its own
        {"Legacy Shaders/Diffuse", "UI/Default"}, // stored
        {"Diffuse", "UI/Default"},                // the alias of a stored name
        {"diffuse", "none"},                      // no alias: the table is exact
        {"Unlit/Texture", "Unlit/Texture"},       // its own name: loaded, not stored under it
        {"Custom/Again", "none"},                 // a second name for a stored shader is dropped
        {"No/Such", "none"},
    };
    std::string fields;
    for (const auto& c : cases)
        fields += std::string("  names ") + c.name + "\n";
    const std::string mapper = "file globalgamemanagers\nobject 5 ScriptMapper\n"
                               "  m_Shaders.m_ObjectToName[0].first builtin:Unlit/Texture\n"
                               "  m_Shaders.m_ObjectToName[0].second Custom/Flat\n"
                               "  m_Shaders.m_ObjectToName[1].first builtin:UI/Default\n"
                               "  m_Shaders.m_ObjectToName[1].second Legacy Shaders/Diffuse\n"
                               "  m_Shaders.m_ObjectToName[2].first builtin:Unlit/Texture\n"
                               "  m_Shaders.m_ObjectToName[2].second Custom/Again\n";
    TempFolder folder("voror-player-shader-find");
    RegisterProbeScriptModule();
    WriteData(folder, ProbeDataWith("ShaderFindProbe", fields) + mapper);
    PlayerRun run = RunPlayer({"--data", folder.root().string(), "--headless", "--frames", "2"}, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const auto& c : cases)
        EXPECT_EQ(Count(run.output, std::string("ShaderFindProbe ") + c.name + " -> " + c.found + "\n"), 1u) << c.name << "\n" << run.output;
}

// A script's Application.OpenURL reaches the desktop's opener once, with the
// address as its one argument.
TEST(VororPlayer, ScriptsOpenURLsThroughTheDesktop)
{
    TempFolder folder("voror-player-openurl");
    RegisterProbeScriptModule();
    WriteData(folder, ProbeDataWith("OpenURLProbe", "  url https://example.org/\n"));
    testsupport::StandInCommand opener("xdg-open");
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "2" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "OpenURLProbe opened https://example.org/\n"), 1u) << run.output;
    ASSERT_TRUE(opener.waitForCalls(1, 60)) << run.output;
    EXPECT_EQ(opener.calls(), std::vector<std::string>{ "1 [https://example.org/]" });
}

// The colour the engine's conversion makes of a flat picture of these planes.
std::array<int, 3> FlatPictureColour(uint8_t luma, uint8_t u, uint8_t v)
{
    const uint8_t y[4] = { luma, luma, luma, luma };
    YUV420Planes planes;
    planes.y = y;
    planes.u = &u;
    planes.v = &v;
    planes.yStride = 2;
    planes.uStride = planes.vStride = 1;
    uint8_t rgba[16] = {};
    ConvertYUV420ToRGBA(planes, 2, 2, 8, rgba);
    return { rgba[0], rgba[1], rgba[2] };
}

// The probe data with a looping video player that plays the movie fixture
// `movie` into a 64 x 48 render texture, the target of the VideoProbe whose
// other fields are `probeFields`.
std::string VideoProbeData(const std::string& probeFields, const std::string& movie)
{
    const std::string fields = "  target @sharedassets0.assets:2\n" + probeFields +
                               "object 4 GameObject\n  m_Name Screen\n  m_IsActive true\n  m_Component @5\n  m_Component @6\n"
                               "object 5 Transform\n"
                               "object 6 VideoPlayer\n  m_Enabled true\n  m_VideoClip @sharedassets0.assets:1\n"
                               "  m_TargetTexture @sharedassets0.assets:2\n  m_RenderMode 2\n  m_Looping true\n";
    const std::string assets = "object 1 VideoClip\n  m_Name " + movie + "\n  webm " + std::string(VR_WEBM_FIXTURES) + "/" + movie + ".webm\n"
                               "object 2 RenderTexture\n  m_Name target\n  m_Width 64\n  m_Height 48\n  m_SRGB false\n";
    return ProbeDataWith("VideoProbe", fields) + assets;
}

// A video clip in the scene's resource file plays on awake into a render
// texture of its own size; from frame 60 on, once a picture is there, the
// texture's centre is the movie's flat colour (the fixture's plane values
// 120, 90, 180).
TEST(VororPlayer, AVideoPlayerPlaysItsClipIntoARenderTexture)
{
    [[gnu::used]] static ModuleClassRegistrar* const videoExtras = &gPlayerDataVideoExtras;
    TempFolder folder("voror-player-video");
    RegisterProbeScriptModule();
    WriteData(folder, VideoProbeData("  frames 60\n  budget 1500\n", "flat"));
    ASSERT_TRUE(std::filesystem::exists(folder.path("sharedassets0.assets.resource")));
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "1501" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t at = run.output.find("VideoProbe centre ");
    ASSERT_NE(at, std::string::npos) << run.output;
    int r = -1, g = -1, b = -1, frame = -1;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "VideoProbe centre %d %d %d at frame %d", &r, &g, &b, &frame), 4) << run.output;
    EXPECT_GE(frame, 60);
    const std::array<int, 3> expected = FlatPictureColour(120, 90, 180);
    EXPECT_NEAR(r, expected[0], 3) << run.output;
    EXPECT_NEAR(g, expected[1], 3) << run.output;
    EXPECT_NEAR(b, expected[2], 3) << run.output;
    EXPECT_EQ(Count(run.output, "Can't play movie"), 0u) << run.output;
}

// A looping movie of ten numbered pictures a second (picture n a flat grey
// of luma 16 + 16 n) under a fixed frame time, run back to back: it shows the
// pictures the engine's clock reaches, as a paced run does, round and round:
// each round climbs without stepping back to its last pictures and lasts the
// movie's second, and the next starts again from the first picture, never
// resting on the last one.
struct LoopCase
{
    const char* name;
    const char* frameTime;
    int frames;
};

class VororPlayerLoop : public ::testing::TestWithParam<LoopCase>
{
};

// The picture a centre pixel shows: the nearest of the ten greys, -1 for none.
int TenthShown(int r, int g, int b)
{
    int best = -1, bestGap = 12;
    for (int n = 0; n < 10; ++n)
    {
        const std::array<int, 3> rgba = FlatPictureColour(uint8_t(16 + 16 * n), 128, 128);
        const int gap = std::abs(rgba[0] - r) + std::abs(rgba[1] - g) + std::abs(rgba[2] - b);
        if (gap < bestGap)
        {
            bestGap = gap;
            best = n;
        }
    }
    return best;
}

TEST_P(VororPlayerLoop, ALoopingMovieWrapsUnderAFixedFrameTime)
{
    const LoopCase& c = GetParam();
    [[gnu::used]] static ModuleClassRegistrar* const videoExtras = &gPlayerDataVideoExtras;
    TempFolder folder(std::string("voror-player-loop-") + c.name);
    RegisterProbeScriptModule();
    WriteData(folder, VideoProbeData("  frames 2\n  budget " + std::to_string(c.frames) + "\n  trace true\n", "tenths"));
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--no-pace", "--frame-time", c.frameTime, "--frames",
                                std::to_string(c.frames + 10) }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::pair<int, int>> shown; // (frame, picture), from the first picture on
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
    {
        int r, g, b, frame;
        if (std::sscanf(line.c_str(), "VideoProbe centre %d %d %d at frame %d", &r, &g, &b, &frame) == 4 && (!shown.empty() || (r | g | b) != 0))
            shown.emplace_back(frame, TenthShown(r, g, b));
    }
    ASSERT_FALSE(shown.empty()) << run.output;
    std::string seen;
    for (const auto& [frame, picture] : shown)
        seen += " " + std::to_string(picture);
    SCOPED_TRACE("pictures from frame " + std::to_string(shown.front().first) + ":" + seen);
    const double roundFrames = 1.0 / std::stod(c.frameTime);
    std::vector<size_t> starts; // where each round after the first begins
    for (size_t i = 1; i < shown.size(); ++i)
    {
        ASSERT_GE(shown[i].second, 0) << "frame " << shown[i].first << " shows none of the movie's pictures";
        if (shown[i].second < shown[i - 1].second)
        {
            EXPECT_GE(shown[i - 1].second, 8) << "a round ended at frame " << shown[i].first << " before its last pictures";
            EXPECT_LE(shown[i].second, 2) << "a round began at frame " << shown[i].first << " past its first pictures";
            starts.push_back(i);
        }
    }
    const int rounds = int((shown.back().first - shown.front().first) / roundFrames);
    ASSERT_GE(int(starts.size()), rounds - 1) << "the movie does not go round";
    for (size_t k = 1; k < starts.size(); ++k)
        EXPECT_NEAR(double(shown[starts[k]].first - shown[starts[k - 1]].first), roundFrames, 2.0) << "the round from frame " << shown[starts[k - 1]].first;
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, VororPlayerLoop,
    ::testing::Values(LoopCase{ "Sixtieth", "0.0166667", 240 }, LoopCase{ "Twentieth", "0.05", 120 }, LoopCase{ "Seventh", "0.1428571", 60 }),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// A probe plays a bare movie name full screen: the file from the data's Raw
// folder shows while the engine is paused, so the probe's next Update comes
// only after the movie's second; then it runs again and quits.
TEST(VororPlayer, AFullScreenMovieStopsTheScriptsForItsLength)
{
    TempFolder folder("voror-player-movie");
    std::filesystem::create_directories(folder.path("Raw"));
    std::filesystem::copy_file(std::string(VR_HOST_VIDEO_FIXTURES) + "/solid1s.webm", folder.path("Raw/movie.webm"));
    // The frame budget only bounds a broken run: the probe quits itself.
    PlayerRun run = RunProbe(folder, "MovieProbe", "  movie movie.webm\n  controlMode 3\n", 3000);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "MovieProbe played at frame 1"), 1u) << run.output;
    const size_t at = run.output.find("MovieProbe resumed after ");
    ASSERT_NE(at, std::string::npos) << run.output;
    double seconds = 0;
    int frame = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "MovieProbe resumed after %lf s at frame %d", &seconds, &frame), 2) << run.output;
    EXPECT_EQ(frame, 2) << "an Update ran while the movie showed";
    EXPECT_GE(seconds, 0.95) << run.output;
    EXPECT_EQ(Count(run.output, "]Error: "), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "Error at CVOpenGLES"), 0u) << run.output;
}

// A VideoPlayer whose URL names a ".mp4" file plays it through the native back
// end when the file holds WebM: the render texture's centre is the movie's
// flat colour. Other bytes reach the player's error event.
TEST(VororPlayer, AVideoPlayerURLOfAnMp4HoldingWebMPlaysNatively)
{
    TempFolder folder("voror-player-native-video");
    RegisterProbeScriptModule();
    const std::filesystem::path movie = folder.path("movie.mp4");
    std::filesystem::copy_file(std::string(VR_WEBM_FIXTURES) + "/flat.webm", movie);
    const std::filesystem::path broken = folder.path("broken.mp4");
    {
        std::ofstream out(broken, std::ios::binary);
        out << "not a movie of any kind";
    }
    const struct
    {
        std::filesystem::path file;
        bool plays;
    } cases[] = { { movie, true }, { broken, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.string());
        const std::string fields = "  target @sharedassets0.assets:2\n  player @6\n  frames 60\n  budget 1500\n"
                                   "object 4 GameObject\n  m_Name Screen\n  m_IsActive true\n  m_Component @5\n  m_Component @6\n"
                                   "object 5 Transform\n"
                                   "object 6 VideoPlayer\n  m_Enabled true\n  m_DataSource 1\n  m_Url " + c.file.string() + "\n"
                                   "  m_TargetTexture @sharedassets0.assets:2\n  m_RenderMode 2\n  m_Looping true\n";
        const std::string assets = "object 2 RenderTexture\n  m_Name target\n  m_Width 64\n  m_Height 48\n  m_SRGB false\n";
        WriteData(folder, ProbeDataWith("VideoProbe", fields) + assets);
        PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "1501" }, folder, VR_VOROR_PLAYER_PROBES);
        EXPECT_EQ(run.status, 0) << run.output;
        if (!c.plays)
        {
            EXPECT_EQ(Count(run.output, "VideoProbe error Error decoding file://" + c.file.string() + "\nCannot Decode"), 1u) << run.output;
            continue;
        }
        EXPECT_EQ(Count(run.output, "VideoProbe error"), 0u) << run.output;
        const size_t at = run.output.find("VideoProbe centre ");
        ASSERT_NE(at, std::string::npos) << run.output;
        int r = -1, g = -1, b = -1, frame = -1;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, "VideoProbe centre %d %d %d at frame %d", &r, &g, &b, &frame), 4) << run.output;
        const std::array<int, 3> expected = FlatPictureColour(120, 90, 180);
        EXPECT_NEAR(r, expected[0], 3) << run.output;
        EXPECT_NEAR(g, expected[1], 3) << run.output;
        EXPECT_NEAR(b, expected[2], 3) << run.output;
    }
}

// A script's Ping of the loopback ends done with a time on the player's own
// network manager (the test data holds none: the player makes one).
TEST(VororPlayer, AScriptPingOfTheLoopbackEndsDoneWithATime)
{
    if (!CanSendIcmpEcho())
        GTEST_SKIP() << "this process may open no ICMP socket (datagram or raw)";
    TempFolder folder("voror-player-ping");
    PlayerRun run = RunProbe(folder, "PingProbe", "  address 127.0.0.1\n", 2);
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t at = run.output.find("PingProbe done true time ");
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_GE(std::stoi(run.output.substr(at + 25)), 0) << run.output;
}

// A script's default playable handle asks the director through the engine
// call and is not valid.
TEST(VororPlayer, AScriptsDefaultPlayableHandleIsNotValid)
{
    TempFolder folder("voror-player-playable");
    PlayerRun run = RunProbe(folder, "PlayableProbe", "", 3);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "PlayableProbe default handle valid false\n"), 1u) << run.output;
}

// A script schedules a notification a second ahead; while the player runs it
// reaches the engine's received list, from which the script prints it. The
// scheduled list goes to a data folder of the test's own.
TEST(VororPlayer, ALocalNotificationFallsDueWhileThePlayerRuns)
{
    TempFolder folder("voror-player-notification");
    RegisterProbeScriptModule();
    WriteData(folder, ProbeDataWith("NotificationProbe"));
    PlayerRun run;
    {
        testsupport::ScopedEnvironment home("XDG_DATA_HOME", folder.path("data"));
        run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "200" }, folder, VR_VOROR_PLAYER_PROBES);
    }
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "NotificationProbe scheduled\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "NotificationProbe received Probe alarm\n"), 1u) << run.output;
    // Delivered, it left the scheduled list, which stays in the test's folder.
    EXPECT_TRUE(std::filesystem::exists(folder.path("data/voror3d/local-notifications"))) << run.output;
}

// The first run signs in, reports a score and an achievement to the game
// services; the second finds them in the stored state and loads the board.
TEST(VororPlayer, GameServicesKeepAScoreAndAnAchievementFromOneRunToTheNext)
{
    TempFolder folder("voror-player-game-center");
    RegisterProbeScriptModule();
    WriteData(folder, ProbeDataWith("GameCenterProbe") + "game-services " + VR_SOURCE_DIR + "/tests/tools/voror-player/gameservices.txt\n");
    ASSERT_TRUE(std::filesystem::exists(folder.path("game-services.txt")));
    const std::vector<std::string> args = { "--data", folder.root().string(), "--headless", "--frames", "60", "--no-pace" };
    PlayerRun first, second;
    {
        testsupport::ScopedEnvironment home("XDG_DATA_HOME", folder.path("data"));
        first = RunPlayer(args, folder, VR_VOROR_PLAYER_PROBES);
        second = RunPlayer(args, folder, VR_VOROR_PLAYER_PROBES);
    }
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(Count(first.output, "GameCenterProbe signed in true\n"), 1u) << first.output;
    EXPECT_EQ(Count(first.output, "GameCenterProbe reported true\n"), 2u) << first.output;
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(Count(second.output, "GameCenterProbe achievement probe.first completed true\n"), 1u) << second.output;
    EXPECT_EQ(Count(second.output, "GameCenterProbe scores loaded true title Probe board\n"), 1u) << second.output;
    EXPECT_EQ(Count(second.output, "GameCenterProbe score 4294967301 position 1\n"), 1u) << second.output;
    EXPECT_EQ(Count(second.output, "GameCenterProbe reported"), 0u) << second.output;
}

// A script's picture, encoded to PNG and loaded into a second texture, has
// the same pixels; a material of the built-in unlit shader sets its pass.
TEST(VororPlayer, ScriptTexturesEncodeAndLoadPicturesAndMaterialsSetTheirPass)
{
    TempFolder folder("voror-player-textures");
    PlayerRun run = RunProbe(folder, "TextureProbe", "", 3);
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t line = run.output.find("TextureProbe pixels ");
    ASSERT_NE(line, std::string::npos) << run.output;
    const std::string pixels = run.output.substr(line, run.output.find('\n', line) - line);
    const size_t bar = pixels.find(" | ");
    ASSERT_NE(bar, std::string::npos) << pixels;
    EXPECT_EQ(pixels.substr(20, bar - 20), pixels.substr(bar + 3, pixels.rfind(" equal ") - bar - 3)) << pixels;
    EXPECT_EQ(pixels.substr(pixels.rfind(" equal ")), " equal yes") << pixels;
    EXPECT_EQ(Count(run.output, "TextureProbe SetPass true\n"), 1u) << run.output;
}

// A script measures a text twice (one layout: the cached result list
// survives the second query) and edits a text with parsed key events.
TEST(VororPlayer, ScriptsMeasureTextOnceAndEditItWithKeys)
{
    TempFolder folder("voror-player-text-edit");
    PlayerRun run = RunProbe(folder, "TextEditProbe", "  font builtin:Arial.ttf\n", 3);
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t line = run.output.find("TextEditProbe width ");
    ASSERT_NE(line, std::string::npos) << run.output;
    const std::string widths = run.output.substr(line, run.output.find('\n', line) - line);
    EXPECT_EQ(widths.substr(widths.rfind(" layouts ")), " layouts 1") << widths;
    std::istringstream numbers(widths.substr(20));
    int first = 0, second = 0;
    numbers >> first >> second;
    EXPECT_GT(first, 0) << widths;
    EXPECT_EQ(first, second) << widths;
    for (const char* expected : { "TextEditProbe ^right 'hello world' 5 5\n", "TextEditProbe %right 'hello world' 6 6\n",
             "TextEditProbe ^backspace 'world' 0 0\n", "TextEditProbe delete 'orld' 0 0\n", "TextEditProbe ^a 'orld' 0 4\n",
             "TextEditProbe right 'orld' 4 4\n", "TextEditProbe backspace 'orl' 3 3\n" })
        EXPECT_EQ(Count(run.output, expected), 1u) << expected << run.output;
}

// A script sets a light's shadow strength past its range (clamped, with the
// warning), reads the scene's stored linear fog and takes a renderer's
// material twice: one copy of its own.
TEST(VororPlayer, ScriptsClampAShadowStrengthReadTheFogAndTakeOneMaterialCopy)
{
    TempFolder folder("voror-player-render");
    RegisterProbeScriptModule();
    std::string text = ProbeDataWith("RenderProbe", "  light @6\n  renderer @7\n");
    text.erase(text.rfind("file sharedassets0.assets\n"));
    WriteData(folder, text + "object 4 GameObject\n  m_Name Lamp\n  m_IsActive true\n  m_Component @5\n  m_Component @6\n  m_Component @7\n"
                             "object 5 Transform\nobject 6 Light\nobject 7 MeshRenderer\n  m_Materials @sharedassets0.assets:1\n"
                             "object 8 RenderSettings\n  m_FogMode 1\n  m_LinearFogStart 12.5\n  m_LinearFogEnd 80\n"
                             "file sharedassets0.assets\nobject 1 Material\n  m_Name Glass\n  m_Shader builtin:Standard\n");
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "2" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "RenderProbe shadowStrength 1\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Shadow strength 1.500000 was clamped to 0..1 range."), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "RenderProbe fog 12.5 80\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "RenderProbe material Glass (Instance) same yes\n"), 1u) << run.output;
}

// A script exception that wraps another is reported once: the inner
// exception's line as the message, then its stack, the outer one's line and stack.
TEST(VororPlayer, AnExceptionWrappingAnotherIsReportedWithTheInnerLineOnce)
{
    TempFolder folder("voror-player-throw");
    PlayerRun run = RunProbe(folder, "ThrowProbe", "", 3);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "InvalidOperationException: ThrowProbe inner failure\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "ThrowProbe:"), 0u) << "the stacks are detail\n" << run.output;

    run = RunProbe(folder, "ThrowProbe", "", 3, { "--verbose" });
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string report = "InvalidOperationException: ThrowProbe inner failure\nThrowProbe:Inner()\nThrowProbe:Start()\n";
    EXPECT_EQ(Count(run.output, "ThrowProbe inner failure"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, report), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Rethrow as Exception: ThrowProbe outer failure\nThrowProbe:Start()\n"), 1u) << run.output;
}

// The player starts the web module: a script's request reaches the test's
// server through the transport and comes back whole.
TEST(VororPlayer, ScriptsSendWebRequestsThroughTheTransport)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    TempFolder folder("voror-player-web");
    PlayerRun run = RunProbe(folder, "WebRequestProbe", "  url " + server.url("/bytes/1234") + "\n", 2);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "WebRequestProbe status 200 bytes 1234 error 0\n"), 1u) << run.output;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/bytes/1234");
}

// A script's web request through the script API follows a redirect on the
// player loop and hands the page to its script download handler.
TEST(VororPlayer, ScriptWebRequestsFollowARedirectIntoAScriptHandler)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    TempFolder folder("voror-player-script-web");
    RegisterProbeScriptModule();
    WriteData(folder, ProbeDataWith("ScriptWebRequestProbe", "  url " + server.url("/redirect/302?to=/bytes/70000") + "\n"));
    // Frames are the guard: the probe waits up to 20 ms in each until the page is in.
    PlayerRun run =
        RunPlayer({ "--data", folder.root().string(), "--headless", "--no-pace", "--frames", "3000" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "ScriptWebRequestProbe isError false error (null) bytes 70000 completed true\n"), 1u) << run.output;
    const std::vector<testsupport::LoopbackRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/bytes/70000");
    EXPECT_EQ(requests[1].header("X-Voror-Version"), "5.6.3p4");
}

// A script's legacy download reaches the test's server with the engine's
// version header and comes back whole.
TEST(VororPlayer, ScriptsDownloadThroughTheLegacyDownloadObject)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    TempFolder folder("voror-player-www");
    PlayerRun run = RunProbe(folder, "WWWProbe", "  url " + server.url("/bytes/4321") + "\n  echoUrl " + server.url("/echo/X-Voror-Version") + "\n", 2);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "WWWProbe bytes 4321 echo 5.6.3p4 error \n"), 1u) << run.output;
    const std::vector<testsupport::LoopbackRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("X-Voror-Version"), "5.6.3p4");
}

// A script downloads an asset bundle (a serialized file of a game object, made
// by mkplayerdata and packed by the archive writer) with the legacy download,
// which decodes it as it arrives, and instantiates the bundle's asset.
TEST(VororPlayer, ScriptsInstantiateAnObjectFromADownloadedBundle)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    TempFolder folder("voror-player-www-bundle");
    TempFolder bundleFolder("voror-player-www-bundle-file");
    RegisterProbeScriptModule();
    WriteData(bundleFolder, "file CAB-wwwbundle\n"
                            "object 1 AssetBundle\n  m_Name probe\n  m_AssetBundleName probe\n"
                            "  m_PreloadTable @2\n  m_PreloadTable @3\n"
                            "  m_Container[0].first assets/cube.prefab\n  m_Container[0].second.preloadSize 2\n"
                            "  m_Container[0].second.asset @2\n"
                            "object 2 GameObject\n  m_Name Bundled Cube\n  m_IsActive true\n  m_Component @3\n"
                            "object 3 Transform\n");
    const std::vector<uint8_t> file = testsupport::readFile(bundleFolder.path("CAB-wwwbundle"));
    ASSERT_FALSE(file.empty());
    const std::string archive = bundleFolder.path("probe.bundle");
    ASSERT_TRUE(archivetest::WriteArchive(archive, file, {{"CAB-wwwbundle", 0, int64_t(file.size()), 4}}, {1, true, false, 0}));
    const std::vector<uint8_t> bytes = testsupport::readFile(archive);
    server.SetAnswer("/answer/probe.bundle", 200, std::string(bytes.begin(), bytes.end()));

    WriteData(folder, ProbeDataWith("WWWBundleProbe", "  url " + server.url("/answer/probe.bundle") + "\n"));
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "2000", "--no-pace" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "WWWBundleProbe instantiated Bundled Cube(Clone)\n"), 1u) << run.output;
    EXPECT_EQ(server.requests().size(), 1u);
}

// Each refusal prints its text and ends with status 1, never a crash.
TEST(VororPlayer, BadPlayerDataIsRefused)
{
    struct Case
    {
        const char* what;
        std::string description;
        std::string text;
    } cases[] = {
        { "no global managers", "file level0\n", "No GlobalGameManagers file was found at " },
        { "wrong class at index 1",
            "file globalgamemanagers\nobject 1 PlayerSettings\nobject 2 TagManager\nobject 11 BuildSettings\n  m_Version 5.6.3p4\n" + kAssets,
            "PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1)." },
        { "missing build settings", "file globalgamemanagers\n" + kManagers + kAssets,
            "PlayerInitEngineNoGraphics settings: Failed to load BuildSettings (internal index #10)." },
        { "old build settings", Data(kManagers, "4.7.2f1"), "Incompatible build settings." },
        { "no build settings version", Data(kManagers, "1.6.0"), "Incompatible build settings." },
        { "missing preload data", Data(kManagers, "5.6.3p4").replace(Data(kManagers, "5.6.3p4").find("object 1 PreloadData"), 20, "object 1 TextAsset"),
            "PlayerInitEngineGraphics: PreloadData is missing. It should always be there." },
    };
    for (const Case& c : cases)
    {
        TempFolder folder("voror-player-bad");
        WriteData(folder, c.description);
        PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "2" }, folder);
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_EQ(Count(run.output, c.text), 1u) << c.what << "\n" << run.output;
    }
}

// A reference to nothing, or to an object of the wrong kind, is refused with
// its line; so is a script field of a component without a script.
TEST(PlayerDataReferences, AMalformedGameServicesCatalogIsRefusedWithItsLine)
{
    TempFolder folder("mkplayerdata-game-services");
    std::ofstream(folder.path("catalog.txt")) << "achievement | a | title | done | not yet | many | shown\n";
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(Data(kManagers, "5.6.3p4") + "game-services " + folder.path("catalog.txt") + "\n", description, error)) << error;
    EXPECT_FALSE(WritePlayerData(description, folder.path("out"), error));
    EXPECT_NE(error.find("line 1: an achievement needs"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder.path("out/game-services.txt")));
    EXPECT_FALSE(ParsePlayerDataDescription("game-services a\ngame-services b\n", description, error));
}

TEST(PlayerDataReferences, BadReferencesNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    } cases[] = {
        { "file a\nobject 1 GameObject\n  m_Component @2\nobject 2 Transform\n", "" },
        { "file a\nobject 1 GameObject\n  m_Component @b:4\nfile b\nobject 4 Transform\n", "" },
        { "file a\nobject 1 GameObject\n  m_Component @5\n", "line 3: GameObject field 'm_Component': no object @a:5" },
        { "file a\nobject 1 GameObject\n  m_Component @2\nobject 2 TextAsset\n", "line 3: GameObject field 'm_Component': @2 is a TextAsset, not a Component" },
        { "file a\nobject 1 ScriptBehaviour\n  m_Script @c:1\n", "line 3: ScriptBehaviour field 'm_Script': no object @c:1" },
        { "file a\nobject 1 ScriptBehaviour\n  note hello\n", "line 3: ScriptBehaviour has no field 'note'" },
        { "file a\nobject 1 GameObject\n  m_Component 2\nobject 2 Transform\n",
            "line 3: GameObject field 'm_Component': '2' is not a reference (@LOCALID, @FILE:LOCALID, builtin:NAME or none)" },
        // Pictures: every letter has a colour, every row the first one's length.
        { "file a\nobject 1 Texture2D\n  colour x 1 0 0 1\n  row xx\n  row xx\n", "" },
        { "file a\nobject 1 Texture2D\n  colour x 1 0 0 1\n  row xx\n  row x\n",
            "line 5: Texture2D field 'row': every row of a picture is as long as its first" },
        { "file a\nobject 1 Texture2D\n  colour x 1 0 0 1\n  row xy\n", "line 4: Texture2D field 'row': the letter 'y' has no colour" },
        { "file a\nobject 1 Texture2D\n  colour x 1 0 0\n", "line 3: Texture2D field 'colour': 'x 1 0 0' is not a letter and four numbers" },
        { "file a\nobject 1 Texture2D\n  colour xy 1 0 0 1\n", "line 3: Texture2D field 'colour': 'xy 1 0 0 1' is not a letter and four numbers" },
    };
    for (const Case& c : cases)
    {
        TempFolder folder("player-data-references");
        PlayerDataDescription description;
        std::string error;
        ASSERT_TRUE(ParsePlayerDataDescription(c.text, description, error)) << error;
        EXPECT_EQ(WritePlayerData(description, folder.root().string(), error), c.error[0] == '\0') << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// The built-in resources' pictures and sprite, damaged: each is written or
// refused with its line, never a crash.
TEST(PlayerDataReferences, DamagedPicturesAreWrittenOrRefused)
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tools/mkplayerdata/builtinresources.txt");
    std::stringstream read;
    read << in.rdbuf();
    const std::string all = read.str();
    const size_t from = all.find("object 10403 Texture2D"), to = all.find("# The default GUI skin's pictures");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string original = "file pictures\n" + all.substr(from, to - from);
    TempFolder folder("player-data-pictures");
    testsupport::ForEachDamagedText(original, "colurwXTLR.o@ 0123456789-\n", "VR_PLAYERDATA_FUZZ_RUNS", 200, 3110, [&](const std::string& damaged) {
        PlayerDataDescription description;
        std::string error;
        if (ParsePlayerDataDescription(damaged, description, error) && WritePlayerData(description, folder.root().string(), error))
            return;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    });
}

TEST(VororPlayer, BadArgumentsAreRefused)
{
    TempFolder folder("voror-player-args");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{ { "--frames", "many" }, { "--bogus" }, { "--size", "0x10" },
             { "--size", "64" }, { "--size", "64x" }, { "--size", "20000x10" }, { "--frame-time", "0" }, { "--frame-time", "-0.1" },
             { "--frame-time", "soon" }, { "--frame-time", "nan" }, { "--png" } })
        EXPECT_EQ(RunPlayer(args, folder).status, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
}

// Player data whose splash shows the engine's logo over a background of
// (0.2, 0.4, 0.6): (51, 102, 153) on the screen; a release build, no marker.
// The logo fades in over 0.8 s; at 64 x 64 the pixel (17, 40) lies inside
// its left face (0.55, 0.58, 0.62): (140, 148, 158) once it has faded in.
const std::string kSplashData = "file globalgamemanagers\nobject 1 PlayerSettings\n  m_SplashScreenBackgroundColor 0.2 0.4 0.6 1\n"
                                "  m_SplashScreenOverlayOpacity 0\n" +
    kManagers.substr(kManagers.find("object 2 ")) +
    "object 11 BuildSettings\n  scenes Assets/Main.voror\n  m_Version 5.6.3p4\n  isDebugBuild false\n" + kAssets +
    "file sharedassets0.assets\n";

testsupport::Picture ReadPicture(const std::string& path)
{
    testsupport::Picture picture;
    std::string error;
    EXPECT_TRUE(testsupport::readPng(path, picture, error)) << error;
    return picture;
}

std::vector<int> PixelAt(const testsupport::Picture& picture, uint32_t x, uint32_t y)
{
    if (x >= picture.width || y >= picture.height)
        return {};
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    return { p[0], p[1], p[2] };
}

void ExpectNear(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " channel " << i;
}

// --png writes the last frame shown at the --size asked for; relative paths
// (the data and the picture) start in the caller's folder.
TEST(VororPlayer, PngHoldsTheLastFrameAtItsSize)
{
    TempFolder folder("voror-player-png");
    std::filesystem::create_directories(folder.path("data"));
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(kSplashData, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("data"), error)) << error;
    PlayerRun run = RunPlayer({ "--data", "data", "--headless", "--frames", "3", "--size", "40x30", "--png", "last.png" }, folder, VR_VOROR_PLAYER, folder.root().string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "No GlobalGameManagers file was found"), 0u) << run.output;
    const testsupport::Picture picture = ReadPicture(folder.path("last.png"));
    EXPECT_EQ(picture.width, 40u);
    EXPECT_EQ(picture.height, 30u);
    for (const auto& [x, y] : { std::pair{ 0u, 0u }, std::pair{ 39u, 0u }, std::pair{ 0u, 29u }, std::pair{ 39u, 29u } })
        ExpectNear(PixelAt(picture, x, y), { 51, 102, 153 }, 1, "corner " + std::to_string(x) + "," + std::to_string(y));

    // A picture that cannot be written fails the run.
    PlayerRun unwritable = RunPlayer({ "--data", "data", "--headless", "--frames", "3", "--png", "no-folder/last.png" }, folder, VR_VOROR_PLAYER, folder.root().string());
    EXPECT_EQ(unwritable.status, 1) << unwritable.output;
    EXPECT_EQ(Count(unwritable.output, "voror-player: cannot write " + folder.path("no-folder/last.png")), 1u) << unwritable.output;
}

// With --frame-time the engine's clock moves by the step each frame, whatever
// the real time: after 2, 4 and 8 frames of 0.1 s the logo has faded in by a
// quarter, a half and fully (the frames run back to back, far faster).
TEST(VororPlayer, FrameTimeStepsTheClockByFrames)
{
    TempFolder folder("voror-player-frame-time");
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(kSplashData, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
    const struct
    {
        const char* frames;
        float faded;
    } cases[] = { { "2", 0.25f }, { "4", 0.5f }, { "8", 1.0f } };
    for (const auto& c : cases)
    {
        const std::string png = folder.path(std::string("frame") + c.frames + ".png");
        PlayerRun run = RunPlayer(
            { "--data", folder.root().string(), "--headless", "--no-pace", "--frames", c.frames, "--size", "64x64", "--frame-time", "0.1", "--png", png }, folder);
        ASSERT_EQ(run.status, 0) << run.output;
        const testsupport::Picture picture = ReadPicture(png);
        const int background[3] = { 51, 102, 153 }, face[3] = { 140, 148, 158 };
        std::vector<int> expected;
        for (int i = 0; i < 3; ++i)
            expected.push_back(int(std::lround(background[i] + (face[i] - background[i]) * c.faded)));
        ExpectNear(PixelAt(picture, 17, 40), expected, 2, std::string("after ") + c.frames + " frames");
    }
}

// An input script is a person's file: one that is no regular file within
// 4 MiB is refused in one line before the player starts, status 2, and none
// is waited on or read without end.
TEST(VororPlayer, HostileInputScriptsAreRefusedInOneLine)
{
    TempFolder folder("voror-player-input");
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, std::string("1 key Return\n20 quit\n"), (4 << 20) + 1))
    {
        // Damaged bytes are the script reader's (tests/Classes/InputScriptTests.cpp).
        if (file.reason.empty())
            continue;
        PlayerRun run = RunPlayer({ "--input", file.path, "--headless", "--frames", "1" }, folder);
        EXPECT_EQ(run.status, 2) << file.what << "\n" << run.output;
        EXPECT_EQ(run.output.rfind("voror-player: " + file.path + ": " + file.reason, 0), 0u)
            << file.what << "\n" << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << file.what << ": one line\n" << run.output;
    }
}

// Data whose stored files cannot load (a scene's file, its shared assets, the
// settings' file or a file the data names removed, zeroed, cut in half or
// with every bit flipped) is refused before anything runs: one line naming the file, status
// 1, with or without the splash it would load behind.
TEST(VororPlayer, DataThatCannotLoadIsRefusedInOneLine)
{
    using Damage = std::function<void(const std::string&)>;
    const std::pair<const char*, Damage> damages[] = {
        { "removed", [](const std::string& path) { std::filesystem::remove(path); } },
        { "zeroed", [](const std::string& path) { testsupport::writeFile(path, std::vector<uint8_t>(testsupport::readFile(path).size())); } },
        { "halved", [](const std::string& path) { std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); } },
        { "flipped",
            [](const std::string& path) {
                std::vector<uint8_t> bytes = testsupport::readFile(path);
                for (uint8_t& b : bytes)
                    b = uint8_t(~b);
                testsupport::writeFile(path, bytes);
            } },
    };
    for (const bool splash : { false, true })
        for (const char* file : { "level0", "sharedassets0.assets", "globalgamemanagers.assets", "globalgamemanagers" })
            for (const auto& [what, damage] : damages)
            {
                std::string text = Data(kManagers, "5.6.3p4");
                if (!splash)
                    text.replace(text.find("object 1 PlayerSettings\n"), 24, "object 1 PlayerSettings\n  m_ShowVororSplashScreen 0\n");
                TempFolder folder("voror-player-damaged-data");
                WriteData(folder, text);
                damage(folder.path(file));
                PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--no-pace", "--frame-time", "0.1", "--frames", "200" }, folder);
                const std::string reason = std::string(file) + (std::string(what) == "removed" ? " is missing" : " is damaged");
                const std::string context = std::string(file) + " " + what + (splash ? " behind the splash" : "");
                EXPECT_EQ(run.status, 1) << context << "\n" << run.output;
                EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << context << ": one line\n" << run.output;
                // The settings' file missing is the player's own refusal.
                if (std::string(file) == "globalgamemanagers" && std::string(what) == "removed")
                {
                    EXPECT_EQ(run.output, "No GlobalGameManagers file was found at " + folder.root().string() + ", quitting player!\n");
                    continue;
                }
                const std::string line = "voror-player: the player could not start on the data in " + folder.root().string() + ": ";
                EXPECT_EQ(run.output.rfind(line, 0), 0u) << context << "\n" << run.output;
                if (std::string(what) != "flipped")
                {
                    EXPECT_EQ(run.output, line + reason + "\n") << context;
                }
            }
}
}

// The engine's analytics on data whose connect settings are in test mode: with
// test URLs on the loopback server the player asks for its configuration and
// sends its first events in line-format batches; without them nothing leaves.
TEST(VororPlayer, TheConnectClientTalksOnlyToTheTestURLsItIsGiven)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    server.SetAnswer("/answer/config", 200, "{}");
    server.SetAnswer("/answer/events", 200, "{}");
    for (const bool withUrls : { true, false })
    {
        TempFolder folder(withUrls ? "voror-player-connect" : "voror-player-connect-none");
        // The analytics data folder and the preferences live in this run's own home.
        testsupport::ScopedEnvironment home("HOME", folder.path("home"));
        home.Set("XDG_CONFIG_HOME", folder.path("home/.config"));
        std::filesystem::create_directories(folder.path("home"));
        std::string settings = "object 23 VororConnectSettings\n  m_TestMode true\n";
        if (withUrls)
            settings += "  m_TestConfigUrl " + server.url("/answer/config") + "\n  m_TestEventUrl " + server.url("/answer/events") + "\n";
        WriteData(folder, Data(kManagers + settings, "5.6.3p4"));
        const size_t before = server.requests().size();
        PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "120" }, folder);
        EXPECT_EQ(run.status, 0) << run.output;
        if (!withUrls)
        {
            EXPECT_EQ(server.requests().size(), before) << run.output;
            continue;
        }
        // The device facts wait in the group still open at the quit, which is
        // stored and goes out with the next run.
        const size_t afterFirst = server.requests().size();
        PlayerRun second = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "120" }, folder);
        EXPECT_EQ(second.status, 0) << second.output;
        const std::vector<testsupport::LoopbackRequest> requests = server.requests();
        std::string secondEvents;
        for (size_t i = afterFirst; i < requests.size(); ++i)
            secondEvents += requests[i].body;
        EXPECT_EQ(secondEvents.find("analytics.appInstall.v1"), std::string::npos) << secondEvents;
        std::string configBody, events;
        for (size_t i = before; i < requests.size(); ++i)
        {
            if (requests[i].target == "/answer/config")
                configBody = requests[i].body;
            else if (requests[i].target == "/answer/events")
                events += requests[i].body;
        }
        EXPECT_EQ(configBody.rfind("{\"common\":{", 0), 0u) << configBody << run.output;
        // Line format: the header's line, then one line an event.
        for (const char* type : { "analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1" })
            EXPECT_NE(events.find(std::string("{\"type\":\"") + type + "\""), std::string::npos) << type << "\n" << events << run.output;
        EXPECT_NE(events.find("{\"common\":{"), std::string::npos) << events;
    }
}
