/*
 * Adds angular velocity to particles from curves over their age or their speed, each contribution
 * signed by the particle's random turning direction. Both Update methods go through
 * AddAngularVelocity and differ only in the curve times they hand it and in their random stream.
 * CatchUpNewParticles instead adds the rotation already gathered by particles born with an age,
 * using the integral of the same curves. The tables at the end bind the modules' animatable
 * values.
 */
#include "Runtime/Particles/Modules/RotationModule.h"

#include <algorithm>
#include "Runtime/Particles/Modules/BySpeed.h"
#include "Runtime/Particles/Modules/CurveIntegral.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
// Shared by both modules, so a particle turns the same way in each. The curve streams differ from
// it, which keeps a particle's speed of turning apart from its direction.
const uint32_t kDirectionStream = 0xFF2BB1A4u;
const uint32_t kRotationStream = 0x6AED452Eu;
const uint32_t kRotationBySpeedStream = 0xDEC4AEA1u;

// Both modules' step: `times` gives the four curve times from a particle.
template<class Times>
void AddAngularVelocity(const MinMaxCurve* const curves[3], bool separateAxes, ParticleStorage& storage, size_t first, size_t end,
    float randomizeDirection, uint32_t stream, const Times& times)
{
    if (!storage.HasAngularVelocity() || first >= end)
        return;
    const uint32_t* seeds = storage.randomSeed.data();
    // Without separate axes, or without 3D rotation in the storage, only index 2 (z) runs, fed by
    // `curve`.
    const int firstAxis = separateAxes && storage.Has3DRotation() ? 0 : 2;
    bool random = false;
    for (int a = firstAxis; a < 3; ++a)
        random = random || curves[a]->UsesRandomValue();
    float r[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (size_t i = first; i < end; i += 4)
    {
        const size_t lanes = std::min<size_t>(4, end - i);
        float t[4], sign[4];
        uint32_t seed[4];
        times(i, end, t);
        // Spare lanes of a short last group repeat the last particle, so no seed beyond the range
        // is read.
        for (size_t l = 0; l < 4; ++l)
            seed[l] = seeds[i + std::min(l, lanes - 1)];
        // The curves without a random mode never read r: skip its draw.
        if (random)
            ParticleRandom4(seed, stream, r);
        ParticleRotationSigns4(seed, randomizeDirection, sign);
        for (int a = firstAxis; a < 3; ++a)
        {
            float v[4];
            curves[a]->Evaluate(t, r, v);
            float* w = storage.angularVelocity[a].data() + i;
            // Added, not assigned: both modules contribute to the same array.
            for (size_t l = 0; l < lanes; ++l)
                w[l] += sign[l] * v[l];
        }
    }
}
}

// The threshold is the share of particles turning backwards: at 0.3 a draw of 0.7 gives +1 and one
// of 0.2 gives −1. An equal draw counts as −1.
void ParticleRotationSigns4(const uint32_t seeds[4], float randomizeDirection, float sign[4])
{
    float d[4];
    ParticleRandom4(seeds, kDirectionStream, d);
    for (size_t l = 0; l < 4; ++l)
        sign[l] = d[l] > randomizeDirection ? 1.0f : -1.0f;
}

// Must keep the stream and comparison of the four-lane form, or caught-up rotation could run
// against the later motion.
float ParticleRotationSign(uint32_t seed, float randomizeDirection)
{
    return ParticleRandom(seed, kDirectionStream) > randomizeDirection ? 1.0f : -1.0f;
}

void RotationModule::Update(ParticleStorage& storage, size_t first, size_t end, float randomizeDirection) const
{
    const MinMaxCurve* const curves[3] = { &x, &y, &curve };
    const float* age = storage.agePercent.data();
    AddAngularVelocity(curves, separateAxes, storage, first, end, randomizeDirection, kRotationStream,
        [&](size_t from, size_t to, float t[4]) {
            // Clamped to the last particle: for a range ending at 10, the group at 8 reads 8, 9,
            // 9, 9.
            for (size_t l = 0; l < 4; ++l)
                t[l] = age[std::min(from + l, to - 1)] * 0.01f;
        });
}

void RotationModule::CatchUpNewParticles(ParticleStorage& storage, size_t first, size_t end, float randomizeDirection) const
{
    if (!storage.HasAngularVelocity() || first >= end)
        return;
    const MinMaxCurve* const curves[3] = { &x, &y, &curve };
    for (int a = separateAxes && storage.Has3DRotation() ? 0 : 2; a < 3; ++a)
    {
        // Built once per axis, which is why the axes form the outer loop.
        const MinMaxCurveIntegral integral(*curves[a], curves[a]->IsOptimized());
        float* rotation = storage.rotation[a].data();
        for (size_t i = first; i < end; ++i)
        {
            const uint32_t seed = storage.randomSeed[i];
            const float t = storage.agePercent[i] * 0.01f;
            const float lifetime = 1.0f / storage.invStartLifetime[i];
            // The integral is over normalised age, so the lifetime turns it into radians: a
            // constant 0.785 rad/s at half of a 4 s life gives 0.3925 · 4 = 1.57. Sign and curve
            // draw use Update's streams.
            rotation[i] += ParticleRotationSign(seed, randomizeDirection) * integral.Evaluate(t, ParticleRandom(seed, kRotationStream)) * lifetime;
        }
    }
}

void RotationBySpeedModule::CheckConsistency()
{
    // A range of (2, 1) becomes (2, 2.001).
    range.y = std::max(range.y, range.x + 0.001f);
}

void RotationBySpeedModule::Update(ParticleStorage& storage, size_t first, size_t end, float randomizeDirection) const
{
    const MinMaxCurve* const curves[3] = { &x, &y, &curve };
    // The same for all particles of the call, so it is worked out once, outside the group loop.
    const BySpeedRange map = BySpeedRange::GetScaleOffset(range.x, range.y);
    AddAngularVelocity(curves, separateAxes, storage, first, end, randomizeDirection, kRotationBySpeedStream,
        [&](size_t from, size_t to, float t[4]) { SpeedFractions4(storage, from, to, map, t); });
}

// Row order is the index order given in the header; a row put in between would shift the later
// indices.
const ModuleBindingRow<RotationModule> RotationModulePropertyBindings::kRows[4] = {
    BindFlag<RotationModule>("RotationModule.enabled", &RotationModule::enabled),
    BindCurve<RotationModule>("RotationModule.x.scalar", &RotationModule::x),
    BindCurve<RotationModule>("RotationModule.y.scalar", &RotationModule::y),
    BindCurve<RotationModule>("RotationModule.curve.scalar", &RotationModule::curve),
};

// Rows 4 and 5 reach into the range vector, one component each.
const ModuleBindingRow<RotationBySpeedModule> RotationBySpeedModulePropertyBindings::kRows[6] = {
    BindFlag<RotationBySpeedModule>("RotationBySpeedModule.enabled", &RotationBySpeedModule::enabled),
    BindCurve<RotationBySpeedModule>("RotationBySpeedModule.x.scalar", &RotationBySpeedModule::x),
    BindCurve<RotationBySpeedModule>("RotationBySpeedModule.y.scalar", &RotationBySpeedModule::y),
    BindCurve<RotationBySpeedModule>("RotationBySpeedModule.curve.scalar", &RotationBySpeedModule::curve),
    BindFloatAt<RotationBySpeedModule>("RotationBySpeedModule.range.x", &MemberAt<&RotationBySpeedModule::range, &Vector2f::x>),
    BindFloatAt<RotationBySpeedModule>("RotationBySpeedModule.range.y", &MemberAt<&RotationBySpeedModule::range, &Vector2f::y>),
};
