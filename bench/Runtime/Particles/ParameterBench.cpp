/*
 * Times curve and gradient evaluation on random inputs, four lanes per call against one particle
 * per call. Unit generates the times and blend weights from a seed, and the two rows of a pair use
 * the same seed for their times, so they evaluate the same points. RunBytePath is the shared loop
 * for both gradient modes, which means a gradient must have its keys and its mode before it is
 * passed in.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"

// 100k particles through each parameter type's four-lane path and through
// the per-particle baseline it replaces; compare the rows of one run.
namespace
{
    // Must stay a multiple of four. The four-lane loops pass the address of element i and use i to
    // i + 3, so any other count would run past the end of the vectors in the last step.
    const size_t kParticles = 100000;

    // The same seed and length give the same values again, which is how a baseline gets the inputs
    // of its fast path without sharing a buffer.
    std::vector<float> Unit(size_t n, uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        std::vector<float> v(n);
        for (float& f : v)
            f = d(rng);
        return v;
    }

    // The optimized curves are built after the keys are set, so the fast path and the keyframes
    // describe the same shape.
    void ThreeKeyCurve(MinMaxCurve& c)
    {
        c.Reset(kMinMaxCurveCurve, 2.0f);
        const Keyframe keys[3] = {Keyframe(0, 0), Keyframe(0.4f, 1), Keyframe(1, 0.25f)};
        c.GetOrCreateMaxCurve().curve.SetKeys(keys, 3);
        c.BuildOptimizedCurves();
    }

    void CurveFastPath(benchmark::State& state)
    {
        MinMaxCurve c;
        ThreeKeyCurve(c);
        // The second array supplies the random number that the four-lane call takes for each
        // particle. This curve has a single set of keys, so the baseline needs no such input.
        const std::vector<float> t = Unit(kParticles, 1), r = Unit(kParticles, 2);
        std::vector<float> out(kParticles);
        for (auto _ : state)
        {
            for (size_t i = 0; i < kParticles; i += 4)
                c.Evaluate(&t[i], &r[i], &out[i]);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kParticles));
    }
    BENCHMARK(CurveFastPath);

    void CurvePerLaneKeys(benchmark::State& state)
    {
        MinMaxCurve c;
        ThreeKeyCurve(c);
        // Refers into c, which has to outlive the loop. Calling the keyframes directly skips the
        // optimized form, so the multiplier is applied by hand below.
        const AnimationCurve& curve = c.maxCurve->curve;
        const std::vector<float> t = Unit(kParticles, 1);
        std::vector<float> out(kParticles);
        for (auto _ : state)
        {
            for (size_t i = 0; i < kParticles; ++i)
                out[i] = curve.Evaluate(t[i]) * c.scalar;
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kParticles));
    }
    BENCHMARK(CurvePerLaneKeys);

    // Reset selects the mode with two gradients, and both pointers are used right after it without
    // being created here. The lower gradient takes the last three of the four keys and so starts
    // from green, which makes the two differ early on and gives the blend something to do.
    void FourKeyGradient(MinMaxGradient& g)
    {
        g.Reset(kMinMaxGradientRandomBetweenGradients);
        const GradientColorKey keys[4] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.3f}, {ColorRGBAf(0, 0, 1, 1), 0.7f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
        g.maxGradient->SetColorKeys(keys, 4);
        g.minGradient->SetColorKeys(keys + 1, 3);
    }

    // Four lanes at a time through the evaluator the gradient's modes select.
    void RunBytePath(benchmark::State& state, const MinMaxGradient& g)
    {
        const std::vector<float> t = Unit(kParticles, 3), r = Unit(kParticles, 4);
        std::vector<ColorRGBA32> out(kParticles);
        // Chosen once, outside the timed loop, from the modes the gradient has at this point. A
        // mode changed later would not be picked up.
        const MinMaxGradientEvaluate4 evaluate = g.SelectEvaluate4();
        for (auto _ : state)
        {
            for (size_t i = 0; i < kParticles; i += 4)
                evaluate(g, &t[i], &r[i], &out[i]);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kParticles));
    }

    void GradientBytePath(benchmark::State& state)
    {
        MinMaxGradient g;
        FourKeyGradient(g);
        RunBytePath(state, g);
    }
    BENCHMARK(GradientBytePath);

    void GradientPerParticle(benchmark::State& state)
    {
        MinMaxGradient g;
        FourKeyGradient(g);
        const std::vector<float> t = Unit(kParticles, 3), r = Unit(kParticles, 4);
        std::vector<ColorRGBA32> out(kParticles);
        for (auto _ : state)
        {
            for (size_t i = 0; i < kParticles; ++i)
            {
                // Both gradients are evaluated in full at the same time before blending, so this
                // baseline pays for two evaluations per particle.
                const ColorRGBAf a = g.minGradient->Evaluate(t[i]), b = g.maxGradient->Evaluate(t[i]);
                const float w = r[i];
                // A weight of 0 gives the lower gradient and 1 the upper: 0.2 and 1.0 with weight
                // 0.5 give 0.6. The blend stays in floats and is turned into bytes once, at the
                // end.
                out[i] = ToColorRGBA32(ColorRGBAf(a.r + w * (b.r - a.r), a.g + w * (b.g - a.g), a.b + w * (b.b - a.b), a.a + w * (b.a - a.a)));
            }
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kParticles));
    }
    BENCHMARK(GradientPerParticle);
}

namespace
{
    // One gradient over the particles' times: four lanes to bytes against one
    // Gradient::Evaluate per particle.
    void SingleGradientBytePath(benchmark::State& state)
    {
        MinMaxGradient g;
        FourKeyGradient(g);
        // FourKeyGradient leaves the gradient in the two-gradient mode, so the switch has to come
        // before RunBytePath selects its evaluator.
        g.SetMode(kMinMaxGradientSingleGradient);
        RunBytePath(state, g);
    }
    BENCHMARK(SingleGradientBytePath);

    void SingleGradientPerParticle(benchmark::State& state)
    {
        MinMaxGradient g;
        FourKeyGradient(g);
        const std::vector<float> t = Unit(kParticles, 3);
        std::vector<ColorRGBA32> out(kParticles);
        for (auto _ : state)
        {
            for (size_t i = 0; i < kParticles; ++i)
                out[i] = ToColorRGBA32(g.maxGradient->Evaluate(t[i]));
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kParticles));
    }
    BENCHMARK(SingleGradientPerParticle);
}
