// The game scene of the app's data as the probe players run it: its game
// screen hidden until the lobby starts play, with a hub, the mode, lobby and
// status popups, the driver on a runner thread and a probe component of the
// test's; online, also the online client and the pause menu (the lobby's
// template). The probe's fields come as description lines.
#pragma once

#include <string>
#include <vector>

namespace probescene
{
struct ProbeScene
{
    std::string probeAssembly; // "OnlineDelayProbe.dll"
    std::string probeClass;    // "OnlineDelayProbe"
    bool online = false;
    // The probe's own field lines ("  role 1\n..."); the scene's objects are
    // @102 the hub, @112 the screen, @84 the mode popup, @80 the lobby
    // template, @120 the game screen, @123 the driver, @124 the status manager.
    std::string probeFields;
};

std::string ProbeSceneDescription(const ProbeScene& scene);

// A probe player's arguments for its data in `folder`, headless and small;
// its frame bound only ends a run the test lost.
inline std::vector<std::string> ProbePlayerArguments(const std::string& folder)
{
    return {"--data", folder, "--headless", "--size", "160x120", "--frames", "30000"};
}
} // namespace probescene
