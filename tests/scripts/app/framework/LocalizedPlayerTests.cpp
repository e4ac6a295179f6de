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
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
using testsupport::TempFolder;

const char* kTable = "KEY,English,French,Russian\n"
                     "menu.hello,Welcome,Bienvenue,Dobro pozhalovat\n";

std::string Description(const std::string& tablePath)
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
  m_AssemblyNames KavrimApp.dll
  m_AssemblyNames TextProbe.dll
  m_Scripts @globalgamemanagers.assets:2
  m_Scripts @globalgamemanagers.assets:3
  m_Scripts @globalgamemanagers.assets:4
object 7 GraphicsSettings
object 8 TimeManager
object 9 DelayedCallManager
object 11 BuildSettings
  scenes Assets/Scenes/Menu.voror
  m_Version 5.6.3p4
object 12 QualitySettings
object 13 ResourceManager
  m_Container[0].first localization/texts
  m_Container[0].second @resources.assets:1
object 20 RuntimeInitializeOnLoadManager

file globalgamemanagers.assets
object 1 PreloadData
object 2 ScriptAsset
  m_Name Text
  m_ClassName Text
  m_Namespace VororEngine.UI
  m_AssemblyName VororEngine.UI.dll
object 3 ScriptAsset
  m_Name LocalizedText
  m_ClassName LocalizedText
  m_AssemblyName KavrimApp.dll
object 4 ScriptAsset
  m_Name LabelProbe
  m_ClassName LabelProbe
  m_AssemblyName TextProbe.dll

file resources.assets
object 1 TextAsset
  m_Name Texts
  bytes TABLE

file level0
)";
    text.replace(text.find("TABLE"), 5, tablePath);
    // One label per key: its layout text is the key.
    int id = 1;
    for (const char* key : {"menu.hello", "menu.missing"})
    {
        const int go = id++, transform = id++, label = id++, localized = id++, probe = id++;
        text += "object " + std::to_string(go) + " GameObject\n  m_Name " + key + "\n  m_IsActive true\n";
        for (int c : {transform, label, localized, probe})
            text += "  m_Component @" + std::to_string(c) + "\n";
        text += "object " + std::to_string(transform) + " RectTransform\n";
        text += "object " + std::to_string(label) + " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:2\n  m_TextValue " + key + "\n";
        text += "object " + std::to_string(localized) + " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:3\n";
        text += "object " + std::to_string(probe) + " ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:4\n";
    }
    text += "\nfile sharedassets0.assets\n";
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
    std::string Run(const char* lang)
    {
        testsupport::writeFile(folder.path("texts.csv"), std::vector<uint8_t>(kTable, kTable + std::char_traits<char>::length(kTable)));
        PlayerDataDescription description;
        std::string error;
        EXPECT_TRUE(ParsePlayerDataDescription(Description(folder.path("texts.csv")), description, error)) << error;
        EXPECT_TRUE(WritePlayerData(description, folder.path("data"), error)) << error;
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
    EXPECT_NE(out.find("LabelProbe menu.hello=Bienvenue\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LabelProbe menu.missing=menu.missing\n"), std::string::npos) << out;
}

TEST_F(LocalizedPlayer, NoLanguageShowsTheDefaultLanguagesText)
{
    const std::string out = Run("C");
    EXPECT_NE(out.find("LabelProbe menu.hello=Welcome\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LabelProbe menu.missing=menu.missing\n"), std::string::npos) << out;
}
} // namespace
