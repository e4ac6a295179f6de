/*
 * Times the building of facing quads and the distance sort over one lazily built set of particles,
 * each next to a baseline row. The four benchmarks share that set, including the vertex buffer and
 * the sort keys they write to, so the contents at the start of a row depend on what ran before it.
 * The quad rows report bytes and the sort rows report items, so a ratio makes sense only within a
 * pair.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleSorting.h"
#include "Runtime/Particles/Rendering/ParticleVertexGenerators.h"

// Particle drawing over 100k particles against its baselines in the same run:
// the facing quads against a memcpy of the same vertex bytes (target within
// 3×), and the distance sort against std::sort of the same keys (target
// within 1.5×). Compare the rows of one run.
namespace
{
    const size_t kRenderParticles = 100000;

    // 100k particles scattered in front of an identity camera.
    struct Particles
    {
        Particles()
        {
            std::mt19937 random(11);
            // The generator is seeded with a constant, so a given build gets the same particles on
            // every run.
            std::uniform_real_distribution<float> u(-10.0f, 10.0f);
            storage.Resize(kRenderParticles);
            for (size_t i = 0; i < kRenderParticles; ++i)
            {
                storage.position[0][i] = u(random);
                storage.position[1][i] = u(random);
                // Puts z between -30 and -10, in front of a camera at the origin that looks down
                // negative z.
                storage.position[2][i] = -20.0f + u(random);
                for (int k = 0; k < 3; ++k)
                    storage.velocity[k][i] = storage.animatedVelocity[k][i] = 0.0f;
                storage.rotation[2][i] = u(random);
                storage.size[0][i] = 0.5f;
                storage.agePercent[i] = 50.0f;
                storage.randomSeed[i] = uint32_t(i);
                storage.color[i] = ColorRGBA32(255, 255, 255, 255);
            }
            values.Allocate(kRenderParticles, false, false, true);
            for (size_t i = 0; i < kRenderParticles; ++i)
            {
                values.colors[i] = 0xFFFFFFFFu;
                values.sizeX[i] = 0.5f;
            }
            // Takes the key array out of values, so the quad generator is handed a null order
            // while the sort rows use the same memory through sortOrder. The destructor must undo
            // this before it frees.
            ParticleSortKey* order = values.order;
            values.order = nullptr;
            sortOrder = order;
            record.viewMatrix = record.inverseViewMatrix = record.particleToWorld = record.particleToCamera = record.systemRotation = Matrix4x4f::identity;
            record.flags = 1u | (1u << 12);
            record.depthRow[2] = 1.0f;
            record.perspectiveMaxFactor = -1.0f;
            record.frameCount = record.invTilesX = record.invTilesY = 1.0f;
            record.normalRadialFactor = 0.70710677f;
            record.worldScale = Vector3f(1, 1, 1);
            record.settings = ParticleRendererSettings();
            record.settings.vertexStride = 36;
            // Four vertices of 36 bytes per particle, with the count rounded up to a multiple of
            // four. 100000 already is one, so the buffer is 100000 * 4 * 36 = 14400000 bytes. The
            // 36 has to match the vertexStride set above.
            vertices.resize(RoundUpToFour(kRenderParticles) * 4 * 36);
            copySource.resize(vertices.size(), 1);
        }
        ~Particles()
        {
            // Hands the key array back first, so that Free sees the pointer that Allocate made;
            // with order still null the array would be missed.
            values.order = sortOrder;
            values.Free();
        }
        ParticleStorage storage;
        ParticleRenderValues values;
        // Borrowed from values, which gets it back in the destructor.
        ParticleSortKey* sortOrder;
        ParticleGeometryJobRecord record{};
        std::vector<uint8_t> vertices, copySource;
    };

    // The static is constructed on the first call, which each benchmark makes before its timed
    // loop.
    Particles& Shared()
    {
        static Particles p;
        return p;
    }

    void FacingQuads100k(benchmark::State& state)
    {
        Particles& p = Shared();
        for (auto _ : state)
        {
            GenerateParticleQuads(p.vertices.data(), p.record, p.storage, p.values);
            // Exposes the buffer and then clobbers memory, so the compiler must treat the vertex
            // writes as used and cannot drop them.
            benchmark::DoNotOptimize(p.vertices.data());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations() * p.vertices.size()));
    }
    BENCHMARK(FacingQuads100k)->Unit(benchmark::kMicrosecond);

    // Baseline: the same vertex bytes copied.
    void FacingQuadBytesMemcpy100k(benchmark::State& state)
    {
        Particles& p = Shared();
        for (auto _ : state)
        {
            std::memcpy(p.vertices.data(), p.copySource.data(), p.vertices.size());
            benchmark::DoNotOptimize(p.vertices.data());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations() * p.vertices.size()));
    }
    BENCHMARK(FacingQuadBytesMemcpy100k)->Unit(benchmark::kMicrosecond);

    void SortByDistance100k(benchmark::State& state)
    {
        Particles& p = Shared();
        for (auto _ : state)
        {
            SortParticles(Matrix4x4f::identity, Matrix4x4f::identity, p.storage, kParticleSortByDistance, p.sortOrder);
            benchmark::DoNotOptimize(p.sortOrder);
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kRenderParticles));
    }
    BENCHMARK(SortByDistance100k)->Unit(benchmark::kMicrosecond);

    // Baseline: the same keys made and sorted with std::sort.
    void SortKeysStdSort100k(benchmark::State& state)
    {
        Particles& p = Shared();
        for (auto _ : state)
        {
            // Makes the keys anew in each iteration; otherwise std::sort would be given its own
            // sorted result from the second iteration on. The arguments (0, 0, 1) and 0 are the z
            // row of the identity matrix that the other sort row passes.
            ComputeParticleSortKeys(p.storage, kParticleSortByDistance, Vector3f(0, 0, 1), 0.0f, p.sortOrder);
            std::sort(p.sortOrder, p.sortOrder + kRenderParticles, &ParticleSortKeyBefore);
            benchmark::DoNotOptimize(p.sortOrder);
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kRenderParticles));
    }
    BENCHMARK(SortKeysStdSort100k)->Unit(benchmark::kMicrosecond);
}
