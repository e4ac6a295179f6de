// A button whose click the data wires to a call, clicked once by the mouse
// through the player's input script: an overlay canvas with the button on the
// left and a red panel on the right (its game object also carries ClickProbe,
// which prints what it is sent). Each row's wiring is judged by what a person
// sees: the panel gone, the probe's line, or, for a method its target lacks,
// the panel still there and one line naming the target and the method.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/tools/voror-player/DescribedData.h"

namespace
{
namespace persistent_click
{
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The panel's red at its centre (window 240, 120 of 320 x 240).
bool PanelShown(const testsupport::Picture& picture)
{
    const size_t at = (size_t(120) * picture.width + 240) * 3;
    return picture.rgb.size() > at + 2 && picture.rgb[at] > 200 && picture.rgb[at + 1] < 60 && picture.rgb[at + 2] < 60;
}
} // namespace persistent_click
} // namespace

TEST(PlayerPersistentCall, AClickRunsTheCallItsButtonIsWiredTo)
{
    struct Row
    {
        const char* what;
        const char* call; // the persistent call's lines after m_Calls[0].
        bool panelAfter;
        const char* line; // printed once after the click
    };
    const Row rows[] = {
        { "GameObject.SetActive(false)", "m_Target @20\nm_MethodName SetActive\nm_Mode 6\nm_Arguments.m_BoolArgument false\n", false, "" },
        { "Behaviour.set_enabled(false)", "m_Target @23\nm_MethodName set_enabled\nm_Mode 6\nm_Arguments.m_BoolArgument false\n", false, "" },
        { "Component.SendMessage(Heard)", "m_Target @23\nm_MethodName SendMessage\nm_Mode 5\nm_Arguments.m_StringArgument Heard\n", true,
            "ClickProbe heard\n" },
        { "a method the target lacks", "m_Target @20\nm_MethodName Vanish\nm_Mode 1\n", true,
            "A persistent call finds no method Vanish on \"Panel\" (VororEngine.GameObject).\n" },
        { "a method the target has with another argument", "m_Target @20\nm_MethodName SetActive\nm_Mode 3\nm_Arguments.m_IntArgument 0\n", true,
            "A persistent call finds no method SetActive(System.Int32) on \"Panel\" (VororEngine.GameObject); it has "
            "SetActive(System.Boolean).\n" },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::string call;
        for (size_t start = 0, end; (end = std::string(row.call).find('\n', start)) != std::string::npos; start = end + 1)
            call += "  m_OnClick.m_PersistentCalls.m_Calls[0]." + std::string(row.call).substr(start, end + 1 - start);
        testsupport::TempFolder folder("persistent-click");
        ASSERT_TRUE(WriteDescribedData("clickwiring.txt", folder.root().string(), { { "@CALL@\n", call } }));
        testsupport::writeText(folder.path("click.input"),
            "5 png " + folder.path("before.png") + "\n10 click 80 120\n20 png " + folder.path("after.png") + "\n");
        testsupport::Process player(VR_VOROR_PLAYER_PROBES,
            { "--data", folder.root().string(), "--headless", "--size", "320x240", "--frame-time", "0.02", "--frames", "22", "--input",
                folder.path("click.input") },
            folder.path("output.txt"));
        ASSERT_TRUE(player.started()) << player.startError();
        ASSERT_EQ(player.wait(120), 0) << player.output();
        const std::string output = player.output();
        testsupport::Picture before, after;
        std::string error;
        ASSERT_TRUE(testsupport::readPng(folder.path("before.png"), before, error)) << error;
        ASSERT_TRUE(testsupport::readPng(folder.path("after.png"), after, error)) << error;
        EXPECT_TRUE(persistent_click::PanelShown(before)) << output;
        EXPECT_EQ(persistent_click::PanelShown(after), row.panelAfter) << output;
        if (*row.line)
        {
            EXPECT_EQ(persistent_click::Occurrences(output, row.line), 1u) << output;
        }
        const bool reportsMissing = std::string(row.line).find("persistent call") != std::string::npos;
        EXPECT_EQ(persistent_click::Occurrences(output, "persistent call"), reportsMissing ? 1u : 0u) << output;
    }
}
