// Pointer frames of the event system over many hit targets (allocation per
// warm frame reported as a counter) and the navigation search at two sizes.
#include <benchmark/benchmark.h>

#include <random>

#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "scripts/ui/widgets/Selectable.h"
#include "tests/scripts/ui/UiTestScene.h"

namespace
{
namespace UI = VororEngine::UI;
namespace ES = VororEngine::EventSystems;

// The test scene, driven outside a test, for one benchmark's run. The scene
// starts the engine's scripting once a program; it ends here with its
// benchmark, as the program's other files start a runtime of their own, and
// the next scene starts it again on the same manager.
struct BenchScene : UiTest::Scene
{
    void TestBody() override {}
    BenchScene()
    {
        if (GetScriptRuntimeManagerPtr() != nullptr && !ScriptRuntime::IsRunning())
        {
            const char* argv[] = {"bench"};
            ScriptRuntimeManager::InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv);
            GetScriptRuntimeManager().Awake(kAwakeFromLoad);
        }
        SetUp();
    }
    ~BenchScene() override
    {
        TearDown();
        ScriptRuntimeManager::CleanupScriptingRuntime();
    }
    using Scene::AddRecorder;
    using Scene::AddScript;
    using Scene::Frame;
    using Scene::Make;
    using Scene::MakeEventSystem;
};

// 10 touches held over 500 overlapping targets: every frame raycasts, sorts,
// hovers and drags each pointer.
void BM_TenPointersOverFiveHundredTargets(benchmark::State& state)
{
    BenchScene scene;
    scene.MakeEventSystem();
    for (int i = 0; i < 500; ++i)
    {
        ::GameObject& target = scene.Make("Target");
        scene.AddRecorder(target);
        UiTest::Regions().push_back({float(i % 50), float(i % 50) + 400, &target, i, float(i % 7)});
    }
    UiTest::InputFrame frame;
    frame.touchSupported = true;
    for (int finger = 0; finger < 10; ++finger)
    {
        VororEngine::Touch t{};
        t.m_FingerId = finger;
        t.m_Position = VororEngine::Vector2{float(100 + finger * 10), 10};
        t.m_Phase = 2; // held still
        frame.touches.push_back(t);
    }
    UiTest::Input().current = frame;
    for (int warm = 0; warm < 3; ++warm)
    {
        UiTest::Input().queue.push_back(frame);
        scene.Frame();
    }
    const size_t before = ScriptRuntime::GetHeapStats().liveBytes;
    for (auto _ : state)
    {
        UiTest::Input().queue.push_back(frame);
        scene.Frame();
        UiTest::Heard().clear();
    }
    const size_t after = ScriptRuntime::GetHeapStats().liveBytes;
    state.counters["bytes_per_frame"] = benchmark::Counter(double(after > before ? after - before : 0) / double(state.iterations()));
}
BENCHMARK(BM_TenPointersOverFiveHundredTargets)->Unit(benchmark::kMicrosecond);

// The geometric search from one selectable over n others spread on a plane;
// linear in n, so 1,000 should cost about ten times 100.
void BM_NavigationSearch(benchmark::State& state)
{
    BenchScene scene;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-1000, 1000);
    UI::Selectable* from = nullptr;
    for (int64_t i = 0; i <= state.range(0); ++i)
    {
        ::GameObject& go = scene.Make("Selectable");
        go.GetTransformPtr()->SetPosition(Vector3f(i == 0 ? 0 : place(random), i == 0 ? 0 : place(random), 0));
        auto* s = static_cast<UI::Selectable*>(scene.AddScript(go, "VororEngine.UI", "Selectable"));
        if (i == 0)
            from = s;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(from->FindTargetRight());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NavigationSearch)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);
} // namespace
