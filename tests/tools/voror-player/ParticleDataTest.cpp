// A particle system written by mkplayerdata with a module value set by its
// binding path, played by the headless player and read back through the
// particle binding.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace player_particles
{
// The numbers here are the ones the test below expects back, so change both together: lengthInSec
// 2 is read as a duration of 2, radius 0.5, startDelay 0.25, and the rate of 50 comes back through
// the binding. Each is exact in a binary float, which lets the checks compare without a tolerance.
// The @ numbers refer to object IDs within the same file.
const std::string kParticleSceneData = "file globalgamemanagers\nobject 1 PlayerSettings\n  m_ShowVororSplashScreen 0\nobject 2 InputManager\n"
                          "object 3 TagManager\nobject 7 GraphicsSettings\nobject 8 TimeManager\nobject 9 DelayedCallManager\n"
                          "object 12 QualitySettings\nobject 20 RuntimeInitializeOnLoadManager\n"
                          "object 11 BuildSettings\n  scenes Assets/Main.voror\n  m_Version 5.6.3p4\n"
                          "file globalgamemanagers.assets\nobject 1 PreloadData\n"
                          "file level0\n"
                          "object 1 ParticleSystem\n  m_GameObject @2\n  EmissionModule.rateOverTime.scalar 50\n  lengthInSec 2\n"
                          "  ShapeModule.radius.value 0.5\n  startDelay 0.25\n  SizeModule.enabled 1\n  LightsModule.useParticleColor 0\n"
                          "object 2 GameObject\n  m_Name Sparks\n  m_IsActive true\n  m_Component @3\n  m_Component @1\n  m_Component @4\n"
                          "object 3 Transform\n  m_GameObject @2\n"
                          "object 4 ParticleSystemRenderer\n  m_GameObject @2\n  m_Enabled true\n  m_RenderMode 1\n";
} // namespace player_particles
} // namespace

using namespace player_particles;

// The description is parsed and written to a folder, a separate player process runs on that
// folder, then this process loads level0 from it. The values checked at the end are therefore
// those stored on disk, not the state the player's simulation reached.
TEST(PlayerParticles, ARateSetByPathPlaysAndReadsBackThroughTheBinding)
{
    testsupport::TempFolder folder("voror-player-particles");
    StartPlayerDataClasses();
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(kParticleSceneData, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
    // The player gets 30 frames without a window; its output goes into the same temporary folder,
    // which must outlive both the run and the read-back.
    testsupport::Process player(VR_VOROR_PLAYER, { "--data", folder.root().string(), "--headless", "--frames", "30" }, folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    const int status = player.wait(60);
    const std::string output = player.output();
    EXPECT_EQ(status, 0) << output;
    // Leaving out the first letter matches both "Error" and "error".
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;

    ReadBack read(folder.root().string(), "level0", TypeOf<ParticleSystem>(), {});
    // Fatal, since the next line dereferences the object; that cast is unchecked and relies on the
    // type asked for above.
    ASSERT_NE(read.object, nullptr);
    ParticleSystem& system = static_cast<ParticleSystem&>(*read.object);
    EXPECT_EQ(system.GetDuration(), 2.0f);
    EXPECT_EQ(system.GetModules().shape.radius.value, 0.5f);
    // Paths only the binding names: a stored curve as one value, a flag as a number.
    EXPECT_EQ(system.GetMainSettings().startDelay.scalar, 0.25f);
    EXPECT_TRUE(system.GetModules().size.enabled);
    EXPECT_FALSE(system.GetModules().lights.color) << "stored as \"color\", animated as useParticleColor";
    ParticleSystemPropertyBinding binding;
    animation::GenericBinding generic;
    // The order matters: the path gives a generic binding, BindValue ties that to this system in
    // `bound`, and only then can GetFloatValue read it. Both earlier steps are fatal on failure,
    // so an unbound curve is not read.
    ASSERT_TRUE(binding.GenerateBinding("EmissionModule.rateOverTime.scalar", false, generic));
    BoundCurve bound;
    ASSERT_NE(binding.BindValue(system, generic, bound), nullptr);
    EXPECT_EQ(binding.GetFloatValue(bound), 50.0f);
}
