/*
 * Checks that render settings reach the device as built-in shader vectors and the pass state as
 * keywords, that the ambient probe follows the ambient mode, that out-of-range values are clamped,
 * and that the stored form survives both a round trip and damaged bytes. The fixture gives each
 * test a fresh settings object and a recording device. Builtin reads vectors back from that
 * device, while Keyword looks at the shared shader pass state. Tests write fields directly and
 * then call the update method whose result they read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/DamagedBytes.h"

// Referring to the registrar makes the linker bring in the code that defines it, even from a
// static library. The attribute keeps this otherwise unreferenced pointer from being dropped.
[[gnu::used]] static ModuleClassRegistrar* const kRenderSettingsRegistrar = &gRenderSettingsClass;

namespace
{
    class RenderSettingsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            StartObjectModel();
            ShaderKeywordRegistry::Initialize();
            // The device is installed before the settings object is made, so whatever the settings
            // publish lands in the recorder.
            SetGfxDevice(&device);
            settings = MakeObject<RenderSettings>();
            settings->Reset();
        }
        void TearDown() override
        {
            // The settings go while a device is still installed. The global device is then
            // cleared, because the recorder is a member of the fixture and dies with it.
            Object::DestroySingle(settings);
            SetGfxDevice(nullptr);
        }
        Vector4f Builtin(const char* name) const
        {
            float v[4] = {};
            // A failed lookup has to fail the test here: the array starts as zeros, so a caller
            // expecting 0 would otherwise pass without any vector behind it.
            EXPECT_TRUE(GetBuiltinVectorByName(device, name, v)) << name;
            return Vector4f(v[0], v[1], v[2], v[3]);
        }
        bool Keyword(const char* name) const
        {
            return ShaderFX::GetShaderPassState().keywords.IsEnabled(ShaderKeywordRegistry::GetIndex(name));
        }
        RecordingGfxDevice device;
        RenderSettings* settings = nullptr;
    };
}

TEST_F(RenderSettingsTest, FogOffIgnoresTheMode)
{
    for (int mode : { kFogLinear, kFogExp, kFogExp2 })
    {
        settings->m_FogMode = mode;
        // Fog is switched on first so that switching it off has to replace the values and keyword
        // of the mode, not merely leave defaults in place.
        settings->SetFogEnabled(true);
        settings->SetFogEnabled(false);
        EXPECT_EQ(Builtin("voror_FogStart").x, 10000.0f);
        EXPECT_EQ(Builtin("voror_FogEnd").x, 20000.0f);
        EXPECT_EQ(Builtin("voror_FogDensity").x, 0.0f);
        const Vector4f params = Builtin("voror_FogParams");
        EXPECT_EQ(params.x, 0.0f);
        EXPECT_EQ(params.w, 0.0f);
        EXPECT_FALSE(Keyword("FOG_LINEAR"));
        EXPECT_FALSE(Keyword("FOG_EXP"));
        EXPECT_FALSE(Keyword("FOG_EXP2"));
    }
}

TEST_F(RenderSettingsTest, LinearAndExponentialFogParameters)
{
    settings->m_FogMode = kFogLinear;
    settings->m_LinearFogStart = 0;
    settings->m_LinearFogEnd = 300;
    settings->m_FogDensity = 0.5f;
    settings->SetFogEnabled(true);
    Vector4f p = Builtin("voror_FogParams");
    // x and y scale with the density even in linear mode. z is -1 / (300 - 0) and w is 1, so z *
    // distance + w falls from 1 at distance 0 to 0.5 at 150 and 0 at 300.
    EXPECT_FLOAT_EQ(p.x, 0.5f * 1.2011224f);
    EXPECT_FLOAT_EQ(p.y, 0.5f * 1.442695f);
    EXPECT_FLOAT_EQ(p.z, -1.0f / 300.0f);
    EXPECT_FLOAT_EQ(p.w, 1.0f);
    EXPECT_EQ(Builtin("voror_FogStart").y, 0.0f);
    EXPECT_EQ(Builtin("voror_FogEnd").z, 300.0f);
    EXPECT_TRUE(Keyword("FOG_LINEAR"));
    EXPECT_FALSE(Keyword("FOG_EXP2"));

    // A degenerate span gives no slope instead of a division by zero.
    settings->m_LinearFogEnd = 0.00005f;
    // The start is still 0, so the span is 0.00005: small but not zero. The guard therefore works
    // with a threshold, and it zeroes w together with z.
    settings->UpdateFog();
    p = Builtin("voror_FogParams");
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 0.0f);

    settings->m_FogMode = kFogExp;
    // A single update has to enable the keyword of the new mode and disable that of the previous
    // one.
    settings->UpdateFog();
    p = Builtin("voror_FogParams");
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 0.0f);
    EXPECT_TRUE(Keyword("FOG_EXP"));
    EXPECT_FALSE(Keyword("FOG_LINEAR"));
}

TEST_F(RenderSettingsTest, AmbientProbeByMode)
{
    settings->m_AmbientMode = kAmbientFlat;
    settings->m_AmbientSkyColor = ColorRGBAf(1, 0, 0, 1);
    settings->UpdateAmbientProbe();
    const SphericalHarmonicsL2& p = settings->GetAmbientProbeRuntime();
    // The probe has 9 coefficients for each of 3 colour channels, 27 in all. A uniform red does
    // not vary with direction, so only its constant term at index 0 is non-zero.
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(p.sh[i], i == 0 ? 1.0f : 0.0f, 1e-6f) << i;

    settings->m_AmbientMode = kAmbientCustom;
    // The intensity must not scale a custom probe: coefficient 5 stays 5 and does not become 10.
    settings->m_AmbientIntensity = 2;
    for (int i = 0; i < 27; ++i)
        settings->m_AmbientProbe.sh[i] = float(i);
    settings->UpdateAmbientProbe();
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(settings->GetAmbientProbeRuntime().sh[i], float(i));

    // Gradient: the sky colour above, the ground below.
    settings->m_AmbientMode = kAmbientTrilight;
    settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
    settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
    settings->UpdateAmbientProbe();
    // The light grows from 0 below to 1 above, so the red coefficient that follows y must be
    // positive.
    EXPECT_GT(settings->GetAmbientProbeRuntime().Get(0, 1), 0.0f); // the y term
}

TEST_F(RenderSettingsTest, ConsistencyClamps)
{
    settings->m_FogDensity = 1.5f;
    settings->m_DefaultReflectionResolution = 1;
    settings->m_ReflectionBounces = 9;
    settings->m_LinearFogStart = 20;
    settings->m_LinearFogEnd = 10;
    settings->m_HaloStrength = -1;
    // Each field starts outside its range and moves to the nearest limit. The fog end, which lies
    // before the start, is instead put just past it: 20 + 0.01 = 20.01.
    settings->CheckConsistency();
    EXPECT_EQ(settings->m_FogDensity, 1.0f);
    EXPECT_EQ(settings->m_DefaultReflectionResolution, 2);
    EXPECT_EQ(settings->m_ReflectionBounces, 5);
    EXPECT_FLOAT_EQ(settings->m_LinearFogEnd, 20.01f);
    EXPECT_EQ(settings->m_HaloStrength, 0.0f);
    // Bounces are kept within 1 to 5. The first pass hit the upper limit, this one hits the lower.
    settings->m_ReflectionBounces = 0;
    settings->CheckConsistency();
    EXPECT_EQ(settings->m_ReflectionBounces, 1);
}

TEST_F(RenderSettingsTest, AmbientBuiltinsAndFogAmount)
{
    settings->m_AmbientSkyColor = ColorRGBAf(0.4f, 0.2f, 0.8f, 1);
    settings->SetupAmbientBuiltins(device);
    const Vector4f ambient = Builtin("glstate_lightmodel_ambient");
    // This vector holds half the sky colour, alpha included: 0.4 gives 0.2 and 1 gives 0.5. The
    // separate sky vector keeps the full value.
    EXPECT_FLOAT_EQ(ambient.x, 0.2f);
    EXPECT_FLOAT_EQ(ambient.w, 0.5f);
    EXPECT_FLOAT_EQ(Builtin("voror_AmbientSky").z, 0.8f);
    // Density times distance is 0.5 * 2 = 1, and its square is still 1, so the amount is 1 - e^-1,
    // about 0.632.
    EXPECT_NEAR(ExpSquaredFogAmount(0.5f, 2.0f), 1.0f - std::exp(-1.0f), 1e-6f);
}

TEST_F(RenderSettingsTest, StoredFormRoundTrips)
{
    settings->m_Fog = true;
    settings->m_FogMode = kFogLinear;
    settings->m_LinearFogEnd = 123;
    // Index 26 is the last coefficient, so a probe stored short would show up here.
    settings->m_AmbientProbe.sh[26] = 7;
    settings->m_AmbientMode = kAmbientFlat;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*settings, bytes, kSkipOwnerLinks, nullptr));
    RenderSettings* copy = MakeObject<RenderSettings>();
    ReadStoredObject(*copy, bytes);
    EXPECT_TRUE(copy->m_Fog);
    EXPECT_EQ(copy->m_FogMode, kFogLinear);
    EXPECT_EQ(copy->m_LinearFogEnd, 123.0f);
    EXPECT_EQ(copy->m_AmbientProbe.sh[26], 7.0f);
    EXPECT_EQ(copy->m_AmbientMode, kAmbientFlat);
    testsupport::ForEachDamagedCopy(bytes, "VR_LIGHT_FUZZ_RUNS", 300, 47u, [&](const dynamic_array<uint8_t>& damaged) {
        ReadStoredObject(*copy, damaged);
        // Damaged bytes can put any value in the fields, so the clamps run before the updates use
        // them. A NaN density would fail both comparisons below.
        copy->CheckConsistency();
        EXPECT_GE(copy->m_FogDensity, 0.0f);
        EXPECT_LE(copy->m_FogDensity, 1.0f);
        copy->UpdateFog();
        copy->UpdateAmbientProbe();
    });
    Object::DestroySingle(copy);
}
