// A particle system's cycle in a scene the player's test build runs headless:
// white particles that live 0.3 s, 100 a second at the centre of an
// orthographic camera's black view, in a cycle of 0.5 s, with the probe
// ParticleStateProbe on the system's object printing whether the system plays.
// Early in the first cycle the centre is white either way. Well after the
// cycle's end a system that does not loop has stopped (it stopped emitting at
// the end, its last particles died, and the system is off the active list)
// and its centre is black; a looping one still plays and shines.
#include <gtest/gtest.h>

#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/PlayerScene.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace particle_cycle
{
std::string Scene(bool looping)
{
    return testsupport::SceneManagers("Sparks", { "ParticleStateProbe" }) + R"(
file sharedassets0.assets
object 1 Material
  m_Name White
  m_Shader builtin:Unlit/Texture

file level0
)" + testsupport::OrthographicCamera(1) + R"(
object 10 GameObject
  m_Name Sparks
  m_IsActive true
  m_Component @11
  m_Component @12
  m_Component @13
  m_Component @14
object 11 Transform
object 12 ParticleSystem
  lengthInSec 0.5
  looping )" +
           std::string(looping ? "true" : "false") + R"(
  InitialModule.startLifetime.scalar 0.3
  InitialModule.startSpeed.scalar 0
  InitialModule.startSize.scalar 0.5
  ShapeModule.enabled false
  EmissionModule.rateOverTime.scalar 100
object 13 ParticleSystemRenderer
  m_Enabled true
  m_Materials @sharedassets0.assets:1
object 14 ScriptBehaviour
  m_Enabled true
  m_Script @globalgamemanagers.assets:2
)";
}

struct Frame
{
    int centre = -1;   // the centre's brightness, -1 without a picture
    std::string state; // the probe's last line, after its name
    std::string log;
};

Frame After(const testsupport::TempFolder& folder, int frames)
{
    Frame f;
    testsupport::Picture picture;
    if (testsupport::RenderSceneFrame(VR_VOROR_PLAYER_PROBES, folder, 160, 120, frames, picture, f.log))
    {
        const uint8_t* p = &picture.rgb[(size_t(60) * picture.width + 80) * 3];
        f.centre = (int(p[0]) + int(p[1]) + int(p[2])) / 3;
    }
    const std::string name = "ParticleStateProbe ";
    const size_t at = f.log.rfind(name);
    if (at != std::string::npos)
        f.state = f.log.substr(at + name.size(), f.log.find('\n', at) - at - name.size());
    return f;
}
} // namespace particle_cycle
} // namespace

TEST(ParticleCycleScene, ASystemThatDoesNotLoopStopsAtItsCyclesEnd)
{
    using namespace particle_cycle;
    RegisterProbeScriptModule();
    StartPlayerDataClasses();
    struct Case
    {
        bool looping;
        bool litLate;
        const char* lateState;
    };
    for (const Case c : { Case{ false, false, "playing=0 particles=0" }, Case{ true, true, "playing=1" } })
    {
        SCOPED_TRACE(c.looping ? "looping" : "not looping");
        testsupport::TempFolder folder("particle-cycle-scene");
        PlayerDataDescription description;
        std::string error;
        ASSERT_TRUE(ParsePlayerDataDescription(Scene(c.looping), description, error)) << error;
        ASSERT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;
        // 0.2 s in: emitting. 1.2 s in: more than a cycle and a lifetime past the first's end.
        const Frame early = After(folder, 12);
        EXPECT_GT(early.centre, 200) << early.log;
        EXPECT_EQ(early.state.rfind("playing=1", 0), 0u) << early.log;
        const Frame late = After(folder, 60);
        ASSERT_GE(late.centre, 0) << late.log;
        EXPECT_EQ(late.centre > 200, c.litLate) << late.centre << "\n" << late.log;
        EXPECT_EQ(late.state.rfind(c.lateState, 0), 0u) << late.state << "\n" << late.log;
    }
}
