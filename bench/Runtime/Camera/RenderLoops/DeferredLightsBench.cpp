/*
 * Renders a list of 100 mixed lights through RenderDeferredLights on a recording device and
 * reports draws per list entry. Lights are put straight into CullingResults, so no light culling
 * runs; CollectDeferredLights then turns them into the list that the timed loop draws again and
 * again. List, stencil table and loop context are built once, outside the timing.
 */
#include <benchmark/benchmark.h>

#include <vector>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/SharedLightData.h"
#include "tests/Runtime/Camera/RenderLoops/LoopScene.h"

// Target: at most 2 draw calls per deferred light (the "drawsPerLight"
// counter): point and spot lights away from the near and far planes are the
// worst case, a stencil marking draw and the light's own.

namespace
{
void HundredDeferredLights(benchmark::State& state)
{
    looptest::Start();
    ShaderFX::SetSubProgramDeviceFactory(&looptest::AnyProgram);
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    Shader* lighting = looptest::MakeShader("Bench/DeferredShading", nullptr, { { nullptr }, { nullptr } });
    Shader* marking = looptest::MakeShader("Hidden/Internal-StencilWrite", nullptr, { { nullptr } });
    {
        // This block ends before the shaders are destroyed, so the scene and camera are gone by
        // then.
        looptest::Scene scene;
        Material* material = scene.MakeMaterial(lighting);
        scene.Finish();
        ComponentOnObject<Camera> camera;
        // One data object serves all 100 lights. It must outlive the results and the list, as the
        // lights keep its address.
        SharedLightData data(kMemBaseObject);
        data.m_Type = kLightPoint;
        data.m_Range = 2;
        data.Precalc();
        CullingResults results;
        for (int i = 0; i < 100; ++i)
        {
            ActiveLight light;
            light.lightData = &data;
            // Every tenth light is directional, the other even ones are spots and the odd ones
            // points: 10, 40 and 50 of them. So 10 is directional, 12 a spot and 15 a point.
            light.type = i % 10 == 0 ? kLightDirectional : i % 2 ? kLightPoint : kLightSpot;
            light.onScreen = true;
            light.screenRects[0] = Rectf(0.25f, 0.25f, 0.2f, 0.2f);
            results.activeLights.Add(light, light.type == kLightDirectional ? kActiveDirectional : kActiveOnScreenPoint);
        }
        DeferredLightList list;
        CollectDeferredLights(list, results);
        LightLayerStencilTable layers;
        BuildLightLayerStencilTable(layers, 0);
        RenderLoopHolder holder;
        CreateRenderLoopContext(*camera.component, *scene.scene, holder);
        DeferredLightsInput input;
        input.context = holder.context;
        input.material = material;
        input.layers = &layers;
        int draws = 0;
        for (auto _ : state)
            draws = RenderDeferredLights(list, input);
        ReleaseRenderLoopContext(holder);
        // Uses the count returned by the last iteration: 190 draws over 100 entries would give
        // 1.9.
        state.counters["drawsPerLight"] = double(draws) / double(list.entries.size());
    }
    Object::DestroySingle(marking);
    Object::DestroySingle(lighting);
    SetGfxDevice(nullptr);
    ShaderFX::SetSubProgramDeviceFactory(nullptr);
}
BENCHMARK(HundredDeferredLights);
} // namespace
