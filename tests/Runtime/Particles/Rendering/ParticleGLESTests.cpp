// Particles drawn by a camera on the software rasteriser: a hundred white
// camera-facing quads from a fixed seed compared with a checked-in picture,
// and nothing drawn for a hidden system or one without particles.

#include "tests/Runtime/Particles/Rendering/ParticleGLESTestSupport.h"

using namespace particletests;

TEST_F(ParticleGLESTest, AHundredFacingQuadsMatchThePicture)
{
    GreenCamera camera;
    ParticleObject o;
    Fill(o, 100);
    const std::vector<uint8_t> rgb = Render();
    EXPECT_GT(CountNonGreen(rgb), size_t(kSize * kSize / 10));

    ExpectPicture(rgb, "facing-quads.png");
}

TEST_F(ParticleGLESTest, HiddenOrEmptySystemsDrawNothing)
{
    GreenCamera camera;
    {
        ParticleObject hidden;
        Fill(hidden, 100);
        hidden.renderer->GetSettingsForWrite().renderMode = kParticleRenderHidden;
        EXPECT_EQ(CountNonGreen(Render()), 0u);
    }
    ParticleObject empty;
    Fill(empty, 0);
    EXPECT_EQ(CountNonGreen(Render()), 0u);
}
