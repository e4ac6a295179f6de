/*
 * Looks up 8-bit gradient colours for four particles at a time and multiplies them into the
 * particles' colours. The module here feeds the lookup with age as a fraction of lifetime, while
 * GradientColorBatch takes its fractions from a callback and so serves other inputs too. Apply
 * chooses the blending or the stepped lookup by each gradient's mode, and mixes two gradients by a
 * random number per particle. Single records take a separate path through the gradient's
 * Evaluate4.
 */
#include "Runtime/Particles/Modules/ColorModule.h"

#include <algorithm>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
const uint32_t kColorStream = 0x591BC05Cu;

// c0 + floor(((c1 − c0)·f + 128) / 256), kept to 8 bits.
inline uint8_t StepByte(uint8_t c0, uint8_t c1, int32_t f)
{
    // From 10 to 20 at f = 128 this is 10 + (1408 >> 8) = 15. The largest fraction, 255, can stop
    // one short: 0 to 255 gives 65153 >> 8 = 254.
    return uint8_t(c0 + (((int32_t(c1) - int32_t(c0)) * f + 128) >> 8));
}

inline ColorRGBA32 StepColor(ColorRGBA32 a, ColorRGBA32 b, int32_t f)
{
    return ColorRGBA32(StepByte(a.r, b.r, f), StepByte(a.g, b.g, f), StepByte(a.b, b.b, f), StepByte(a.a, b.a, f));
}

// The fraction of a span in 1/255 steps. The zero span between two closing
// keys at 1.0 has an infinite reciprocal: 0 · ∞ is NaN, and its conversion
// to an integer is undefined, so anything not finite gives 0.
inline int32_t SpanFraction(float d, float inverseSpan)
{
    const float x = d * inverseSpan * 255.0f;
    // The comparison is false for NaN and for positive infinity, so both take the 0 branch. It
    // relies on d not being negative, which the caller's clamp ensures.
    return x < 65536.0f ? int32_t(x) : 0;
}

// The neutral factor: in MultiplyColorOneParticle a channel of 255 leaves the particle's channel
// unchanged.
const ColorRGBA32 kOpaqueWhite(255, 255, 255, 255);

// The first key index from `from` whose time is not below at least one of the four times.
int FirstKeyReached(const OptimizedGradient& table, const float t[4], int from)
{
    for (int k = from; k < table.count; ++k)
        if (t[0] <= table.times[k] || t[1] <= table.times[k] || t[2] <= table.times[k] || t[3] <= table.times[k])
            return k;
    return table.count;
}
}

void GradientBlendLookup4(const OptimizedGradient& table, const float t[4], ColorRGBA32 out[4])
{
    const int n = table.count;
    // No key reached by any lane (or under two keys): all four stay white.
    if (n < 2 || FirstKeyReached(table, t, 1) >= n)
    {
        for (int l = 0; l < 4; ++l)
            out[l] = kOpaqueWhite;
        return;
    }
    // Each lane blends in the segment ending at the first key time above it,
    // or in the last one: what walking the keys for all four lanes gives.
    for (int l = 0; l < 4; ++l)
    {
        int k = 1;
        // The test is strict, so a time equal to a key starts the next segment: with keys at 0,
        // 0.5 and 1, t = 0.5 stops at k = 2 with d = 0 and gives key 1's colour exactly. The n - 1
        // bound holds times past the last key in the last segment.
        while (k < n - 1 && !(table.times[k] > t[l]))
            ++k;
        // A time before the first key gives a negative difference, which becomes 0 and yields the
        // first key's colour.
        const float d = std::min(std::max(t[l] - table.times[k - 1], 0.0f), 1.0f);
        out[l] = StepColor(table.colors[k - 1], table.colors[k], SpanFraction(d, table.invDeltas[k]));
    }
}

void GradientFixedLookup4(const OptimizedGradient& table, const float t[4], ColorRGBA32 out[4])
{
    const int n = table.count;
    bool done[4] = { false, false, false, false };
    for (int l = 0; l < 4; ++l)
        out[l] = kOpaqueWhite;
    // Keys before the starting one lie below all four times, so no lane could have finished there.
    // A lane takes each key's colour in turn until one is strictly later than its time, and keeps
    // the last key's colour if none is.
    for (int k = FirstKeyReached(table, t, 0); k < n && !(done[0] && done[1] && done[2] && done[3]); ++k)
    {
        for (int l = 0; l < 4; ++l)
        {
            if (done[l])
                continue;
            out[l] = table.colors[k];
            done[l] = table.times[k] > t[l];
        }
    }
}

ColorRGBA32 MixColorBytes(ColorRGBA32 a, ColorRGBA32 b, float r)
{
    return StepColor(a, b, int32_t(r * 255.0f));
}

void MultiplyColorOneParticle(ColorRGBA32& p, ColorRGBA32 c)
{
    // Adding 1 makes 255 an exact identity: 200 * 256 >> 8 = 200. A factor of 127 halves 200 to
    // 100, and 0 always gives 0.
    p.r = uint8_t((uint32_t(p.r) * (c.r + 1u)) >> 8);
    p.g = uint8_t((uint32_t(p.g) * (c.g + 1u)) >> 8);
    p.b = uint8_t((uint32_t(p.b) * (c.b + 1u)) >> 8);
    p.a = uint8_t((uint32_t(p.a) * (c.a + 1u)) >> 8);
}

void MultiplyOneParticleByGradient(const MinMaxGradient& gradient, float t, float r, ColorRGBA32& color)
{
    const float ts[4] = { t, t, t, t }, rs[4] = { r, r, r, r };
    ColorRGBA32 c[4];
    gradient.Evaluate4(ts, rs, c);
    MultiplyColorOneParticle(color, c[0]);
}

void GradientColorBatch::Apply(size_t first, const float t[4]) const
{
    // Needs first < count, since the unsigned subtraction would wrap otherwise.
    const size_t lanes = std::min<size_t>(4, count - first);
    ColorRGBA32 c[4];
    const uint16_t mode = gradient.GetMode();
    const bool maxFixed = gradient.maxGradient != nullptr && gradient.maxGradient->GetMode() != Gradient::kBlend;
    if (mode == kMinMaxGradientSingleGradient)
        (maxFixed ? GradientFixedLookup4 : GradientBlendLookup4)(tables[0], t, c);
    else
    {
        float r[4];
        // Lanes past the end repeat the last particle's seed, which keeps the read inside the
        // array: with count 6 and first 4, lanes 2 and 3 both read seed 5.
        for (size_t l = 0; l < 4; ++l)
            r[l] = ParticleRandom(seeds[first + std::min(l, lanes - 1)], stream);
        if (mode == kMinMaxGradientRandomBetweenGradients)
        {
            const bool minFixed = gradient.minGradient != nullptr && gradient.minGradient->GetMode() != Gradient::kBlend;
            ColorRGBA32 a[4];
            (minFixed ? GradientFixedLookup4 : GradientBlendLookup4)(tables[1], t, a);
            (maxFixed ? GradientFixedLookup4 : GradientBlendLookup4)(tables[0], t, c);
            // r = 0 gives the minimum gradient's colour, and r near 1 approaches the maximum's.
            for (int l = 0; l < 4; ++l)
                c[l] = MixColorBytes(a[l], c[l], r[l]);
        }
        else
            gradient.Evaluate4(t, r, c);
    }
    // Padding lanes are computed but not written, as colors is indexed only up to count.
    for (size_t l = 0; l < lanes; ++l)
    {
        ColorRGBA32& p = colors[first + l];
        p = ColorRGBA32(MultiplyColorByte(p.r, c[l].r), MultiplyColorByte(p.g, c[l].g), MultiplyColorByte(p.b, c[l].b),
            MultiplyColorByte(p.a, c[l].a));
    }
}

ColorModule::ColorModule()
{
    gradient.Reset(kMinMaxGradientSingleColor);
    ResetToDefaults();
}

void ColorModule::ResetToDefaults()
{
    enabled = false;
    gradient.Reset(kMinMaxGradientSingleGradient);
}

void ColorModule::Update(const ParticleStorage& storage, ColorRGBA32* colors) const
{
    const size_t count = storage.GetParticleCount();
    if (count == 0)
        return;
    GradientColorBatch batch{ gradient, storage.randomSeed.data(), kColorStream, count, colors, {} };
    gradient.BuildOptimized(batch.tables[0], batch.tables[1]);
    const float* age = storage.agePercent.data();
    batch.Run([&](size_t first, float t[4]) {
        // Ages are percentages, so 25 becomes 0.25. The index clamp fills a short last group with
        // the final particle's age.
        for (size_t l = 0; l < 4; ++l)
            t[l] = age[std::min(first + l, count - 1)] * 0.01f;
    });
}

void ColorModule::UpdateParticleColor(const ParticleRecord& particle, ColorRGBA32& color) const
{
    // A zero start lifetime would divide by zero, so it reads the gradient's start. With 4 seconds
    // at the start and 3 remaining, t is 0.25.
    const float t = particle.startLifetime == 0.0f ? 0.0f : (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime;
    MultiplyOneParticleByGradient(gradient, t, ParticleRandom(particle.randomSeed, kColorStream), color);
}

const ModuleBindingRow<ColorModule> ColorModulePropertyBindings::kRows[9] = {
    BindFlag<ColorModule>("ColorModule.enabled", &ColorModule::enabled),
    VR_BIND_GRADIENT_COLORS(ColorModule, "ColorModule.gradient", &MemberAt<&ColorModule::gradient>),
};
