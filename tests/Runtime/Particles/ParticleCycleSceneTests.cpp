// A particle system's cycle in a scene the headless player runs: white
// particles that live 0.3 s, 100 a second at the centre of an orthographic
// camera's black view, in a cycle of 0.5 s. Early in the first cycle the
// centre is white either way; well after its end it is black for a system
// that does not loop (it stopped emitting at the cycle's end and its last
// particles died) and still white for one that loops.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/PlayerScene.h"

namespace
{
namespace particle_cycle
{
std::string Scene(bool looping)
{
    return testsupport::SceneManagers("Sparks") + R"(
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
)";
}

// The centre's brightness after `frames` steps, -1 without a picture.
int CentreAfter(const testsupport::TempFolder& folder, int frames, std::string& log)
{
    testsupport::Picture picture;
    if (!testsupport::RenderSceneFrame(VR_VOROR_PLAYER, folder, 160, 120, frames, picture, log))
        return -1;
    const uint8_t* p = &picture.rgb[(size_t(60) * picture.width + 80) * 3];
    return (int(p[0]) + int(p[1]) + int(p[2])) / 3;
}
} // namespace particle_cycle
} // namespace

TEST(ParticleCycleScene, ASystemThatDoesNotLoopStopsEmittingAtItsCyclesEnd)
{
    using namespace particle_cycle;
    struct Case
    {
        bool looping;
        bool litLate;
    };
    for (const Case c : { Case{ false, false }, Case{ true, true } })
    {
        SCOPED_TRACE(c.looping ? "looping" : "not looping");
        testsupport::TempFolder folder("particle-cycle-scene");
        const testsupport::RunResult made = testsupport::MakeSceneData(VR_MKPLAYERDATA, folder, Scene(c.looping));
        ASSERT_EQ(made.exitCode, 0) << made.describe();
        std::string log;
        // 0.2 s in: emitting. 1.2 s in: two cycle lengths past the first's end.
        EXPECT_GT(CentreAfter(folder, 12, log), 200) << log;
        const int late = CentreAfter(folder, 60, log);
        ASSERT_GE(late, 0) << log;
        if (c.litLate)
            EXPECT_GT(late, 200) << log;
        else
            EXPECT_LT(late, 20) << log;
    }
}
