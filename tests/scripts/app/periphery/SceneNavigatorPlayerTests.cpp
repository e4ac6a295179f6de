// The scene navigator in the headless player: a boot scene with the navigator
// and four scenes whose controller (the probe) takes the next step of a walk:
// Boot, replaced by A, A -> B with "x" -> C, back, B replaced by C with "y",
// back, back once more with nothing left. Each scene gets an event system
// with an input module that stays off for the first second, and its tagged
// root objects are switched on before its controller hears the data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/periphery/NavigatorProbe.h"
#include "tests/scripts/app/support/PlayerDataText.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
namespace scene_navigator_tests
{
// The controller's scene: the probe on a tagged root, a tagged root switched off.
std::string SceneFile(int level, bool withNavigator)
{
    std::string text = "\nfile level" + std::to_string(level) + R"(
object 1 GameObject
  m_Name Controller
  m_IsActive true
  m_Tag 7
  m_Component @2
  m_Component @3
object 2 Transform
object 3 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:3
object 4 GameObject
  m_Name Tagged
  m_IsActive false
  m_Tag 7
  m_Component @5
object 5 Transform
)";
    if (withNavigator)
        text += R"(object 6 GameObject
  m_Name Navigator
  m_IsActive true
  m_Component @7
  m_Component @8
object 7 Transform
object 8 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2
)";
    return text;
}

std::string Description()
{
    using namespace appplayerdata;
    std::string text = ManagersText({.assemblies = AppAssemblies({"NavigatorProbe.dll"}),
                                     .scripts = {AppScript("SceneNavigator"), ProbeScript("NavigatorProbe", "NavigatorProbe.dll")},
                                     .scenes = {"Boot", "A", "B", "C"}});
    for (int level = 0; level < 4; ++level) text += SceneFile(level, level == 0);
    return text + kSharedAssets;
}

struct SceneVisit
{
    std::string scene, data, system, module, tagged, top;
    double waited = 0;
};

// The probe's "scene ... data ... system ... module ... tagged ... waited ..." lines, each with the history's top after it.
std::vector<SceneVisit> Visits(const std::string& output)
{
    std::vector<SceneVisit> visits;
    const std::string prefix = "NavigatorProbe scene ";
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
    {
        const size_t end = output.find('\n', at);
        char scene[64], data[64], system[64], module[64], tagged[64];
        double waited = 0;
        const std::string line = output.substr(at, end - at);
        if (std::sscanf(line.c_str(), "NavigatorProbe scene %63s data %63s system %63s module %63s tagged %63s waited %lf", scene, data, system,
                        module, tagged, &waited) != 6)
            continue;
        SceneVisit v{scene, data, system, module, tagged, "", waited};
        const std::string top = "NavigatorProbe top ";
        const size_t t = output.find(top, end);
        if (t != std::string::npos) v.top = output.substr(t + top.size(), output.find('\n', t) - t - top.size());
        visits.push_back(v);
    }
    return visits;
}

TEST(SceneNavigatorPlayer, TheWalkKeepsItsHistoryAndEachSceneStartsWithInputOffForASecond)
{
    RegisterEngineApiModule();
    RegisterUIModule();
    RegisterAppModule();
    RegisterNavigatorProbeModule();
    testsupport::TempFolder folder("scene-navigator");
    std::string error;
    ASSERT_TRUE(appplayerdata::WritePlayerDataText(Description(), folder.path("data"), error)) << error;

    // The frame bound only ends a run the test lost; the probe quits at the walk's end.
    testsupport::Process player(VR_NAVIGATOR_PLAYER,
                                {"--data", folder.path("data"), "--headless", "--size", "160x120", "--no-pace", "--frame-time", "0.05", "--frames",
                                 "20000"},
                                folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(240), 0) << player.output();
    const std::string output = player.output();
    ASSERT_NE(output.find("NavigatorProbe done, top none"), std::string::npos) << output;

    struct Expected
    {
        const char* scene;
        const char* data;
        const char* top; // the history's top when the controller hears the data
    };
    const Expected walk[] = {{"Boot", "none", "none"}, {"A", "none", "none"}, {"B", "x", "A"}, {"C", "none", "B"},
                             {"B", "x", "A"},         {"C", "y", "A"},       {"A", "none", "none"}};
    const std::vector<SceneVisit> visits = Visits(output);
    ASSERT_EQ(visits.size(), std::size(walk)) << output;
    for (size_t i = 0; i < visits.size(); ++i)
    {
        EXPECT_EQ(visits[i].scene, walk[i].scene) << "visit " << i << "\n" << output;
        EXPECT_EQ(visits[i].data, walk[i].data) << "visit " << i;
        EXPECT_EQ(visits[i].top, walk[i].top) << "visit " << i;
        EXPECT_EQ(visits[i].system, "EventSystem") << "visit " << i;
        EXPECT_EQ(visits[i].module, "off") << "visit " << i;
        EXPECT_EQ(visits[i].tagged, "active") << "visit " << i;
        EXPECT_GE(visits[i].waited, 1.0 - 1e-6) << "visit " << i;
    }
}
} // namespace scene_navigator_tests
} // namespace
