// Script components whose references chain across the blocks the player
// reads a scene file in: a button's click target is a button stored later,
// whose target is a text stored later still (each too long for one block).
// The player reads each target at once, inside the read of the component
// naming it, so readers of one file nest; the outer ones must go on with the
// bytes of their own blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
std::string GameObjectLines(int id, int rect, int component)
{
    const std::string i = std::to_string(id);
    return "object " + i + " GameObject\n  m_Name O" + i + "\n  m_IsActive true\n  m_Component @" + std::to_string(rect) + "\n  m_Component @" +
           std::to_string(component) + "\nobject " + std::to_string(rect) + " RectTransform\n  m_SizeDelta 100 40\n";
}

// A button whose click calls `method` on `target` with a text argument.
std::string ButtonLines(int id, int target, const std::string& method, const std::string& argument)
{
    const std::string call = "  m_OnClick.m_PersistentCalls.m_Calls[0].";
    return "object " + std::to_string(id) + " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:2\n" + call + "m_Target @" +
           std::to_string(target) + "\n" + call + "m_MethodName " + method + "\n" + call + "m_Mode 5\n" + call + "m_Arguments.m_StringArgument " +
           argument + "\n" + call + "m_CallState 2\n";
}

std::string Description()
{
    std::string text = "file globalgamemanagers\n"
                       "object 1 PlayerSettings\nobject 2 InputManager\nobject 3 TagManager\n"
                       "object 6 ScriptRuntimeManager\n  m_AssemblyNames VororEngine.dll\n  m_AssemblyNames VororEngine.UI.dll\n"
                       "  m_Scripts @globalgamemanagers.assets:2\n  m_Scripts @globalgamemanagers.assets:3\n"
                       "object 7 GraphicsSettings\nobject 8 TimeManager\nobject 9 DelayedCallManager\n"
                       "object 11 BuildSettings\n  scenes Assets/Scenes/Main.voror\n  m_Version 5.6.3p4\n"
                       "object 12 QualitySettings\nobject 20 RuntimeInitializeOnLoadManager\n"
                       "file globalgamemanagers.assets\nobject 1 PreloadData\n"
                       "object 2 ScriptAsset\n  m_ClassName Button\n  m_Namespace VororEngine.UI\n  m_AssemblyName VororEngine.UI.dll\n"
                       "object 3 ScriptAsset\n  m_ClassName Text\n  m_Namespace VororEngine.UI\n  m_AssemblyName VororEngine.UI.dll\n"
                       "file level0\n";
    text += GameObjectLines(1, 2, 3) + ButtonLines(3, 13, "set_text", "first");
    text += GameObjectLines(10, 11, 13) + ButtonLines(13, 23, std::string(7400, 'M'), "second");
    text += GameObjectLines(20, 21, 23) +
            "object 23 ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:3\n"
            "  m_FontSettings.m_Font builtin:Arial.ttf\n  m_TextValue " +
            std::string(8000, 'T') + "\n";
    return text + "file sharedassets0.assets\n";
}
} // namespace

TEST(NestedScriptReads, AReferenceChainAcrossBlocksLoadsTheSceneUndamaged)
{
    testsupport::TempFolder folder("nested-script-reads");
    const std::string data = folder.path("Data");
    std::filesystem::create_directories(data);
    const std::string description = folder.path("scene.txt");
    testsupport::writeText(description, Description());
    const testsupport::RunResult written = testsupport::runProgram(VR_MKPLAYERDATA, {description, data}, 60);
    ASSERT_EQ(0, written.exitCode) << written.describe();
    // The components are larger than a read block, so the chain spans several.
    ASSERT_GT(std::filesystem::file_size(data + "/level0"), 3u * 7168u);

    // The engine's start-up is a detail line.
    const testsupport::RunResult run = testsupport::runProgram(VR_VOROR_PLAYER, {"--data", data, "--headless", "--frames", "3", "--verbose"}, 120);
    EXPECT_EQ(0, run.exitCode) << run.describe();
    EXPECT_NE(std::string::npos, run.output.find("Initialize engine version")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("is corrupted!")) << run.output;
}
