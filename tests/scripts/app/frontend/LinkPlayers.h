#pragma once
// Two app players in local link play: the game scene with the link probe,
// which opens the lobby as host (printing its room code) or as the joiner
// (typing the code it is given), prints the console's hashes and plays
// "pause" and "resume" lines. The loopback link player tests' (the
// test-network ones play the app's road: NetworkRoad.h).
#include <map>
#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/framework/PopupProbe.h"
#include "tests/scripts/app/frontend/LinkProbe.h"
#include "tests/scripts/app/frontend/ProbeScene.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace linkplayers
{

constexpr int kHost = 1, kJoiner = 2;

// The writer reads the scripts' fields from the modules the player runs.
inline void RegisterModules()
{
    RegisterEngineApiModule();
    RegisterUIModule();
    RegisterAppModule();
    RegisterPopupProbeModule();
    RegisterLinkProbeModule();
}

// The player's data: the game scene with the link probe in `role` on the
// link port, the joiner typing `code`, hashes for frames hashFrom … hashTo.
inline bool WritePlayer(const std::string& folder, int role, int port, const std::string& code,
                        const std::string& commands, int hashFrom, int hashTo, std::string& error)
{
    probescene::ProbeScene scene;
    scene.probeAssembly = "LinkProbe.dll";
    scene.probeClass = "LinkProbe";
    scene.probeFields = "  host @102\n  screen @112\n  modeSelect @84\n  gameScreen @120\n  driver @123\n  statusManager @124\n  role " +
                        std::to_string(role) + "\n  port " + std::to_string(port) + "\n  hashFrom " + std::to_string(hashFrom) +
                        "\n  hashTo " + std::to_string(hashTo) + "\n";
    if (!code.empty()) scene.probeFields += "  code " + code + "\n";
    scene.probeFields += "  commands " + commands + "\n";
    PlayerDataDescription description;
    return ParsePlayerDataDescription(probescene::ProbeSceneDescription(scene), description, error) &&
           WritePlayerData(description, folder, error);
}

inline std::map<long, std::string> Hashes(const std::string& output)
{
    return probescene::PrintedHashes(output, "LinkProbe");
}

// The word after "LinkProbe code ", or "" while none is printed.
inline std::string PrintedCode(const std::string& output)
{
    const std::string prefix = "LinkProbe code ";
    const size_t at = output.find(prefix);
    if (at == std::string::npos) return std::string();
    const size_t end = output.find('\n', at);
    return end == std::string::npos ? std::string() : output.substr(at + prefix.size(), end - at - prefix.size());
}

} // namespace linkplayers
