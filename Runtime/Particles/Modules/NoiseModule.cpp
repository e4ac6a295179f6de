/*
 * Holds the noise settings within their limits and runs one noise pass over a range of particles.
 * The constructor fills in the defaults and CheckConsistency clamps the values. Update moves the
 * scroll offset if asked, then passes the module itself to ApplyParticleNoise together with the
 * seed and the number of dimensions.
 */
#include "Runtime/Particles/Modules/NoiseModule.h"

#include <algorithm>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Particles/Modules/ParticleNoise.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

namespace
{
// The straight line from −1 at 0 to 1 at 1: a remap that changes nothing.
void ResetRemap(MinMaxCurve& curve)
{
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    Keyframe keys[2] = { Keyframe(0.0f, -1.0f), Keyframe(1.0f, 1.0f) };
    // A rise of 2 over a time of 1 is a slope of 2, so the tangents follow the straight line: 0.25
    // maps to −0.5.
    keys[0].outSlope = keys[1].inSlope = 2.0f;
    curve.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
    curve.BuildOptimizedCurves();
}

// NaN reads as the low end: clamp would keep it.
float ClampStored(float v, float lo, float hi)
{
    return v == v ? std::clamp(v, lo, hi) : lo;
}
}

void NoiseModule::ResetToDefaults()
{
    enabled = false;
    strength.Reset(kMinMaxCurveScalar, 1.0f);
    strengthY.Reset(kMinMaxCurveScalar, 1.0f);
    strengthZ.Reset(kMinMaxCurveScalar, 1.0f);
    frequency = 0.5f;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    ResetRemap(remap);
    ResetRemap(remapY);
    ResetRemap(remapZ);
    remapEnabled = false;
}

void NoiseModule::CheckConsistency()
{
    for (MinMaxCurve* c : { &strength, &strengthY, &strengthZ, &scrollSpeed, &remap, &remapY, &remapZ })
    {
        c->scalar = ClampStored(c->scalar, -100000.0f, 100000.0f);
        c->BuildOptimizedCurves();
    }
    frequency = ClampStored(frequency, 0.0001f, 100000.0f);
    octaves = std::clamp(octaves, int32_t(kMinOctaves), int32_t(kMaxOctaves));
    octaveMultiplier = ClampStored(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = ClampStored(octaveScale, 1.0f, 4.0f);
    quality = std::clamp(quality, int32_t(0), int32_t(2));
}

void NoiseModule::Update(const ParticleSystemMainSettings& settings, ParticleStorage& storage, size_t first, size_t end, float dt,
    bool advance, float cycleTime, int32_t instanceID)
{
    // In a cycle of 5 seconds, a time of 2.5 samples the curve at 0.5; a speed of 0.5 with a dt of
    // 0.02 then adds 0.01. The offset moves even if the quality is rejected below.
    if (advance)
        scrollOffset += dt * scrollSpeed.Evaluate(cycleTime / settings.lengthInSec, 1.0f);
    if (quality < 0 || quality > 2)
    {
        DebugLogMessage("Unexpected number of dimensions passed to particle noise", 0, "", 0, kLogModeError, instanceID);
        return;
    }
    // Quality 0, 1 or 2 becomes one, two or three dimensions.
    ApplyParticleNoise(*this, storage, uint32_t(settings.randomSeed), first, end, quality + 1);
}

// Row order is the animation index. Damping uses the non-zero rule, so a value of 0.0005 turns it
// on but would leave `enabled` off.
const ModuleBindingRow<NoiseModule> NoiseModulePropertyBindings::kRows[12] = {
    BindFlag<NoiseModule>("NoiseModule.enabled", &NoiseModule::enabled),
    BindCurve<NoiseModule>("NoiseModule.strength.scalar", &NoiseModule::strength),
    BindCurve<NoiseModule>("NoiseModule.strengthY.scalar", &NoiseModule::strengthY),
    BindCurve<NoiseModule>("NoiseModule.strengthZ.scalar", &NoiseModule::strengthZ),
    BindFloat<NoiseModule>("NoiseModule.frequency", &NoiseModule::frequency),
    BindFlag<NoiseModule>("NoiseModule.damping", &NoiseModule::damping, kRowNonZeroFlag),
    BindFloat<NoiseModule>("NoiseModule.octaveMultiplier", &NoiseModule::octaveMultiplier),
    BindFloat<NoiseModule>("NoiseModule.octaveScale", &NoiseModule::octaveScale),
    BindCurve<NoiseModule>("NoiseModule.scrollSpeed.scalar", &NoiseModule::scrollSpeed),
    BindCurve<NoiseModule>("NoiseModule.remap.scalar", &NoiseModule::remap),
    BindCurve<NoiseModule>("NoiseModule.remapY.scalar", &NoiseModule::remapY),
    BindCurve<NoiseModule>("NoiseModule.remapZ.scalar", &NoiseModule::remapZ),
};
