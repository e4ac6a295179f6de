/*
 * Runs the dedicated and the general sprite vertex routine over the same input, flags and matrix,
 * so that the two timings differ only by the routine that the fast argument selects.
 */
#include <benchmark/benchmark.h>

#include <vector>
#include "Runtime/Sprites/SpriteVertices.h"

// Target: the 20-byte sprite layout through its dedicated routine takes at most
// half the time of the general routine (compare the two runs).

namespace
{
    const uint32_t kVertices = 4096;

    void Transform(benchmark::State& state, bool fast)
    {
        // Five floats per vertex make the 20-byte stride: three at offset 0, then the two extra
        // words at offset 12.
        std::vector<float> vertices(kVertices * 5, 0.5f);
        SpriteVertexSource s;
        s.vertices = reinterpret_cast<const uint8_t*>(vertices.data());
        s.stride = 20;
        s.extra = s.vertices + 12;
        s.extraWords = 2;
        s.extraStride = 20;
        // The flag bits sit in the low 32 bits and a second value, all ones, in the high 32. The
        // size query below takes only the low half.
        const uint64_t flags = kSpriteVertexColor | kSpriteVertexNegativeZ | kSpriteVertexGenerateNormal | (uint64_t(0xFFFFFFFF) << 32);
        std::vector<uint8_t> out(size_t(kVertices) * SpriteVertexOutputSize(s, uint32_t(flags)));
        Matrix4x4f m = Matrix4x4f::identity;
        m.m_Data[12] = 3.0f;
        for (auto _ : state)
        {
            (fast ? TransformSpriteVertices : TransformSpriteVerticesGeneral)(out.data(), m, kVertices, s, flags);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    }
}

BENCHMARK_CAPTURE(Transform, general, false);
BENCHMARK_CAPTURE(Transform, sprite20, true);

// Expands to main, which runs the benchmarks registered in the executable, so an executable can
// hold it only once.
BENCHMARK_MAIN();
