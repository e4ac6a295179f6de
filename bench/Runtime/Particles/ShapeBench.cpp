/*
 * Times the placing of 100000 particles for two shapes, a cone base and a sphere volume, once
 * through ShapeModule and once through a hand-written scalar loop. Both paths start from the same
 * filled storage and process the whole batch per iteration. The module path also reports how many
 * allocations happened inside its loop, taken from the global counter and two engine allocators.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "tests/support/CountingNew.h"

// 100k new particles placed by the shape module against a scalar version of
// the same shapes on the C library's functions (target: the module at least
// twice as fast, no allocation per batch); compare the rows of one run.
namespace
{
const size_t kParticles = 100000;

void Fill(ParticleStorage& s)
{
    s.Reserve(kParticles);
    s.Resize(kParticles);
    for (size_t i = 0; i < kParticles; ++i)
    {
        for (int a = 0; a < 3; ++a)
            s.position[a][i] = s.velocity[a][i] = 0.0f;
        // A speed of 2 along z. The scalar loop keeps each particle's speed and changes only its
        // direction, so a zero velocity would stay zero whatever the shape.
        s.velocity[2][i] = 2.0f;
    }
}

int EngineAllocations()
{
    return GetMemoryManager().GetAllocator(kMemParticles)->GetNumberOfAllocations() +
        GetMemoryManager().GetAllocator(kMemTempAlloc)->GetNumberOfAllocations();
}

void RunModule(benchmark::State& state, int type)
{
    ParticleStorage s;
    Fill(s);
    ShapeModule shape;
    shape.type = type;
    shape.ResetSeed(3);
    Matrix4x4f m;
    m.SetIdentity();
    // Both counts are taken after the storage and shape are set up, so only the loop's allocations
    // are reported. The counter is the total over all iterations, not an average.
    const size_t before = gAllocations.load();
    const int engineBefore = EngineAllocations();
    for (auto _ : state)
    {
        shape.EmitParticles(s, {}, m, Vector3f(1, 1, 1), 0, true, uint32_t(kParticles));
        benchmark::DoNotOptimize(s.position[0].data());
    }
    state.counters["allocations"] = double(gAllocations.load() - before) + double(EngineAllocations() - engineBefore);
    state.SetItemsProcessed(int64_t(state.iterations() * kParticles));
}

// The same placement one particle at a time with sinf, cosf, sqrtf and cbrtf.
void RunScalar(benchmark::State& state, int type)
{
    ParticleStorage s;
    Fill(s);
    Rand random(3);
    Matrix4x4f m;
    m.SetIdentity();
    // Hides the matrix contents from the compiler, which could otherwise see an identity and fold
    // the multiplications below away.
    benchmark::DoNotOptimize(m.m_Data);
    const float R = 1.0f, alpha = 25.0f / 360.0f * 2.0f * 3.1415927f;
    const float sa = std::sin(alpha), ca = std::cos(alpha);
    // Maps the low 23 bits to 0 to 1 with both ends included: 0x7FFFFF is 8388607 and gives 1.
    auto uniform = [&] { return float(random.Next() & 0x7FFFFF) * (1.0f / 8388607.0f); };
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            float p[3], d[3];
            if (type == kShapeConeBase)
            {
                const float theta = 6.2831855f * (1.0f - uniform());
                const float u = uniform();
                // The square root spreads points evenly over the disc's area. u = 0 gives the rim,
                // q = 1, and u = 1 gives sqrt(0.005), about 0.071, so the very centre stays empty.
                const float q = std::sqrt(0.005f * u + (1.0f - u));
                const float a = q * std::cos(theta), b = q * std::sin(theta);
                p[0] = R * a, p[1] = R * b, p[2] = 0;
                // Leans outwards in proportion to q: the full 25 degrees at the rim, about 13
                // degrees at q = 0.5. Away from the rim the vector is shorter than 1 and is
                // normalised below.
                d[0] = sa * a, d[1] = sa * b, d[2] = ca;
            }
            else
            {
                const float u0 = uniform();
                // An even z in -1 to 1 with an even angle phi gives points spread evenly over the
                // sphere's surface, and keeps 1 - z * z from going negative.
                const float z = (1.0f - u0) - u0;
                const float phi = 6.2831855f * (1.0f - uniform());
                const float u = uniform();
                // The cube root does for volume what the square root does for area; c runs from
                // about 0.171 to 1.
                const float c = std::cbrt(0.005f * u + (1.0f - u));
                const float r = std::sqrt(1.0f - z * z);
                p[0] = R * c * r * std::cos(phi), p[1] = R * c * r * std::sin(phi), p[2] = R * c * z;
                d[0] = p[0], d[1] = p[1], d[2] = p[2];
            }
            const float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // Guards the division for directions of almost no length, which would give a zero
            // velocity. These two shapes stay above it: the shortest sphere direction has a
            // squared length of about 0.029.
            const float inv = len2 > 0.00001f ? 1.0f / std::sqrt(len2) : 0.0f;
            // All three components are read before the loop below overwrites them one axis at a
            // time.
            const float vx = s.velocity[0][i], vy = s.velocity[1][i], vz = s.velocity[2][i];
            const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
            // Into the emission space, as the module does.
            for (int a = 0; a < 3; ++a)
            {
                s.position[a][i] += m.Get(a, 0) * p[0] + m.Get(a, 1) * p[1] + m.Get(a, 2) * p[2];
                s.velocity[a][i] = (m.Get(a, 0) * d[0] + m.Get(a, 1) * d[1] + m.Get(a, 2) * d[2]) * inv * speed;
            }
        }
        benchmark::DoNotOptimize(s.position[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kParticles));
}

void ConeBaseModule(benchmark::State& state) { RunModule(state, kShapeConeBase); }
void ConeBaseScalarLibm(benchmark::State& state) { RunScalar(state, kShapeConeBase); }
void SphereVolumeModule(benchmark::State& state) { RunModule(state, kShapeSphereVolume); }
void SphereVolumeScalarLibm(benchmark::State& state) { RunScalar(state, kShapeSphereVolume); }
BENCHMARK(ConeBaseModule);
BENCHMARK(ConeBaseScalarLibm);
BENCHMARK(SphereVolumeModule);
BENCHMARK(SphereVolumeScalarLibm);
}
