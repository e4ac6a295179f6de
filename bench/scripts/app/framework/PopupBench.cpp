// A popup shown and closed through the hub (the spawner's instantiate, the
// scale-in, the push with its dim and focus, the close, the destruction)
// against instantiating and destroying the same prefab alone, on the app's
// test kit (target: within 3x).
#include <benchmark/benchmark.h>

#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineComponents.h"
#include "tests/scripts/app/framework/PopupSceneDouble.h"

namespace
{
// The player collects once a frame; here once every so many rounds, untimed,
// in both loops, so that neither pays for a heap that only grows.
constexpr int kRoundsPerCollection = 64;
void Collect(benchmark::State& state, int& rounds)
{
    if (++rounds % kRoundsPerCollection) return;
    state.PauseTiming();
    ScriptRuntime::CollectGarbage();
    state.ResumeTiming();
}

class BenchScene : public PopupSceneTest
{
public:
    void TestBody() override {}
    void Start()
    {
        SetUp();
        host->soundOn = false; // sounds are the sound player's cost, not the stack's
        hub->Open(Text(""));
        prefab = NewPrefab("Popup");
        empty = Text("");
    }
    void Stop() { TearDown(); }
    // As the engine does, a destroyed object leaves its parent's children.
    void Destroy(ScriptRuntime::Object* component)
    {
        EngineDouble::GameObjectRecord* go = EngineDouble::OwnerOf(component);
        if (go->parent) std::erase(go->parent->children, go);
        go->parent = nullptr;
        world.Destroy(go->script);
    }
    void PushAndClose()
    {
        Kavrim::PopupBase* popup = spawner->CreateFrom(prefab, empty);
        hub->ClosePopupOnly(popup, empty);
        Destroy(popup); // the close's deferred destruction, done now
    }
    Kavrim::PopupBase* prefab = nullptr;
    ScriptRuntime::String* empty = nullptr;
};

void BM_InstantiateAndDestroyPrefab(benchmark::State& state)
{
    BenchScene scene;
    scene.Start();
    int rounds = 0;
    VororEngine::Object* original = static_cast<VororEngine::Component*>(static_cast<ScriptRuntime::Object*>(scene.prefab))->get_gameObject();
    for (auto _ : state)
    {
        auto* clone = static_cast<VororEngine::GameObject*>(VororEngine::ObjectApi::Instantiate(original));
        EngineCall::GameObject_SetActive(clone, true);
        benchmark::DoNotOptimize(clone);
        scene.Destroy(clone);
        Collect(state, rounds);
    }
    scene.Stop();
}

void BM_PushAndClosePopup(benchmark::State& state)
{
    BenchScene scene;
    scene.Start();
    int rounds = 0;
    for (auto _ : state)
    {
        scene.PushAndClose();
        Collect(state, rounds);
    }
    scene.Stop();
}

BENCHMARK(BM_InstantiateAndDestroyPrefab);
BENCHMARK(BM_PushAndClosePopup);
} // namespace


