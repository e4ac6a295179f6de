/*
 * Times CullRendererRange over a fixed scene and, as the yardstick, a bare loop calling
 * IntersectAABBPlanes with the same six planes. Both benchmarks take their data from one
 * function-static Scene, so they see identical boxes, and both write the surviving indices into an
 * array sized before timing starts.
 */
#include <benchmark/benchmark.h>

#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Math/Random.h"

// Target: culling 50,000 scene entries on one thread takes at most 1.5 x the
// plain AABB-against-frustum loop over the same bounds (compare the two runs).

namespace
{
    const int kEntries = 50000;

    class BenchRenderer : public BaseRenderer
    {
    public:
        BenchRenderer() : BaseRenderer(2) {}
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return 0; }
        int32_t GetMaterialID(int) const override { return 0; }
    };

    // Entries hold the address of this object's own renderer, so a copied or moved Scene would
    // still point into the old one; use it by reference.
    struct Scene
    {
        BenchRenderer renderer;
        std::vector<RendererSceneEntry> entries;
        std::vector<AABB> bounds;
        CameraCullingParameters parameters;
        Scene() : entries(kEntries), bounds(kEntries)
        {
            Matrix4x4f proj, view;
            proj.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
            // Flips z so that the frustum opens along +z from the origin.
            view.SetScale(Vector3f(1, 1, -1));
            proj *= view;
            ExtractFrustumPlanes(proj, parameters.planes);
            parameters.planeCount = 6;
            uint32_t seed = 12345;
            for (int i = 0; i < kEntries; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // Takes the high bits because the low bits of such a generator repeat quickly. The
                // result is a whole number from -200 to 199: 1000 % 400 - 200 is 0.
                const float x = float(int(seed >> 16) % 400 - 200);
                seed = seed * 1664525u + 1013904223u;
                const float z = float(int(seed >> 16) % 400 - 200);
                entries[size_t(i)].renderer = &renderer;
                bounds[size_t(i)] = AABB(Vector3f(x, 0, z), Vector3f(1, 1, 1));
            }
        }
    };

    Scene& GetScene()
    {
        // Built on first use and kept, since the library may call a benchmark function several
        // times.
        static Scene scene;
        return scene;
    }
}

static void BM_CullSceneEntriesOneThread(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<int32_t> out(kEntries);
    const RendererCullingSource source{ s.bounds.data(), s.entries.data(), kEntries };
    for (auto _ : state)
        benchmark::DoNotOptimize(CullRendererRange(s.parameters, source, nullptr, 0, kEntries, out.data()));
}
BENCHMARK(BM_CullSceneEntriesOneThread);

static void BM_PlainAABBFrustumLoop(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<int32_t> out(kEntries);
    for (auto _ : state)
    {
        int32_t n = 0;
        // Packs the hits to the front: if boxes 3 and 7 pass, out starts 3, 7 and n is 2.
        for (int32_t i = 0; i < kEntries; ++i)
            if (IntersectAABBPlanes(s.bounds[size_t(i)], s.parameters.planes, 6))
                out[size_t(n++)] = i;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PlainAABBFrustumLoop);
