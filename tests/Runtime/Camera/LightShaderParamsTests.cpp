/*
 * Checks the constants and keywords that light setup writes for vertex-lit, pixel and forward base
 * passes, and the light sums and scores used per object. LightFixture builds a light record
 * together with the active entry that refers to it; the setup functions write to a recording
 * device, and Builtin and Has read the results back. Tests that run two setups on one keyword set
 * also check that the second clears what the first enabled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightShaderParams.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
    constexpr float kPi = 3.14159265358979f;

    struct LightFixture
    {
        // The active entry points at this member, so a fixture must stay where it was built; a
        // copy would refer to the data of the original.
        SharedLightData data{ kMemBaseObject };
        ActiveLight active;
        explicit LightFixture(int type, const Vector3f& position = Vector3f(0, 0, 0), float spotAngle = 30)
        {
            data.m_Type = type;
            data.m_SpotAngle = spotAngle;
            data.m_LocalToWorld.SetTranslate(position);
            // The negated translation is a full inverse only because the fixture neither rotates
            // nor scales.
            data.m_WorldToLocal.SetTranslate(position * -1.0f);
            // Runs after the type and angle are set, since the derived terms are computed from
            // them; a test that changes the record later must call it again.
            data.Precalc();
            active.lightData = &data;
            active.type = type;
            active.fade = 1;
        }
    };

    Vector4f Builtin(const GfxDevice& device, const char* name)
    {
        float v[4] = {};
        // A failed EXPECT lets the function go on to its return; ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(GetBuiltinVectorByName(device, name, v)) << name;
        return Vector4f(v[0], v[1], v[2], v[3]);
    }

    bool Has(const ShaderKeywordSet& k, const char* name)
    {
        ShaderKeywordRegistry::Initialize(); // the built-in names at their fixed bits
        return k.IsEnabled(ShaderKeywordRegistry::GetIndex(name));
    }
}

TEST(LightShaderParams, SpotAttenuationOfVertexLitPasses)
{
    RecordingGfxDevice device;
    ShaderKeywordSet keywords;
    LightFixture spot(kLightSpot, Vector3f(0, 0, 0), 60);
    LightFixture point(kLightPoint, Vector3f(1, 2, 3));
    const ActiveLight* lights[] = { &spot.active, &point.active };
    SetupVertexLitLights(VertexLitLights{ lights, nullptr, 2 }, LightPassTarget{ device, keywords, nullptr });
    const Vector4f atten = Builtin(device, "voror_LightAtten0");
    // The 60 degree cone has a half angle of 30. The second term is the inverse of the gap between
    // the cosines of 15 and 30 degrees, 1 / 0.0999 or about 10; dividing by so small a number
    // magnifies rounding, hence the wider tolerance.
    EXPECT_NEAR(atten.x, std::cos(30.0f * kPi / 180), 1e-6f);
    EXPECT_NEAR(atten.y, 1.0f / (std::cos(15.0f * kPi / 180) - std::cos(30.0f * kPi / 180)), 1e-3f);
    EXPECT_NEAR(atten.z, 25.0f / 100.0f, 1e-6f);
    EXPECT_EQ(atten.w, 100.0f);
    // A point light has no cone and gets -1, the lowest value a cosine can take.
    EXPECT_EQ(Builtin(device, "voror_LightAtten1").x, -1.0f);
    EXPECT_EQ(Builtin(device, "voror_VertexLightParams").x, 2.0f);
    const Vector4f unused = Builtin(device, "voror_LightPosition5");
    EXPECT_EQ(unused.z, 1.0f);
    // With a spot and a point light in the same pass, SPOT is chosen and POINT stays off.
    EXPECT_TRUE(Has(keywords, "SPOT"));
    EXPECT_FALSE(Has(keywords, "POINT"));

    // Only directional lights: no light keyword.
    LightFixture sun(kLightDirectional);
    const ActiveLight* suns[] = { &sun.active };
    SetupVertexLitLights(VertexLitLights{ suns, nullptr, 1 }, LightPassTarget{ device, keywords, nullptr });
    EXPECT_FALSE(Has(keywords, "SPOT"));
    EXPECT_FALSE(Has(keywords, "POINT"));
    EXPECT_FALSE(Has(keywords, "DIRECTIONAL"));
}

TEST(LightShaderParams, DirectionalWithoutCookieKeepsTheLightMatrix)
{
    RecordingGfxDevice device;
    ShaderKeywordSet keywords;
    int slot = 0;
    ASSERT_TRUE(FindBuiltinMatrix("voror_WorldToLight", slot));
    Matrix4x4f marker;
    marker.SetScale(Vector3f(7, 7, 7));
    // Plants a scale of 7 that no light would produce, so an untouched matrix can be told from one
    // that was written again.
    device.GetBuiltinParamValues().matrices[slot] = marker;
    LightFixture sun(kLightDirectional);
    SetupPixelLight(sun.data, LightPassTarget{ device, keywords, nullptr }, nullptr, nullptr, nullptr, 1.0f);
    EXPECT_TRUE(device.GetBuiltinParamValues().matrices[slot].CompareApproximately(marker, 0));
    EXPECT_TRUE(Has(keywords, "DIRECTIONAL"));
    // With no rotation the light shines along +z, and the stored vector points back towards it.
    EXPECT_EQ(Builtin(device, "_WorldSpaceLightPos0").z, -1.0f);

    // A point light's matrix scales by the range.
    LightFixture point(kLightPoint, Vector3f(0, 0, 5));
    SetupPixelLight(point.data, LightPassTarget{ device, keywords, nullptr }, nullptr, nullptr, nullptr, 1.0f);
    // The point is 5 away from the light at z = 5; divided by the range of 10 that gives 0.5.
    const Vector3f inLight = device.GetBuiltinParamValues().matrices[slot].MultiplyPoint3(Vector3f(0, 0, 10));
    EXPECT_NEAR(inLight.z, 0.5f, 1e-6f);
    EXPECT_TRUE(Has(keywords, "POINT"));
    EXPECT_FALSE(Has(keywords, "DIRECTIONAL"));
}

TEST(LightShaderParams, ForwardBaseVertexLightLanes)
{
    RecordingGfxDevice device;
    ShaderKeywordSet keywords;
    LightFixture a(kLightPoint, Vector3f(1, 2, 3)), b(kLightPoint, Vector3f(4, 5, 6));
    ForwardBaseLights block;
    block.vertexLights[0] = &a.active;
    block.vertexLights[1] = &b.active;
    block.vertexLightCount = 2;
    SetupForwardBaseLights(block, LightPassTarget{ device, keywords, nullptr }, nullptr, nullptr);
    const Vector4f x = Builtin(device, "voror_4LightPosX0"), at = Builtin(device, "voror_4LightAtten0");
    // Each vector holds one coordinate for four lights: x is 1 and 4 for the two lights, then 0
    // for the free lanes, whose attenuation is 1.
    EXPECT_EQ(x.x, 1.0f);
    EXPECT_EQ(x.y, 4.0f);
    EXPECT_EQ(x.z, 0.0f);
    EXPECT_EQ(x.w, 0.0f);
    EXPECT_EQ(at.z, 1.0f);
    EXPECT_EQ(at.w, 1.0f);
    EXPECT_TRUE(Has(keywords, "VERTEXLIGHT_ON"));
    // No main light: position and colour zero.
    EXPECT_EQ(Builtin(device, "_LightColor0").x, 0.0f);

    // The pointers stay in the array, so the count alone must decide that there are no vertex
    // lights.
    block.vertexLightCount = 0;
    SetupForwardBaseLights(block, LightPassTarget{ device, keywords, nullptr }, nullptr, nullptr);
    EXPECT_FALSE(Has(keywords, "VERTEXLIGHT_ON"));
}

TEST(LightShaderParams, LargeObjectsGetAPointLightScaledDown)
{
    LightFixture point(kLightPoint, Vector3f(0, 0, 0));
    point.data.m_Range = 2;
    point.data.Precalc();
    SphericalHarmonicsL2 small{}, large{};
    AddLightToBlock(AABB(Vector3f(0, 0, 1), Vector3f(1, 0, 0)), point.data, small, 1.0f);
    AddLightToBlock(AABB(Vector3f(0, 0, 1), Vector3f(4, 0, 0)), point.data, large, 1.0f);
    // |e|² = 16 > r² = 4: the falloff term at s = 16 times 4/16.
    const float kSmall = 1.0f / (1.0f + 25.0f * 1.0f / 4.0f);
    const float kLarge = 1.0f / (1.0f + 25.0f * 16.0f / 4.0f) * 4.0f / 16.0f;
    // Both boxes have the same centre, so colour and direction cancel in the ratio and the falloff
    // remains: 1 / 7.25 = 0.138 for the small box, 1 / 101 / 4 = 0.0025 for the large one, a ratio
    // of about 0.018.
    EXPECT_NEAR(large.sh[0] / small.sh[0], kLarge / kSmall, 1e-4f);
}

TEST(LightShaderParams, ScoresRankByRenderMode)
{
    LightFixture a(kLightPoint, Vector3f(0, 0, 0)), b(kLightPoint, Vector3f(0, 0, 0));
    a.active.luminance = b.active.luminance = 1;
    a.active.positionRange = b.active.positionRange = Vector4f(0, 0, 0, 10);
    b.active.renderMode = kLightRenderModeImportant;
    // At distance 5 with range 10 the score is 1 / (1 + 25 * 25 / 100) = 0.138. The same light
    // marked important must exceed 1000, so distance cannot rank it below an ordinary one like
    // this.
    EXPECT_NEAR(LightScoreForObject(a.active, Vector3f(0, 0, 5)), 1.0f / (1.0f + 25.0f * 0.25f), 1e-6f);
    EXPECT_GT(LightScoreForObject(b.active, Vector3f(0, 0, 5)), 1000.0f);
}
