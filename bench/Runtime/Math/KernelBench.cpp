#include <benchmark/benchmark.h>

#include <random>
#include <vector>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/VectorKernels.h"

// Each kernel runs through the scalar reference (arg 0) and the SIMD set
// (arg 1) on the same data; compare the two rows of a pair.
namespace
{
    const VectorKernelSet& Set(const benchmark::State& state)
    {
        return state.range(0) == 0 ? GetScalarVectorKernels() : *GetSimdVectorKernels();
    }

    std::vector<float> Random(size_t n)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        std::vector<float> v(n);
        for (float& f : v)
            f = d(rng);
        return v;
    }

    const size_t kMatrices = 256;
    const size_t kVertices = 4096;

    void MatrixProducts(benchmark::State& state)
    {
        const VectorKernelSet& k = Set(state);
        std::vector<float> a = Random(kMatrices * 16), b = Random(kMatrices * 16);
        std::vector<Matrix4x4f> out(kMatrices);
        for (auto _ : state)
        {
            k.multiplyArray(reinterpret_cast<const Matrix4x4f*>(a.data()), reinterpret_cast<const Matrix4x4f*>(b.data()), out.data(), kMatrices);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * kMatrices);
        state.SetLabel(k.name);
    }
    BENCHMARK(MatrixProducts)->Arg(0)->Arg(1);

    void VertexTransformPositionNormal(benchmark::State& state)
    {
        const VectorKernelSet& k = Set(state);
        std::vector<float> in = Random(kVertices * 6), m = Random(16);
        std::vector<float> out(kVertices * 6);
        const int index = VertexTransformKernelIndex(0, true, false);
        for (auto _ : state)
        {
            k.vertex[index](in.data(), in.data() + in.size(), nullptr, reinterpret_cast<const Matrix4x4f*>(m.data()), out.data(), 24, nullptr);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * kVertices);
        state.SetLabel(k.name);
    }
    BENCHMARK(VertexTransformPositionNormal)->Arg(0)->Arg(1);

    void Skin4BonesPositionNormalTangent(benchmark::State& state)
    {
        const VectorKernelSet& k = Set(state);
        std::vector<float> in = Random(kVertices * 10), bones = Random(64 * 16);
        std::vector<float> out(kVertices * 10);
        std::vector<BoneInfluence4> w(kVertices);
        std::mt19937 rng(3);
        for (BoneInfluence4& b : w)
            b = { { 0.4f, 0.3f, 0.2f, 0.1f }, { int32_t(rng() % 64), int32_t(rng() % 64), int32_t(rng() % 64), int32_t(rng() % 64) } };
        for (auto _ : state)
        {
            k.skin4[kSkinPositionNormalTangent](reinterpret_cast<const Matrix4x4f*>(bones.data()), in.data(), in.data() + in.size(), w.data(), out.data());
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * kVertices);
        state.SetLabel(k.name);
    }
    BENCHMARK(Skin4BonesPositionNormalTangent)->Arg(0)->Arg(1);
}
