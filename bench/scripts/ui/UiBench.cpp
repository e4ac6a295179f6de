// Warm image rebuilds (bytes allocated per 1,000 rebuilds, expected 0) and
// repeated layout marks of one root (jobs queued, expected 1).
#include <benchmark/benchmark.h>

#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/ui/UiEngineDouble.h"

namespace
{
using namespace VororEngine::UI;

struct Domain
{
    ScriptRuntime::Image* ui = nullptr;
    Domain()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        UiDouble::InstallEngineCalls();
        ScriptRuntime::CreateRootDomain("UiBench");
        ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.dll");
        ui = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.UI.dll");
    }
    ~Domain()
    {
        ScriptRuntime::Shutdown();
        UiDouble::TheWorld() = UiDouble::World{};
    }
    ScriptRuntime::Class* Ui(const char* name) { return ScriptRuntime::FindClass(ui, "VororEngine.UI", name); }
    ScriptRuntime::Class* Engine(const char* name)
    {
        return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
    }
};

void BM_WarmImageRebuilds(benchmark::State& state)
{
    Domain d;
    UiDouble::World& world = UiDouble::TheWorld();
    UiDouble::GameObjectRecord* go = world.NewGameObject("image");
    world.AddComponent(go, d.Engine("CanvasRenderer"));
    auto* image = static_cast<Image*>(world.AddComponent(go, d.Ui("Image")));
    UiDouble::Send(image, "OnEnable");
    for (int i = 0; i < 10; ++i)
    {
        image->MarkGeometryDirty();
        CanvasRebuildQueue::get_shared()->RunRebuilds();
    }
    size_t allocated = 0;
    for (auto _ : state)
    {
        const ScriptRuntime::HeapStats before = ScriptRuntime::GetHeapStats();
        for (int i = 0; i < 1000; ++i)
        {
            image->MarkGeometryDirty();
            CanvasRebuildQueue::get_shared()->RunRebuilds();
        }
        allocated += ScriptRuntime::GetHeapStats().liveBytes - before.liveBytes;
    }
    state.counters["bytes_per_1000_rebuilds"] = double(allocated) / double(state.iterations());
}
BENCHMARK(BM_WarmImageRebuilds)->Unit(benchmark::kMillisecond);

void BM_HundredMarksOfOneRoot(benchmark::State& state)
{
    Domain d;
    UiDouble::World& world = UiDouble::TheWorld();
    UiDouble::GameObjectRecord* root = world.NewGameObject("root");
    world.AddComponent(root, d.Ui("VerticalLayoutGroup"));
    UiDouble::GameObjectRecord* leaf = world.NewGameObject("leaf", root);
    auto* rect = static_cast<VororEngine::RectTransform*>(leaf->transform);
    double queued = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 100; ++i) LayoutRebuildJob::MarkForRebuild(rect);
        queued += CanvasRebuildQueue::get_shared()->m_LayoutQueue->get_Count();
        CanvasRebuildQueue::get_shared()->RunRebuilds();
    }
    state.counters["jobs_per_100_marks"] = queued / double(state.iterations());
}
BENCHMARK(BM_HundredMarksOfOneRoot);
} // namespace
