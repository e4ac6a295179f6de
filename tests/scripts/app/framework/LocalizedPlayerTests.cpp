// The player on data with a localisation table: a label shows its key's text
// in the system language the environment names, the default language's
// without one, and a missing key as the key.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/framework/LocaleEnvironment.h"
#include "tests/scripts/app/framework/TextProbe.h"
#include "tests/scripts/app/support/PlayerDataText.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
using testsupport::TempFolder;

// The first line names the languages, and each further line holds a key and its texts in that
// order. The key menu.missing is left out on purpose for the tests of the fallback.
const char* kTable = "KEY,English,French,Russian\n"
                     "menu.hello,Welcome,Bienvenue,Dobro pozhalovat\n";

std::string Description(const std::string& tablePath)
{
    using namespace appplayerdata;
    // The order of the scripts matters: the labels below refer to them by number, Text as 2,
    // LocalizedText as 3 and the probe as 4. The resource entry points at object 1 of
    // resources.assets, the table written next.
    std::string text = ManagersText({.assemblies = {"VororEngine.dll", "VororEngine.UI.dll", "SceneContainer.dll", "KavrimApp.dll", "TextProbe.dll"},
                                     .scripts = {UIScript("Text"), AppScript("LocalizedText"), ProbeScript("LabelProbe", "TextProbe.dll")},
                                     .scenes = {"Menu"},
                                     .resources = {{"localization/texts", "@resources.assets:1"}}});
    text += R"(
file resources.assets
object 1 TextAsset
  m_Name Texts
  bytes TABLE

file level0
)";
    // Replaces the first "TABLE" in the whole text, so nothing put before the asset may contain
    // that word.
    text.replace(text.find("TABLE"), 5, tablePath);
    // One label per key: its layout text is the key.
    int id = 1;
    for (const char* key : {"menu.hello", "menu.missing"})
    {
        // Each key takes five ids in a row, 1 to 5 for the first and 6 to 10 for the second. The
        // component lines refer to these numbers, so they must match the objects written after
        // them.
        const int go = id++, transform = id++, label = id++, localized = id++, probe = id++;
        text += "object " + std::to_string(go) + " GameObject\n  m_Name " + key + "\n  m_IsActive true\n";
        for (int c : {transform, label, localized, probe})
            text += "  m_Component @" + std::to_string(c) + "\n";
        text += "object " + std::to_string(transform) + " RectTransform\n";
        text += "object " + std::to_string(label) + " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:2\n  m_TextValue " + key + "\n";
        text += "object " + std::to_string(localized) + " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:3\n";
        text += "object " + std::to_string(probe) + " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:4\n";
    }
    text += kSharedAssets;
    return text;
}

class LocalizedPlayer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterTextProbeModule();
    }
    // Writes the table and the player data, runs the player as a process of its own and returns
    // what it printed.
    std::string Run(const char* lang)
    {
        testsupport::writeFile(folder.path("texts.csv"), std::vector<uint8_t>(kTable, kTable + std::char_traits<char>::length(kTable)));
        std::string error;
        EXPECT_TRUE(appplayerdata::WritePlayerDataText(Description(folder.path("texts.csv")), folder.path("data"), error)) << error;
        // Must come before the process starts, because the child takes over the environment of
        // that moment. The old values return when Run ends.
        LocaleEnvironment locale(lang);
        testsupport::Process player(VR_TEXT_PROBE_PLAYER, {"--data", folder.path("data"), "--headless", "--frames", "60"}, folder.path("output.txt"));
        EXPECT_TRUE(player.started()) << player.startError();
        EXPECT_EQ(player.wait(120), 0) << player.output();
        return player.output();
    }
    TempFolder folder{"localized-player"};
};

TEST_F(LocalizedPlayer, FrenchSystemShowsTheFrenchText)
{
    const std::string out = Run("fr_FR.UTF-8");
    // The line break is part of the searched text, so a label with anything after the expected
    // word would not match.
    EXPECT_NE(out.find("LabelProbe menu.hello=Bienvenue\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LabelProbe menu.missing=menu.missing\n"), std::string::npos) << out;
}

TEST_F(LocalizedPlayer, NoLanguageShowsTheDefaultLanguagesText)
{
    // "C" is a locale that names no language, so the English column is used.
    const std::string out = Run("C");
    EXPECT_NE(out.find("LabelProbe menu.hello=Welcome\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LabelProbe menu.missing=menu.missing\n"), std::string::npos) << out;
}
} // namespace
