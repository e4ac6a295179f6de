/*
 * Times matrix products, vertex transforms and four-bone skinning through interchangeable tables
 * of kernel functions. Each benchmark gets its table from Set() by argument, prepares its inputs
 * from fixed seeds outside the timed loop, and then runs one kernel over whole arrays. The table's
 * name becomes the row's label, and items are matrices or vertices, so rates compare directly
 * between sets.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/VectorKernels.h"

// Each kernel runs through the scalar reference (arg 0), the SSE4.1 set
// (arg 1) and the AVX2 set (arg 2) on the same data; compare the rows.
namespace
{
    // SkipWithError() does not leave the benchmark function, so null is returned as well and
    // callers must return before using it. The argument indexes three entries, hence DenseRange(0,
    // 2) at each registration.
    const VectorKernelSet* Set(benchmark::State& state)
    {
        const VectorKernelSet* sets[3] = { &GetScalarVectorKernels(), GetSseVectorKernels(), GetAvx2VectorKernels() };
        const VectorKernelSet* k = sets[state.range(0)];
        if (k == nullptr)
            state.SkipWithError("not supported by this processor");
        return k;
    }

    // The generator restarts from the same seed on each call, so every set gets the same data, and
    // two calls with equal n give equal arrays.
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
        const VectorKernelSet* set = Set(state);
        if (set == nullptr)
            return;
        const VectorKernelSet& k = *set;
        // Sixteen floats a matrix, 256 * 16 = 4096 in each array, which the call below reads as
        // Matrix4x4f.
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
    BENCHMARK(MatrixProducts)->DenseRange(0, 2);

    void VertexTransformPositionNormal(benchmark::State& state)
    {
        const VectorKernelSet* set = Set(state);
        if (set == nullptr)
            return;
        const VectorKernelSet& k = *set;
        std::vector<float> in = Random(kVertices * 6), m = Random(16);
        std::vector<float> out(kVertices * 6);
        const int index = VertexTransformKernelIndex(0, true, false);
        for (auto _ : state)
        {
            // The input is bounded by begin and end pointers, not a count: 24,576 floats at 6 a
            // vertex are 4096 vertices. The output stride of 24 is those 6 floats in bytes.
            k.vertex[index](in.data(), in.data() + in.size(), nullptr, reinterpret_cast<const Matrix4x4f*>(m.data()), out.data(), 24, nullptr);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * kVertices);
        state.SetLabel(k.name);
    }
    BENCHMARK(VertexTransformPositionNormal)->DenseRange(0, 2);

    void Skin4BonesPositionNormalTangent(benchmark::State& state)
    {
        const VectorKernelSet* set = Set(state);
        if (set == nullptr)
            return;
        const VectorKernelSet& k = *set;
        // Ten floats a vertex: three of position, three of normal and four of tangent.
        std::vector<float> in = Random(kVertices * 10), bones = Random(64 * 16);
        std::vector<float> out(kVertices * 10);
        std::vector<BoneInfluence4> w(kVertices);
        std::mt19937 rng(3);
        // The weights add up to 1, and the remainder by 64 keeps each index within the 64 bone
        // matrices.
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
    BENCHMARK(Skin4BonesPositionNormalTangent)->DenseRange(0, 2);
}
