/*
 * Checks the completion level computed for a cubemap size and mip, and that blending and
 * convolving refuse to run without their shaders or textures. The numeric test needs no objects;
 * the other produces one render texture.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

TEST(CubemapFilters, CompletionLevelsFollowTheBlurRadius)
{
    struct Case
    {
        int size, mip;
        float level;
    };
    // For size 128 the level stops at 7, which is log2(128), so mips 6 and 7 give the same result.
    const Case cases[] = {
        { 128, 1, 2.063f }, { 128, 2, 3.984f }, { 128, 3, 5.072f }, { 128, 4, 5.851f }, { 128, 5, 6.414f }, { 128, 6, 7.0f },
        { 128, 7, 7.0f }, { 16, 1, -0.937f },
        // Below one pixel of blur the level stays at -1.
        { 2, 0, -1.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CubemapCompletionLevel(c.size, c.mip), c.level, 2e-3f) << c.size << " mip " << c.mip;
}

TEST(CubemapFilters, MissingShadersAndTexturesAreRefused)
{
    StartObjectModel();
    ForgetCubemapFilterMaterials();
    RenderTexture* cube = MakeObject<RenderTexture>();
    EXPECT_FALSE(CubemapBlend(nullptr, nullptr, cube, 0.5f));
    // Both textures are given here, so only the missing shader can cause the -1.
    EXPECT_EQ(CubemapConvolve(cube, cube, 0, 63, 1, 1, false), -1);
    EXPECT_EQ(CubemapConvolve(nullptr, cube, 0, 63, 1, 1, false), -1);
    EXPECT_EQ(CubemapConvolve(cube, nullptr, 0, 63, 1, 1, false), -1);
    Object::DestroySingle(cube);
}
