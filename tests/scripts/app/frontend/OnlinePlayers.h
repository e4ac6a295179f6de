#pragma once
// Two app players in online play against our game server: the game scene
// with the online client and the online probe, which hands its lobby the
// server record the web API would give (the server's host and port, a pair's
// token), prints the console's hashes and plays "pause" and "resume" lines.
// The loopback online tests' (the test-network ones play the app's road:
// NetworkRoad.h).
#include <map>
#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/framework/PopupProbe.h"
#include "tests/scripts/app/frontend/OnlineProbe.h"
#include "tests/scripts/app/frontend/ProbeScene.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace onlineplayers
{

// The writer reads the scripts' fields from the modules the player runs.
inline void RegisterModules()
{
    RegisterEngineApiModule();
    RegisterUIModule();
    RegisterAppModule();
    RegisterPopupProbeModule();
    RegisterOnlineProbeModule();
}

// The player's data: the game scene against the server at host:port, the
// probe's command file, hashes printed for frames hashFrom … hashTo.
inline bool WritePlayer(const std::string& folder, const std::string& serverHost, int serverPort,
                        const std::string& commands, int hashFrom, int hashTo, std::string& error)
{
    probescene::ProbeScene scene;
    scene.probeAssembly = "OnlineProbe.dll";
    scene.probeClass = "OnlineProbe";
    scene.online = true;
    scene.probeFields = "  host @102\n  lobbyTemplate @80\n  gameScreen @120\n  driver @123\n  statusManager @124\n"
                        "  serverHost " + serverHost + "\n  token e2e-pair\n  serverPort " + std::to_string(serverPort) +
                        "\n  hashFrom " + std::to_string(hashFrom) + "\n  hashTo " + std::to_string(hashTo) +
                        "\n  commands " + commands + "\n";
    PlayerDataDescription description;
    return ParsePlayerDataDescription(probescene::ProbeSceneDescription(scene), description, error) &&
           WritePlayerData(description, folder, error);
}

inline std::map<long, std::string> Hashes(const std::string& output)
{
    return probescene::PrintedHashes(output, "OnlineProbe");
}

} // namespace onlineplayers
