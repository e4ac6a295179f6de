// The shape module end to end: a system of a fixed seed emitting from the
// rim of a disc with no speed, updated and drawn by a camera on the software
// rasteriser, shows its particles on the ring and none at the centre.
#include "tests/Runtime/Particles/Rendering/ParticleGLESTestSupport.h"

using namespace particletests;

TEST_F(ParticleGLESTest, DiscRimParticlesDrawARing)
{
    GreenCamera camera;
    ParticleObject o;
    Fill(o, 0);
    ParticleSystem& system = *o.system;
    ParticleSystemMainSettings& settings = system.GetMainSettings();
    settings.autoRandomSeed = false;
    settings.randomSeed = 4321;
    ParticleSystemModuleSet& modules = system.GetModules();
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.startSize.Reset(kMinMaxCurveScalar, 0.3f);
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 400.0f);
    modules.shape.type = kShapeDiscRim;
    modules.shape.radius.value = 3.0f;
    system.CheckConsistency();
    system.Play(false);
    for (int frame = 0; frame < 10; ++frame)
        system.UpdateNow(0, 0, 0.02f);
    const size_t count = system.GetParticleCount();
    ASSERT_GT(count, 40u);
    ParticleStorage& p = system.GetParticles();
    for (size_t i = 0; i < count; ++i)
        ASSERT_NEAR(std::hypot(p.position[0][i], p.position[1][i]), 3.0f, 1e-3f) << i;
    o.renderer->RefreshSceneState();
    GetRendererUpdateManager().UpdateAll(GetRendererSceneTable());

    const std::vector<uint8_t> rgb = Render();
    // 10 units across kSize pixels: the ring at 3 units, the centre within 1.5.
    size_t centre = 0, ring = 0;
    const float perUnit = float(kSize) / 10.0f;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const size_t at = (size_t(y) * kSize + size_t(x)) * 3;
            const bool drawn = rgb[at] != 0 || rgb[at + 1] != 255 || rgb[at + 2] != 0;
            const float r = std::hypot(float(x) + 0.5f - kSize / 2.0f, float(y) + 0.5f - kSize / 2.0f) / perUnit;
            centre += drawn && r < 1.5f;
            ring += drawn && std::fabs(r - 3.0f) < 0.3f;
        }
    EXPECT_EQ(centre, 0u);
    EXPECT_GT(ring, size_t(kSize * kSize / 100));
}
