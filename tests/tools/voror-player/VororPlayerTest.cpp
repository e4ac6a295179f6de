#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
using testsupport::Process;
using testsupport::TempFolder;

struct PlayerRun
{
    int status;
    std::string output;
};

// The player itself, or its test build that also opens the test script module.
PlayerRun RunPlayer(const std::vector<std::string>& args, const TempFolder& folder, const char* program = VR_VOROR_PLAYER)
{
    Process player(program, args, folder.path("output.txt"));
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

TEST(VororPlayer, BootsTheBuiltDataAndRunsFrames)
{
    TempFolder folder("voror-player");
    PlayerRun run = RunPlayer({ "--headless", "--frames", "3" }, folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Initialize engine version: 5.6.3p4 (fbe8bd37d7fa)"), 1u) << run.output;
    // The graphics device comes up once, on the host's context, before the engine's graphics.
    const size_t device = run.output.find("OPENGL LOG: Creating OpenGL ES ");
    EXPECT_EQ(Count(run.output, "OPENGL LOG: Creating OpenGL ES "), 1u) << run.output;
    EXPECT_NE(run.output.find(" graphics device ; Context level  <OpenGL ES ", device), std::string::npos) << run.output;
    EXPECT_LT(device, run.output.find("Initialize engine version: ")) << run.output;
    // The built-in shaders come from the player's resources file and run on its OpenGL ES 3 device.
    EXPECT_EQ(Count(run.output, "could not be loaded from the resource file!"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "Context level  <OpenGL ES 3."), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Shader "), 0u) << run.output;
    // The script runtime is up before the script manager is read: nothing is missing.
    EXPECT_EQ(Count(run.output, "Unable to find"), 0u) << run.output;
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

// With no skin of its own the script GUI falls back to the built-in resources'
// skin, found by name, its styles as the checked-in description gives them
// (twenty slots and the skin's one unnamed custom style).
TEST(VororPlayer, TheDefaultGUISkinComesFromTheBuiltinResources)
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/probedata.txt");
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    text.replace(text.find("m_ClassName Probe"), 17, "m_ClassName SkinProbe");
    text.erase(text.find("  note "), std::string::npos);
    text += "file sharedassets0.assets\n";
    TempFolder folder("voror-player-skin");
    RegisterProbeScriptModule();
    WriteData(folder, text);
    PlayerRun run = RunPlayer({ "--data", folder.root().string(), "--headless", "--frames", "2" }, folder, VR_VOROR_PLAYER_PROBES);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "SkinProbe skin=GameSkin styles=21 button=6 0 GameSkin/button.png hslider=8 textfield=found\n"), 1u)
        << run.output;
    EXPECT_EQ(Count(run.output, "could not be loaded from the resource file!"), 0u) << run.output;
    // The skin's script is in before the skin is read, also when the player shuts down.
    EXPECT_EQ(Count(run.output, "Recursive Serialization"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "is missing"), 0u) << run.output;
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
    EXPECT_EQ(RunPlayer({ "--frames", "many" }, folder).status, 2);
    EXPECT_EQ(RunPlayer({ "--bogus" }, folder).status, 2);
}
}
