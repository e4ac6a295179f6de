/*
 * Times CullLights on 1,000 placed lights against a loop that tests matching spheres with the
 * frustum planes. LightScene builds the components and the spheres side by side from the same
 * random positions, and a function-static instance hands both runs the same data. The culling run
 * also reports how many records its last pass produced.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

// Target: culling 1,000 point lights takes at most 2 x a plain loop that tests
// the same light spheres against the frustum planes (compare the two runs).

[[gnu::used]] static ModuleClassRegistrar* const kLightRegistrar = &gLightClasses;

namespace
{
    const int kLights = 1000;

    struct LightScene
    {
        std::vector<std::unique_ptr<ComponentOnObject<Light>>> lights;
        std::vector<Vector4f> spheres;
        // input.planes points at this array, so the scene has to stay where it was built; copying
        // it would leave the copy's input reading the first scene's planes.
        Plane planes[6];
        LightCullingInput input;
        LightScene()
        {
            Matrix4x4f proj, view;
            proj.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
            view.SetScale(Vector3f(1, 1, -1));
            proj *= view;
            ExtractFrustumPlanes(proj, planes);
            input.planes = planes;
            input.planeCount = 6;
            input.viewProjection = proj;
            input.forward = Vector3f(0, 0, 1);
            uint32_t seed = 12345;
            for (int i = 0; i < kLights; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const float x = float(int(seed >> 16) % 400 - 200);
                seed = seed * 1664525u + 1013904223u;
                const float z = float(int(seed >> 16) % 400 - 200);
                auto o = std::make_unique<ComponentOnObject<Light>>();
                o->component->Reset();
                o->component->SetRange(5.0f);
                o->transform->SetLocalPosition(Vector3f(x, 0, z));
                o->component->OnTransformChanged();
                // Mirrors the light above: same centre, and w repeats the range of 5. Change both
                // together or the two runs stop doing comparable work.
                spheres.push_back(Vector4f(x, 0, z, 5.0f));
                lights.push_back(std::move(o));
            }
        }
    };

    LightScene& GetLightScene()
    {
        static LightScene scene;
        return scene;
    }
}

static void BM_CullPointLights(benchmark::State& state)
{
    LightScene& scene = GetLightScene();
    // Lives outside the timed loop, so one result object is reused from pass to pass.
    ActiveLights out;
    for (auto _ : state)
    {
        CullLights(scene.input, out);
        benchmark::DoNotOptimize(out.lights.data());
    }
    state.counters["records"] = double(out.Count());
}
BENCHMARK(BM_CullPointLights);

static void BM_PlainSphereFrustumLoop(benchmark::State& state)
{
    LightScene& scene = GetLightScene();
    std::vector<int> visible(kLights);
    for (auto _ : state)
    {
        int n = 0;
        for (int i = 0; i < kLights; ++i)
        {
            const Vector4f& s = scene.spheres[size_t(i)];
            bool inside = true;
            for (const Plane& p : scene.planes)
                inside &= p.GetDistanceToPoint(Vector3f(s.x, s.y, s.z)) > -s.w;
            if (inside)
                visible[size_t(n++)] = i;
        }
        benchmark::DoNotOptimize(visible.data());
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PlainSphereFrustumLoop);
