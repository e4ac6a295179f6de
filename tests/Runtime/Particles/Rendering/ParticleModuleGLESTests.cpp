// The colour and size modules on the software rasteriser: quads of a fixed
// seed growing and fading from white to black over their lives, compared
// with a checked-in picture.
#include "tests/Runtime/Particles/Rendering/ParticleGLESTestSupport.h"

using namespace particletests;

TEST_F(ParticleGLESTest, QuadsGrowAndFadeOverTheirLives)
{
    GreenCamera camera;
    ParticleObject o;
    Fill(o, 100);
    ParticleStorage& p = o.system->GetParticles();
    Rand ages(99);
    for (size_t i = 0; i < 100; ++i)
        p.agePercent[i] = ages.GetFloat() * 100.0f;
    ParticleSystemModuleSet& modules = o.system->GetModules();
    modules.size.enabled = true; // the ramp from 0 at birth to twice the stored size at death
    modules.size.curve.Reset(kMinMaxCurveCurve, 2.0f);
    modules.color.enabled = true;
    const GradientColorKey keys[2] = { { ColorRGBAf(1, 1, 1, 1), 0.0f }, { ColorRGBAf(0, 0, 0, 1), 1.0f } };
    const GradientAlphaKey alphas[2] = { { 1.0f, 0.0f }, { 1.0f, 1.0f } };
    modules.color.gradient.GetOrCreateMaxGradient().SetColorKeys(keys, 2);
    modules.color.gradient.GetOrCreateMaxGradient().SetAlphaKeys(alphas, 2);
    const std::vector<uint8_t> rgb = Render();
    size_t grey = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        grey += rgb[i] == rgb[i + 1] && rgb[i] > 20 && rgb[i] < 235;
    EXPECT_GT(grey, size_t(kSize * kSize / 50)) << "faded particles between white and black";
    EXPECT_EQ(p.color[0], ColorRGBA32(255, 255, 255, 255)) << "the stored colour stays";
    ExpectPicture(rgb, "growing-fading-quads.png");
}

