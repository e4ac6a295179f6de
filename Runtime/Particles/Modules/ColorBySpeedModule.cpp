/*
 * Tints particle colours by a gradient read at a fraction made from speed, either for the whole
 * storage in groups of four or for a single record. Both paths rebuild the speed map from the
 * current range on each call, so an edited or animated range takes effect at the next update.
 */
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"

#include <algorithm>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/BySpeed.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
// Both update paths must pass this same stream with the particle's seed, or they would disagree on
// its random number.
const uint32_t kColorBySpeedStream = 0x40EB95E4u;
}

ColorBySpeedModule::ColorBySpeedModule()
{
    gradient.Reset(kMinMaxGradientSingleColor);
    ResetToDefaults();
}

void ColorBySpeedModule::ResetToDefaults()
{
    enabled = false;
    range = Vector2f(0.0f, 1.0f);
    gradient.Reset(kMinMaxGradientSingleGradient);
}

void ColorBySpeedModule::CheckConsistency()
{
    // Only the lower end moves: a range of (2, 1) becomes (0.999, 1).
    range.x = std::min(range.x, range.y + -0.001f);
}

void ColorBySpeedModule::Update(const ParticleStorage& storage, ColorRGBA32* colors) const
{
    const size_t count = storage.GetParticleCount();
    if (count == 0)
        return;
    const BySpeedRange map = BySpeedRange::GetScaleOffset(range.x, range.y);
    GradientColorBatch batch{ gradient, storage.randomSeed.data(), kColorBySpeedStream, count, colors, {} };
    // Has to come before Run: GradientColorBatch::Apply reads tables[0] for the maximum gradient
    // and tables[1] for the minimum.
    gradient.BuildOptimized(batch.tables[0], batch.tables[1]);
    batch.Run([&](size_t first, float t[4]) { SpeedFractions4(storage, first, count, map, t); });
}

void ColorBySpeedModule::UpdateParticleColor(const ParticleRecord& particle, ColorRGBA32& color) const
{
    const BySpeedRange map = BySpeedRange::GetScaleOffset(range.x, range.y);
    MultiplyOneParticleByGradient(gradient, SpeedFraction(particle, map), ParticleRandom(particle.randomSeed, kColorBySpeedStream), color);
}

const ModuleBindingRow<ColorBySpeedModule> ColorBySpeedModulePropertyBindings::kRows[11] = {
    BindFlag<ColorBySpeedModule>("ColorBySpeedModule.enabled", &ColorBySpeedModule::enabled),
    VR_BIND_GRADIENT_COLORS(ColorBySpeedModule, "ColorBySpeedModule.gradient", &MemberAt<&ColorBySpeedModule::gradient>),
    BindFloatAt<ColorBySpeedModule>("ColorBySpeedModule.range.x", &MemberAt<&ColorBySpeedModule::range, &Vector2f::x>),
    BindFloatAt<ColorBySpeedModule>("ColorBySpeedModule.range.y", &MemberAt<&ColorBySpeedModule::range, &Vector2f::y>),
};
