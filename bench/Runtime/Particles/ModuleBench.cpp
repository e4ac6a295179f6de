/*
 * Times the modules that change colour, size, rotation, velocity, custom data and sheet frame over
 * a particle's life, most of them beside a loop that does the work one particle at a time.
 * ModuleShared holds particles that start at rest, and Moving holds a second set with random
 * velocities for the size-by-speed pair. Colour, size and frame results go to local buffers, while
 * rotation, velocity and custom data write into the shared storage, so those values persist from
 * one benchmark to the next.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/CustomDataModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleStorage.h"

// The over-lifetime modules on 100k particles against the per-particle
// baselines they replace; compare the rows of one run.
namespace
{
const size_t kModuleParticles = 100000;

// The optional angular velocity and custom data lanes are enabled before the resize, so every lane
// the benchmarks touch has its full length. Each size starts at 1, which makes a size result equal
// to the curve's value.
void Fill(ParticleStorage& s)
{
    s.EnableAngularVelocity();
    s.EnableCustomData(ParticleStorage::kCustomData1);
    s.Resize(kModuleParticles);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    for (size_t i = 0; i < kModuleParticles; ++i)
    {
        s.agePercent[i] = d(rng) * 100.0f;
        s.randomSeed[i] = uint32_t(rng());
        s.invStartLifetime[i] = 0.2f;
        s.size[0][i] = 1.0f;
        s.color[i] = ColorRGBA32(255, 200, 100, 255);
        for (int a = 0; a < 3; ++a)
            s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
        s.angularVelocity[2][i] = 0.0f;
    }
}

// Four unevenly spaced colour keys: red, green at 0.3, blue at 0.7 and white at the end, so an
// evaluation has to find its segment as well as blend within it.
void FourKeys(Gradient& g)
{
    const GradientColorKey keys[4] = { { ColorRGBAf(1, 0, 0, 1), 0.0f }, { ColorRGBAf(0, 1, 0, 1), 0.3f },
        { ColorRGBAf(0, 0, 1, 1), 0.7f }, { ColorRGBAf(1, 1, 1, 1), 1.0f } };
    g.SetColorKeys(keys, 4);
}

// The keys go from 0 up to 1 at time 0.4 and down to 0.25. With the multiplier of 2, the curve
// gives 0, 2 and 0.5 at those times. The build step follows SetKeys because it works from the
// finished keys.
void ThreeKeys(MinMaxCurve& c)
{
    c.Reset(kMinMaxCurveCurve, 2.0f);
    const Keyframe keys[3] = { Keyframe(0, 0), Keyframe(0.4f, 1), Keyframe(1, 0.25f) };
    c.GetOrCreateMaxCurve().curve.SetKeys(keys, 3);
    c.BuildOptimizedCurves();
}

// Filling happens in the constructor, so a fixture is never seen empty.
struct Fixture
{
    Fixture() { Fill(storage); }
    ParticleStorage storage;
};
// Built on the first call and then shared. Callers take the reference before their timed loop,
// which keeps the fill out of the measurements.
Fixture& ModuleShared()
{
    static Fixture f;
    return f;
}

void ColorOverLifetime(benchmark::State& state)
{
    ColorModule module;
    FourKeys(module.gradient.GetOrCreateMaxGradient());
    const ParticleStorage& s = ModuleShared().storage;
    std::vector<ColorRGBA32> colors(kModuleParticles);
    for (auto _ : state)
    {
        // The copy is inside the timed loop here and in the baseline, so it adds the same cost to
        // both rows.
        std::copy(s.color.begin(), s.color.end(), colors.begin());
        module.Update(s, colors.data());
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(ColorOverLifetime);

// The baseline: one float gradient evaluation per particle, then the byte product.
void ColorPerParticleGradientEvaluate(benchmark::State& state)
{
    Gradient g;
    FourKeys(g);
    const ParticleStorage& s = ModuleShared().storage;
    std::vector<ColorRGBA32> colors(kModuleParticles);
    for (auto _ : state)
    {
        // Starts again from the stored colours. Without the copy the byte product would multiply
        // its own previous result and darken the colours with each iteration.
        std::copy(s.color.begin(), s.color.end(), colors.begin());
        for (size_t i = 0; i < kModuleParticles; ++i)
        {
            const ColorRGBA32 c = ToColorRGBA32(g.Evaluate(s.agePercent[i] * 0.01f));
            // Bound by reference because the colour is both a factor and the destination of the
            // product.
            ColorRGBA32& p = colors[i];
            p = ColorRGBA32(MultiplyColorByte(p.r, c.r), MultiplyColorByte(p.g, c.g), MultiplyColorByte(p.b, c.b), MultiplyColorByte(p.a, c.a));
        }
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(ColorPerParticleGradientEvaluate);

// The scalar reference of every curve module: one lane per call.
void ScalarCurveReference(benchmark::State& state)
{
    MinMaxCurve c;
    ThreeKeys(c);
    const ParticleStorage& s = ModuleShared().storage;
    std::vector<float> out(kModuleParticles);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kModuleParticles; ++i)
        {
            // Percent becomes a time from 0 to 1, so age 40 lands on the peak key.
            const float ts[1] = { s.agePercent[i] * 0.01f };
            // Negative curve values are cut to zero before they scale the stored size. At age 40
            // the result is 1 * 2 * 1 = 2.
            out[i] = std::max(0.0f, c.maxCurve->curve.Evaluate(ts[0]) * c.scalar) * s.size[0][i];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(ScalarCurveReference);

// Either size module over fresh copies of the stored sizes.
template<class Module>
void RunSizeModule(benchmark::State& state, const Module& module, const ParticleStorage& s)
{
    std::vector<float> sizes(kModuleParticles);
    for (auto _ : state)
    {
        // The sizes are restored before each update, so scaling doesn't build up over iterations.
        std::copy(s.size[0].begin(), s.size[0].end(), sizes.begin());
        // All three axis pointers name the same buffer, so only one array of sizes is produced.
        // The module arrives as a const reference, so a module type used here needs an Update that
        // can be called on a const object.
        module.Update(s, { { sizes.data(), sizes.data(), sizes.data() }, false });
        benchmark::DoNotOptimize(sizes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}

void SizeOverLifetime(benchmark::State& state)
{
    SizeModule module;
    ThreeKeys(module.curve);
    // Uses the same curve and particles as ScalarCurveReference, which is the row to compare with.
    RunSizeModule(state, module, ModuleShared().storage);
}
BENCHMARK(SizeOverLifetime);

void RotationOverLifetime(benchmark::State& state)
{
    RotationModule module;
    ThreeKeys(module.curve);
    ParticleStorage& s = ModuleShared().storage;
    for (auto _ : state)
    {
        // The 0.5 must equal the value RotationScalarReference passes to ParticleRotationSign, or
        // the two rows would give different shares of particles a reversed spin.
        module.Update(s, 0, kModuleParticles, 0.5f);
        benchmark::DoNotOptimize(s.angularVelocity[2].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(RotationOverLifetime);

// Rotation's scalar reference: its two draws and the keys, one particle at a time.
void RotationScalarReference(benchmark::State& state)
{
    MinMaxCurve c;
    ThreeKeys(c);
    ParticleStorage& s = ModuleShared().storage;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kModuleParticles; ++i)
        {
            const float sign = ParticleRotationSign(s.randomSeed[i], 0.5f);
            // This draw doesn't enter the result. DoNotOptimize keeps the compiler from removing
            // it, so the loop still pays for both draws.
            float r = ParticleRandom(s.randomSeed[i], 0x6AED452Eu);
            benchmark::DoNotOptimize(r);
            // Adds to what is stored, so the values keep changing over iterations while the work
            // per particle stays the same.
            s.angularVelocity[2][i] += sign * c.maxCurve->curve.Evaluate(s.agePercent[i] * 0.01f) * c.scalar;
        }
        benchmark::DoNotOptimize(s.angularVelocity[2].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(RotationScalarReference);

void VelocityOverLifetime(benchmark::State& state)
{
    VelocityModule module;
    // Three curves are set up, one for each axis, so a particle costs three evaluations here
    // against one in ScalarCurveReference.
    for (MinMaxCurve* c : { &module.x, &module.y, &module.z })
        ThreeKeys(*c);
    ParticleStorage& s = ModuleShared().storage;
    for (auto _ : state)
    {
        module.Update(s, 0, kModuleParticles, nullptr);
        benchmark::DoNotOptimize(s.animatedVelocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(VelocityOverLifetime);

void CustomDataVector(benchmark::State& state)
{
    CustomDataModule module;
    module.mode[0] = kCustomDataVector;
    // One component means one curve, which keeps the row comparable with the other single-curve
    // rows. The results land in the first custom data stream, the one Fill enables.
    module.vectorComponentCount[0] = 1;
    ThreeKeys(module.vectors[0][0]);
    ParticleStorage& s = ModuleShared().storage;
    for (auto _ : state)
    {
        module.Update(s, 0, kModuleParticles);
        benchmark::DoNotOptimize(s.customData[0][0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(CustomDataVector);

// The same particles moving at up to 2 units a second in every direction.
struct MovingFixture
{
    // Fill leaves the velocities at zero, so it has to run before they are drawn. Each axis
    // reaches 1.2, which puts the fastest diagonal near 2.08; the animated velocity stays zero.
    MovingFixture()
    {
        Fill(storage);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> d(-1.2f, 1.2f);
        for (int a = 0; a < 3; ++a)
            for (size_t i = 0; i < kModuleParticles; ++i)
                storage.velocity[a][i] = d(rng);
    }
    ParticleStorage storage;
};
// Kept apart from ModuleShared, so the velocity benchmark's writes can't change the speeds
// measured here.
MovingFixture& Moving()
{
    static MovingFixture f;
    return f;
}

void SizeBySpeed(benchmark::State& state)
{
    SizeBySpeedModule module;
    ThreeKeys(module.curve);
    // Speeds from 0.5 to 1.5 span the whole curve, and the drawn velocities fall below, inside and
    // above that range.
    module.range = Vector2f(0.5f, 1.5f);
    RunSizeModule(state, module, Moving().storage);
}
BENCHMARK(SizeBySpeed);

// Its scalar reference: the exact length and the keys, one particle at a time.
void SizeBySpeedScalarReference(benchmark::State& state)
{
    MinMaxCurve c;
    ThreeKeys(c);
    // These map the range 0.5 to 1.5 onto 0 to 1: the scale is 1 / (1.5 - 0.5) and the offset is
    // -0.5 times that scale. Changing the range in SizeBySpeed means working both out again.
    const float scale = 1.0f, offset = -0.5f;
    const ParticleStorage& s = Moving().storage;
    std::vector<float> sizes(kModuleParticles);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kModuleParticles; ++i)
        {
            float v[3];
            for (int a = 0; a < 3; ++a)
                v[a] = s.velocity[a][i] + s.animatedVelocity[a][i];
            const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // Speed 0.9 becomes 0.4 and hits the curve's peak, for a size of 2. Speed 0.3 would
            // give -0.2 and is held at 0, while speed 2 would give 1.5 and is held at 1.
            const float t = std::clamp(speed * scale + offset, 0.0f, 1.0f);
            sizes[i] = std::max(0.0f, c.maxCurve->curve.Evaluate(t) * c.scalar) * s.size[0][i];
        }
        benchmark::DoNotOptimize(sizes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(SizeBySpeedScalarReference);

void TextureSheetFrames(benchmark::State& state)
{
    UVModule module;
    module.tilesX = module.tilesY = 4;
    module.cycles = 2.0f;
    ThreeKeys(module.frameOverTime);
    // The start frame is drawn between 0 and 0.5; the lower end is set after Reset, so Reset can't
    // overwrite it. The scalar reference forms the same range as 0.5 times a random number.
    module.startFrame.Reset(kMinMaxCurveRandomBetweenScalars, 0.5f);
    module.startFrame.minScalar = 0.0f;
    const ParticleStorage& s = ModuleShared().storage;
    std::vector<float> frames(kModuleParticles);
    for (auto _ : state)
    {
        module.Update(s, frames.data());
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(TextureSheetFrames);

// Its scalar reference: both draws and the keys, one particle at a time.
void TextureSheetScalarReference(benchmark::State& state)
{
    MinMaxCurve c;
    ThreeKeys(c);
    const ParticleStorage& s = ModuleShared().storage;
    std::vector<float> frames(kModuleParticles);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kModuleParticles; ++i)
        {
            const float start = 0.5f * ParticleRandom(s.randomSeed[i], 0x56B3DBB0u);
            // Drawn only for its cost: the value is unused, and DoNotOptimize stops the compiler
            // from dropping it.
            float r = ParticleRandom(s.randomSeed[i], 0x13740583u);
            benchmark::DoNotOptimize(r);
            // The first 2 stands for the module's cycles, and the curve's own multiplier comes on
            // top. With start 0.25 at age 40 this is 0.25 + 2 * 1 * 2 = 4.25.
            const float p = start + 2.0f * c.maxCurve->curve.Evaluate(s.agePercent[i] * 0.01f) * c.scalar;
            // Dropping the whole part wraps completed cycles, so 4.25 becomes 0.25 and the result
            // stays a fraction of the sheet.
            frames[i] = p - std::floor(p);
        }
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kModuleParticles));
}
BENCHMARK(TextureSheetScalarReference);
}
