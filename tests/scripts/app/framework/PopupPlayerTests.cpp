// The player on a scene whose probe opens a dialog through the real popup
// host and answers it: the open and the answer print once each, in order,
// and the frame with the dialog open matches a checked-in picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/framework/PopupProbe.h"
#include "tests/scripts/app/support/PlayerDataText.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"

namespace
{
using testsupport::TempFolder;

std::string Description(int openFrame, int answerFrame)
{
    using namespace appplayerdata;
    std::string text = ManagersText({.assemblies = AppAssemblies({"PopupProbe.dll"}),
                                     .scripts = {UIScript("Image"), UIScript("Text"), AppScript("PopupHost"), AppScript("PopupSpawner"),
                                                 AppScript("DialogPopup"), ProbeScript("ProbeScreen", "PopupProbe.dll"),
                                                 ProbeScript("DialogProbe", "PopupProbe.dll")},
                                     .scenes = {"Menu"},
                                     .debugBuild = false});
    text += "\nfile level0\n" + CameraText(20, "0.1 0.2 0.4 1") + CanvasText(1, "PopupCanvas");
    text += R"(object 46 GameObject
  m_Name Templates
  m_IsActive true
  m_Component @47
object 47 RectTransform
object 50 GameObject
  m_Name DialogTemplate
  m_IsActive true
  m_Component @51
  m_Component @52
  m_Component @53
  m_Component @95
object 51 RectTransform
  m_Father @47
  m_SizeDelta 240 150
object 52 CanvasRenderer
object 53 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2
  m_Tint 0.9 0.9 0.85 1
object 95 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:6
  titleText @63
  messageText @67
  firstLabel @71
  secondLabel @75
  closeControl @76
  closeThroughHub true
)";
    // The template lives outside any canvas, so it is loaded but never drawn.
    // The texts have no font: they take their words and draw nothing, so the
    // picture holds only the panels.
    text += WidgetText(60, "Title", 51, "0 70", "280 30", 3, "");
    text += WidgetText(64, "Message", 51, "0 20", "280 50", 3, "");
    text += WidgetText(68, "YesLabel", 51, "-70 -60", "100 40", 3, "");
    text += WidgetText(72, "NoLabel", 51, "70 -60", "100 40", 3, "");
    text += WidgetText(76, "Close", 51, "105 60", "20 20", 2, "  m_Tint 0.8 0.1 0.1 1\n");
    text += WidgetText(84, "Yes", 51, "-55 -45", "80 30", 2, "  m_Tint 0.2 0.7 0.3 1\n");
    text += WidgetText(88, "No", 51, "55 -45", "80 30", 2, "  m_Tint 0.7 0.3 0.2 1\n");
    // Objects load in the order of their numbers: each reference points to a
    // lower number (the dialog's component comes after its widgets, the
    // services after the template, the screen after the services).
    text += R"(object 100 GameObject
  m_Name Services
  m_IsActive true
  m_Component @101
  m_Component @102
  m_Component @103
  m_Component @104
object 101 Transform
object 102 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:4
  playMode 1
  soundOn false
  dialogPrefab @95
object 103 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:5
  popupHost @102
object 104 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:8
  host @102
  openFrame OPEN
  answerFrame ANSWER
object 110 GameObject
  m_Name Screen
  m_IsActive true
  m_Component @111
  m_Component @112
object 111 Transform
object 112 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:7
  root @102
)";
    text += kSharedAssets;
    text.replace(text.find("OPEN"), 4, std::to_string(openFrame));
    text.replace(text.find("ANSWER"), 6, std::to_string(answerFrame));
    return text;
}

class PopupPlayer : public ::testing::Test
{
protected:
    // The writer reads the scripts' fields from the modules the player runs.
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterPopupProbeModule();
    }
    std::string Run(int frames, int openFrame, int answerFrame, const std::string& png)
    {
        std::string error;
        EXPECT_TRUE(appplayerdata::WritePlayerDataText(Description(openFrame, answerFrame), folder.path("data"), error)) << error;
        std::vector<std::string> args = {"--data", folder.path("data"), "--headless", "--frames", std::to_string(frames), "--no-pace",
                                         "--frame-time", "0.02", "--size", "320x240"};
        if (!png.empty())
        {
            args.push_back("--png");
            args.push_back(png);
        }
        testsupport::Process player(VR_POPUP_PROBE_PLAYER, args, folder.path("output.txt"));
        EXPECT_TRUE(player.started()) << player.startError();
        EXPECT_EQ(player.wait(120), 0) << player.output();
        return player.output();
    }
    static size_t Count(const std::string& text, const std::string& line)
    {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }
    TempFolder folder{"popup-player"};
};

TEST_F(PopupPlayer, TheProbeOpensADialogThroughTheHostAndAnswersItOnce)
{
    const std::string out = Run(90, 5, 60, "");
    const std::string opened = "PopupProbe opened a dialog\n", answered = "PopupProbe answered \n";
    EXPECT_EQ(Count(out, opened), 1u) << out;
    EXPECT_EQ(Count(out, answered), 1u) << out;
    EXPECT_LT(out.find(opened), out.find(answered)) << out;
}

TEST_F(PopupPlayer, TheOpenDialogMatchesItsPicture)
{
    const std::string actual = folder.path("dialog.png");
    const std::string out = Run(45, 5, 1000, actual);
    const std::string golden = testsupport::sourcePath("tests/scripts/app/framework/golden/dialog.png");
    const char* write = std::getenv("VR_WRITE_GOLDEN");
    if (write && *write == '1')
    {
        testsupport::writeText(golden, testsupport::readText(actual));
        GTEST_SKIP() << "wrote " << golden;
    }
    EXPECT_TRUE(testsupport::pngMatchesGolden(actual, golden)) << out;
}
} // namespace
