/*
 * Times repeated GIManager light updates over 100 lights that stay unchanged. A fake kit and a
 * settings object are set up first, then the lights, then a manager whose first update runs before
 * the timing. Counter differences across the loop show how many hash comparisons were made and how
 * many lights reached the kit. The manager's scope ends before the lights and settings are torn
 * down.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#include "Runtime/Camera/Light.h"
#include "Runtime/GI/GIManager.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/GI/FakeGIKit.h"
#include "tests/Runtime/GI/GITestSupport.h"

// Target: a frame whose 100 lights did not change makes no element
// comparisons (the "comparisons" counter is 0) and sends the kit nothing.

[[gnu::used]] static ModuleClassRegistrar* const kBenchRegistrars[] = { &gLightmapSettingsClass, &gLightClasses };

namespace
{
void UnchangedHundredLights(benchmark::State& state)
{
    StartObjectModel();
    gitest::FakeKitScope kit;
    LightmapSettings* settings = MakeObject<LightmapSettings>();
    SetManagerInTable(kLightmapSettingsIndex, settings);
    std::vector<std::unique_ptr<ComponentOnObject<Light>>> lights;
    for (int i = 0; i < 100; ++i)
    {
        auto l = std::make_unique<ComponentOnObject<Light>>();
        l->component->Reset();
        l->transform->SetLocalPosition(Vector3f(float(i), 0, 0));
        l->component->OnTransformChanged();
        lights.push_back(std::move(l));
    }
    {
        GIManager manager;
        manager.UpdateSceneData("");
        manager.UpdateLights();
        // Both baselines follow the first UpdateLights, so its work isn't counted. If that call
        // sent 100 lights, sent is 100 and a quiet loop reports 0.
        const uint64_t before = Hash128SetComparisons().load();
        const size_t sent = kit.kit.manager->lights.size();
        for (auto _ : state)
            manager.UpdateLights();
        state.counters["comparisons"] = double(Hash128SetComparisons().load() - before);
        state.counters["lightsSent"] = double(kit.kit.manager->lights.size() - sent);
    }
    lights.clear();
    SetManagerInTable(kLightmapSettingsIndex, nullptr);
    Object::DestroySingle(settings);
}
BENCHMARK(UnchangedHundredLights);
} // namespace
