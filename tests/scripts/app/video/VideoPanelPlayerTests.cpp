// The headless player on a scene whose VideoPanel plays a flat-coloured WebM
// from the data's Raw folder through VideoPlayerPlugin and the video
// plug-in into a raw image on an overlay canvas: the last frame's centre
// shows the movie's colour.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/support/PlayerDataText.h"
#include "tests/scripts/app/video/VideoPanelProbe.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"

namespace
{
namespace video_panel_player_tests
{
// The order of the scripts fixes their ids: RawImage is 2, VideoPlayerPlugin 3, VideoPanel 4 and
// VideoPanelProbe 5. The m_Script lines in the text below use these numbers, so a script inserted
// or moved in the list means renumbering them. CameraText takes ids 1 to 3 and CanvasText 10 to
// 12, which is why the containers name @11, the canvas's rect transform, as their father.
std::string Description()
{
    using namespace appplayerdata;
    // The assemblies are listed by hand because this scene does without SceneContainer.dll and
    // TweenKit.dll, which AppAssemblies would add.
    return ManagersText({.assemblies = {"VororEngine.dll", "VororEngine.UI.dll", "KavrimApp.dll", "VideoPanelProbe.dll"},
                         .scripts = {UIScript("RawImage"), AppScript("VideoPlayerPlugin"), AppScript("VideoPanel"),
                                     ProbeScript("VideoPanelProbe", "VideoPanelProbe.dll")},
                         .scenes = {"Video"}}) +
           "\nfile level0\n" + CameraText(1, "0 0 0 1") + "\n" + CanvasText(10, "Canvas") + R"(
# The inline container fills the canvas; the surface fills the container.
object 20 GameObject
  m_Name Inline
  m_IsActive true
  m_Component @21
object 21 RectTransform
  m_Father @11
  m_AnchorMin 0 0
  m_AnchorMax 1 1
  m_SizeDelta 0 0
object 25 GameObject
  m_Name Expanded
  m_IsActive false
  m_Component @26
object 26 RectTransform
  m_Father @11
  m_AnchorMin 0 0
  m_AnchorMax 1 1
  m_SizeDelta 0 0

object 30 GameObject
  m_Name Surface
  m_IsActive true
  m_Component @31
  m_Component @32
  m_Component @33
object 31 RectTransform
  m_Father @21
  m_AnchorMin 0 0
  m_AnchorMax 1 1
  m_SizeDelta 0 0
object 32 CanvasRenderer
object 33 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2
  m_Tint 1 1 1 1

object 40 GameObject
  m_Name Video
  m_IsActive true
  m_Component @41
  m_Component @42
  m_Component @43
  m_Component @44
object 41 Transform
object 42 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:3
  textureTargets.size 1
  textureTargets[0] @30
  volume 1
  autoPlay true
object 43 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:4
  player @42
  videoPath clip.webm
  surface @33
  inlineContainer @20
  expandedContainer @25
object 44 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:5
  panel @43
  player @42
  surfaceRenderer @32
  budget 3000
)" + kSharedAssets;
}
} // namespace video_panel_player_tests
} // namespace

// The data is written in this process and played in another one, so the evidence that comes back
// is the exit code, the probe's log lines and the last picture.
TEST(VideoPanelPlayer, ThePanelShowsTheMovieFromTheRawFolder)
{
    using namespace video_panel_player_tests;
    testsupport::TempFolder folder("video-panel-player");
    // These registrations hold for this process; the player gets the probe's module from the
    // static initialiser linked into it.
    RegisterEngineApiModule();
    RegisterUIModule();
    RegisterAppModule();
    RegisterVideoPanelProbeModule();
    std::string error;
    ASSERT_TRUE(appplayerdata::WritePlayerDataText(Description(), folder.path("data"), error)) << error;
    // The folder must exist before the copy, since copy_file does not create it. The file name has
    // to match the panel's videoPath in the description.
    std::filesystem::create_directories(folder.path("data/Raw"));
    std::filesystem::copy_file(VR_VIDEO_PANEL_MOVIE, folder.path("data/Raw/clip.webm"));

    // The limit of 4000 frames lies above the probe's budget of 3000, which leaves the probe room
    // to report that it gave up before the player stops by itself.
    testsupport::Process player(VR_VIDEO_PANEL_PLAYER,
                                {"--data", folder.path("data"), "--headless", "--frames", "4000", "--size", "64x48",
                                 "--png", folder.path("last.png")},
                                folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(280), 0) << player.output();
    const std::string output = player.output();
    // The probe quits in the same way after giving up, so an exit code of 0 does not show that the
    // movie appeared; this line does.
    ASSERT_NE(output.find("VideoPanelProbe showing at frame"), std::string::npos) << output;
    EXPECT_EQ(output.find("VideoPanelProbe exception"), std::string::npos) << output;

    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::readPng(folder.path("last.png"), picture, error)) << error;
    ASSERT_EQ(64u, picture.width);
    // Pixels are three bytes each, row after row: at 64 x 48 the centre is row 24, column 32,
    // which is byte (24 * 64 + 32) * 3 = 4704.
    const uint8_t* centre = &picture.rgb[(size_t(picture.height / 2) * picture.width + picture.width / 2) * 3];
    // The movie's Y, U, V of 120, 90, 180 in limited-range BT.601.
    const double y = 1.164 * (120 - 16), u = 90 - 128, v = 180 - 128;
    // Here y is about 121.06, u is -38 and v is 52, which gives red 204, green 94 and blue 44.
    const int expected[3] = {int(std::lround(y + 1.596 * v)), int(std::lround(y - 0.391 * u - 0.813 * v)),
                             int(std::lround(y + 2.018 * u))};
    // A channel may be off by 8, so red passes from 196 to 212; the black background behind the
    // canvas would fail on all three.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected[c], centre[c], 8) << "channel " << c << "\n" << output;
}
