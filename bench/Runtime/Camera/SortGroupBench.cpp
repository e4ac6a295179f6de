// The sort groups' frame step (records of 1,000 groups written) and a
// camera's copy of them, against a plain loop writing and copying 1,000 such
// records. Target: within 2x the plain loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/SortGroupRegistry.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// Nothing reads this array. The attribute makes the compiler emit it anyway, and its references
// make the linker bring in the registrars.
[[gnu::used]] static ModuleClassRegistrar* const kSortGroupBenchRegistrars[] = { &gSortGroupClasses, &gRendererClasses };

namespace
{
constexpr int kGroups = 1000;

// Objects are created and destroyed outside the timed loop, which covers just the registry's
// update and the copy.
void SortGroupUpdateAndCopy(benchmark::State& state)
{
    StartObjectModel();
    std::vector<GameObject*> objects;
    for (int i = 0; i < kGroups; ++i)
    {
        GameObject& go = CreateGameObject("group", "Transform", "SortGroup", nullptr);
        go.GetTransformPtr()->SetPosition(Vector3f(float(i), 0, 1));
        // Orders run from -500 to 499, well within int16_t.
        go.QueryComponent<SortGroup>()->SetSortingOrder(int16_t(i - 500));
        objects.push_back(&go);
    }
    SortGroupRegistry& registry = GetSortGroupRegistry();
    // One update before timing keeps first-time work out of the measurement.
    registry.Update();
    // Reused between iterations, so its storage can be kept after the first copy.
    std::vector<SortGroupRecord> camera;
    for (auto _ : state)
    {
        registry.Update();
        registry.CopyRecords(camera);
        benchmark::DoNotOptimize(camera.data());
    }
    for (GameObject* go : objects)
        DestroyObjectChecked(go);
    registry.Update();
}
BENCHMARK(SortGroupUpdateAndCopy);

void PlainRecordLoopAndCopy(benchmark::State& state)
{
    std::vector<Vector3f> positions(kGroups);
    std::vector<uint32_t> values(kGroups);
    for (int i = 0; i < kGroups; ++i)
    {
        positions[size_t(i)] = Vector3f(float(i), 0, 1);
        // Puts the signed order in the upper 16 bits; the unsigned conversion makes negatives
        // wrap. Order -1 becomes 0xFFFF0000 and order 1 becomes 0x00010000.
        values[size_t(i)] = uint32_t(i - 500) << 16;
    }
    std::vector<SortGroupRecord> records(kGroups), camera;
    for (auto _ : state)
    {
        for (size_t i = 0; i < records.size(); ++i)
            records[i] = SortGroupRecord{ AABB(positions[i], Vector3f(1, 1, 1)), SortGroupRegistry::PackSortKey(values[i]) };
        // The first assignment allocates; later ones reuse the capacity, as the sizes match.
        camera = records;
        benchmark::DoNotOptimize(camera.data());
    }
}
BENCHMARK(PlainRecordLoopAndCopy);
} // namespace
