#pragma once

// The player started in this process through the host, on the software
// rasteriser's device: the player's services over the test's player data, the
// host's main screen registered with its display manager as the application
// controller registers it at launch, and the engine up to its graphics start
// (the test loads the first scene and runs the frames). One start a process:
// the runtime's clean-up at the end unregisters the classes, so each test
// that starts the player is a CTest test of its own.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/EngineHost.h"
#include "Runtime/GameCode/Player.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "tests/support/Files.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tools/voror-player/PlayerServices.h"

// Player data without scripts: the global managers with `playerSettings`
// (field lines of the player settings), and `firstScene` (object lines) as
// the first scene.
inline std::string InProcessPlayerData(const std::string& playerSettings, const std::string& firstScene)
{
    return "file globalgamemanagers\nobject 1 PlayerSettings\n" + playerSettings + R"(object 2 InputManager
object 3 TagManager
object 7 GraphicsSettings
object 8 TimeManager
object 9 DelayedCallManager
object 11 BuildSettings
  scenes Assets/Scenes/Main.voror
  m_Version 5.6.3p4
object 12 QualitySettings
object 20 RuntimeInitializeOnLoadManager

file globalgamemanagers.assets
object 1 PreloadData

file level0
)" + firstScene + "\nfile sharedassets0.assets\n";
}

// Object lines of a camera's game object with local IDs `first` to `first` + 2
// that clears to `colour` (r g b a); `extra` adds field lines of the camera.
inline std::string InProcessCamera(int first, const std::string& name, const std::string& colour, const std::string& extra = "")
{
    const std::string id = std::to_string(first), transform = std::to_string(first + 1), camera = std::to_string(first + 2);
    return "object " + id + " GameObject\n  m_Name " + name + "\n  m_IsActive true\n  m_Component @" + transform + "\n  m_Component @" + camera +
           "\nobject " + transform + " Transform\nobject " + camera + " Camera\n  m_Enabled true\n  m_ClearFlags 2\n  m_BackGroundColor " + colour +
           "\n" + extra;
}

class InProcessPlayerTest : public GLESDeviceTest
{
protected:
    void TearDown() override
    {
        if (m_Started)
            EngineCleanupOnTerminate();
        DisplayManager::Destroy();
        SetScreenManager(nullptr);
        EngineResetHostInterface();
        GLESDeviceTest::TearDown();
    }

    // Writes `data` as the player data and starts the engine on it.
    bool StartPlayer(const std::string& data)
    {
        PlayerDataDescription description;
        std::string error;
        if (!ParsePlayerDataDescription(data, description, error) || !WritePlayerData(description, m_Folder.root().string(), error))
        {
            ADD_FAILURE() << error;
            return false;
        }
        SetScreenManager(&m_Screen);
        EngineServices services;
        services.runtimeInitialize = [] { PlayerInitRuntime(); };
        // The built-in resources are the player's own, next to voror-player.
        services.initNoGraphics = [folder = m_Folder.root().string()](const std::string&, const std::string& bundle) {
            return PlayerInitEngineNoGraphics(folder.c_str(), bundle.c_str());
        };
        services.createGfxDevice = [device = device.get()] {
            SetGfxDevice(device);
            return true;
        };
        services.initGraphics = [] { return PlayerInitEngineGraphics(); };
        services.destroyGfxDevice = [] { SetGfxDevice(nullptr); };
        services.cleanup = [](bool force) {
            const bool done = PlayerCleanup(force);
            PlayerCleanupRuntime();
            return done;
        };
        services.playerLoop = [] { EnginePlayerLoopImpl(false, false); };
        InstallPlayerSplashServices(services);
        EngineInstallServices(services);

        const char* argv[] = { "player" };
        m_Started = true;
        EngineRecordStartupTime();
        if (!EngineInitRuntime(1, argv))
            return false;
        EngineInitApplicationNoGraphics(VR_BINARY_DIR "/tools/voror-player");
        DisplayManager::Initialize();
        DisplayManager::Instance().registerScreen(&m_MainScreen);
        EngineInitApplicationGraphics(false);
        DisplayManager::Instance().updateDisplayListInVoror();
        return true;
    }

    // The centre of the frame's top-left corner.
    std::array<int, 3> Corner()
    {
        const std::vector<uint8_t> pixels = ReadMain();
        const uint8_t* p = &pixels[(size_t(4) * kSize + 4) * 4];
        return { p[0], p[1], p[2] };
    }

private:
    testsupport::TempFolder m_Folder{ "in-process-player" };
    SquareScreen m_Screen{ kSize };
    // Headless: no window.
    HostScreen m_MainScreen;
    bool m_Started = false;
};
