#pragma once

// The player started in this process through the host, on a device of the
// test's: the player's services over the test's player data, the host's main
// screen registered with its display manager as the application controller
// registers it at launch, and the engine up to its graphics start (the test
// loads the first scene and runs the frames). Ending it shuts the engine
// down; the test then resets the host's interface.

#include <string>

#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/EngineHost.h"
#include "Runtime/GameCode/Player.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "tools/voror-player/PlayerServices.h"

class InProcessPlayer
{
public:
    InProcessPlayer() = default;
    InProcessPlayer(const InProcessPlayer&) = delete;
    InProcessPlayer& operator=(const InProcessPlayer&) = delete;
    ~InProcessPlayer()
    {
        if (m_Started)
            EngineCleanupOnTerminate();
        DisplayManager::Destroy();
    }

    // Starts the engine on `dataFolder` (the player data's root) with `device`.
    bool Start(const std::string& dataFolder, GfxDevice* device)
    {
        EngineServices services;
        services.runtimeInitialize = [] { PlayerInitRuntime(); };
        // The built-in resources are the player's own, next to voror-player.
        services.initNoGraphics = [dataFolder](const std::string&, const std::string& bundle) {
            return PlayerInitEngineNoGraphics(dataFolder.c_str(), bundle.c_str());
        };
        services.createGfxDevice = [device] {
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
        DisplayManager::Instance().registerScreen(&mainScreen);
        EngineInitApplicationGraphics(false);
        DisplayManager::Instance().updateDisplayListInVoror();
        return true;
    }

    // Headless: no window.
    HostScreen mainScreen;

private:
    bool m_Started = false;
};
