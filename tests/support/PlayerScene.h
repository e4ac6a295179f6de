#pragma once

// Scenes of a test's own run by the built player: the managers a scene's
// player data needs, a camera, and the picture the headless player shows
// after some fixed steps.

#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"

namespace testsupport
{
// The managers of player data with one scene, shown from the first frame (no
// splash); cameras render forward. Each of `probes` names a component of the
// test script module "ProbeScripts.dll" (the player's test build has it): its
// script asset is object 2, 3, … of globalgamemanagers.assets.
inline std::string SceneManagers(const std::string& scene, const std::vector<std::string>& probes = {})
{
    std::string modules, assets;
    if (!probes.empty())
        modules = "  m_AssemblyNames ProbeScripts.dll\n";
    for (size_t i = 0; i < probes.size(); ++i)
    {
        modules += "  m_Scripts @globalgamemanagers.assets:" + std::to_string(i + 2) + "\n";
        assets += "object " + std::to_string(i + 2) + " ScriptAsset\n  m_Name " + probes[i] + "\n  m_ClassName " + probes[i] +
                  "\n  m_AssemblyName ProbeScripts.dll\n";
    }
    return R"(file globalgamemanagers
object 1 PlayerSettings
  m_ShowVororSplashScreen 0
object 2 InputManager
object 3 TagManager
object 6 ScriptRuntimeManager
  m_AssemblyNames VororEngine.dll
)" + modules + R"(object 7 GraphicsSettings
  m_TierSettings_Tier1.renderingPath 1
  m_TierSettings_Tier2.renderingPath 1
  m_TierSettings_Tier3.renderingPath 1
object 8 TimeManager
object 9 DelayedCallManager
object 11 BuildSettings
  scenes Assets/Scenes/)" +
           scene + R"(.voror
  m_Version 5.6.3p4
object 12 QualitySettings
object 20 RuntimeInitializeOnLoadManager

file globalgamemanagers.assets
object 1 PreloadData
)" + assets;
}

// Objects 1 to 3 of a scene file: an orthographic camera `size` high at z -10
// looking along +z, clearing to black.
inline std::string OrthographicCamera(float size)
{
    return R"(object 1 GameObject
  m_Name Main Camera
  m_IsActive true
  m_Component @2
  m_Component @3
object 2 Transform
  m_LocalPosition 0 0 -10
object 3 Camera
  m_Enabled true
  m_ClearFlags 2
  m_BackGroundColor 0 0 0 1
  orthographic true
  "orthographic size" )" +
           std::to_string(size) + R"(
  "near clip plane" 0.3
  "far clip plane" 100
)";
}

// Writes `description` as the folder's scene.txt and its player data (Data)
// with mkplayerdata at `mkplayerdata`; the run's result.
inline RunResult MakeSceneData(const std::string& mkplayerdata, const TempFolder& folder, const std::string& description)
{
    writeText(folder.path("scene.txt"), description);
    return runProgram(mkplayerdata, { folder.path("scene.txt"), folder.path("Data") }, 120);
}

// The picture the headless player at `player` shows of the folder's Data after
// `frames` steps of 0.02 s at width x height; `log` gets the run. False when
// the player failed or wrote no picture of that size.
inline bool RenderSceneFrame(const std::string& player, const TempFolder& folder, int width, int height, int frames, Picture& picture,
    std::string& log)
{
    const std::string png = folder.path("frame-" + std::to_string(frames) + ".png");
    const RunResult run = runProgram(player,
        { "--data", folder.path("Data"), "--headless", "--size", std::to_string(width) + "x" + std::to_string(height), "--frame-time", "0.02",
            "--frames", std::to_string(frames), "--png", png },
        120);
    log = run.describe();
    std::string error;
    if (run.exitCode != 0 || !readPng(png, picture, error))
    {
        log += "\n" + error;
        return false;
    }
    return int(picture.width) == width && int(picture.height) == height;
}
} // namespace testsupport
