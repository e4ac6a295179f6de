/*
 * Multiplies particle sizes by curve values looked up at a particle's age or at its speed. Each
 * module has a pass over the whole storage and a call for one particle, and all four routes end in
 * ScaleSizes4, so clamping and the choice of axes cannot drift apart. The frame pass works in
 * groups of four and gets its lookup times from a callable supplied by the module. Factors are
 * multiplied onto the caller's arrays, so the modules can be applied one after the other.
 */
#include "Runtime/Particles/Modules/SizeModule.h"

#include <algorithm>
#include "Runtime/Particles/Modules/BySpeed.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
// With a stream per module, a particle's random value for age is not the one used for speed. Both
// routes of a module must use the same stream, or one particle would get two different sizes.
const uint32_t kSizeStream = 0x8D2C8431u;
const uint32_t kSizeBySpeedStream = 0xF3857F6Fu;

float LifeFraction(const ParticleRecord& p)
{
    // Elapsed share of the life: a 5 s lifetime with 2 s remaining gives 0.6. A zero lifetime
    // gives 0 instead of a division by zero.
    return p.startLifetime == 0.0f ? 0.0f : (p.startLifetime - p.remainingLifetime) / p.startLifetime;
}

// Both modules' frame pass: `times` gives the four lookup times from a particle.
template<class Times>
void ScaleAllSizes(const MinMaxCurve* const curves[3], bool separateAxes, const ParticleStorage& storage, uint32_t stream,
    ParticleSizeArrays sizes, const Times& times)
{
    const size_t count = storage.GetParticleCount();
    const uint32_t* seeds = storage.randomSeed.data();
    for (size_t i = 0; i < count; i += 4)
    {
        const size_t lanes = std::min<size_t>(4, count - i);
        float t[4], r[4];
        times(i, t);
        // A short last group repeats its last particle, so no seed is read past the end: with 6
        // particles the second group reads seeds 4, 5, 5, 5 and writes two lanes.
        for (size_t l = 0; l < 4; ++l)
            r[l] = ParticleRandom(seeds[i + std::min(l, lanes - 1)], stream);
        ScaleSizes4(curves, separateAxes, t, r, sizes, i, lanes);
    }
}

void ScaleOneSize(const MinMaxCurve* const curves[3], bool separateAxes, float t, float r, bool is3D, float* size)
{
    const float ts[4] = { t, t, t, t }, rs[4] = { r, r, r, r };
    ParticleSizeArrays one{ { size, size + 1, size + 2 }, is3D };
    ScaleSizes4(curves, separateAxes, ts, rs, one, 0, 1);
}
}

void ScaleSizes4(const MinMaxCurve* const curves[3], bool separateAxes, const float t[4], const float r[4], ParticleSizeArrays sizes,
    size_t first, size_t lanes)
{
    float shared[4];
    // Separate axes take effect only with 3D sizes; with x alone, `curves[0]` is used even when
    // the flag is set.
    if (!separateAxes || !sizes.is3D)
        curves[0]->Evaluate(t, r, shared);
    for (int a = 0; a < (sizes.is3D ? 3 : 1); ++a)
    {
        float own[4];
        const float* v = shared;
        if (separateAxes && sizes.is3D)
        {
            curves[a]->Evaluate(t, r, own);
            v = own;
        }
        // A curve value of −0.5 turns a size of 2 into 0, not −1.
        for (size_t l = 0; l < lanes; ++l)
            sizes.axis[a][first + l] *= std::max(0.0f, v[l]);
    }
}

void SizeModule::Update(const ParticleStorage& storage, ParticleSizeArrays sizes) const
{
    const MinMaxCurve* const curves[3] = { &curve, &y, &z };
    const float* age = storage.agePercent.data();
    // This wraps around for an empty storage, but the value is then never used, because the pass
    // calls the lambda for no group.
    const size_t last = storage.GetParticleCount() - 1;
    ScaleAllSizes(curves, separateAxes, storage, kSizeStream, sizes, [&](size_t first, float t[4]) {
        for (size_t l = 0; l < 4; ++l)
            t[l] = age[std::min(first + l, last)] * 0.01f;
    });
}

void SizeModule::ApplyToParticle(const ParticleRecord& particle, bool is3D, float* size) const
{
    const MinMaxCurve* const curves[3] = { &curve, &y, &z };
    ScaleOneSize(curves, separateAxes, LifeFraction(particle), ParticleRandom(particle.randomSeed, kSizeStream), is3D, size);
}

void SizeBySpeedModule::CheckConsistency()
{
    // The end stays put: a range of (2, 1) becomes (0.999, 1).
    range.x = std::min(range.x, range.y + -0.001f);
}

void SizeBySpeedModule::Update(const ParticleStorage& storage, ParticleSizeArrays sizes) const
{
    const MinMaxCurve* const curves[3] = { &curve, &y, &z };
    const BySpeedRange map = BySpeedRange::GetScaleOffset(range.x, range.y);
    const size_t count = storage.GetParticleCount();
    ScaleAllSizes(curves, separateAxes, storage, kSizeBySpeedStream, sizes,
        [&](size_t first, float t[4]) { SpeedFractions4(storage, first, count, map, t); });
}

void SizeBySpeedModule::ApplyToParticle(const ParticleRecord& particle, bool is3D, float* size) const
{
    const MinMaxCurve* const curves[3] = { &curve, &y, &z };
    const BySpeedRange map = BySpeedRange::GetScaleOffset(range.x, range.y);
    ScaleOneSize(curves, separateAxes, SpeedFraction(particle, map), ParticleRandom(particle.randomSeed, kSizeBySpeedStream), is3D, size);
}

const ModuleBindingRow<SizeModule> SizeModulePropertyBindings::kRows[4] = {
    BindFlag<SizeModule>("SizeModule.enabled", &SizeModule::enabled),
    BindCurve<SizeModule>("SizeModule.curve.scalar", &SizeModule::curve),
    BindCurve<SizeModule>("SizeModule.y.scalar", &SizeModule::y),
    BindCurve<SizeModule>("SizeModule.z.scalar", &SizeModule::z),
};

// Rows stand in the index order given in the header, and their number must match the count passed
// to the binding macro there.
const ModuleBindingRow<SizeBySpeedModule> SizeBySpeedModulePropertyBindings::kRows[6] = {
    BindFlag<SizeBySpeedModule>("SizeBySpeedModule.enabled", &SizeBySpeedModule::enabled),
    BindCurve<SizeBySpeedModule>("SizeBySpeedModule.curve.scalar", &SizeBySpeedModule::curve),
    BindCurve<SizeBySpeedModule>("SizeBySpeedModule.y.scalar", &SizeBySpeedModule::y),
    BindCurve<SizeBySpeedModule>("SizeBySpeedModule.z.scalar", &SizeBySpeedModule::z),
    BindFloatAt<SizeBySpeedModule>("SizeBySpeedModule.range.x", &MemberAt<&SizeBySpeedModule::range, &Vector2f::x>),
    BindFloatAt<SizeBySpeedModule>("SizeBySpeedModule.range.y", &MemberAt<&SizeBySpeedModule::range, &Vector2f::y>),
};
