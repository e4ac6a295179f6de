// Laying out N auto-layout labels: a measure pass (recording, measuring and
// placing the tree) and a redraw pass (taking the rectangles back). The cost
// per label should stay flat: 10x the labels within 12x the time.
#include <benchmark/benchmark.h>

#include "Runtime/Export/EngineCallRegistry.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineGUI.h"
#include "tests/scripts/engine/gui/FakeGUIEngine.h"

using namespace VororEngine;

namespace
{
void RunPass(EventType type, int labels, GUIStyle* style, ScriptRuntime::String* caption)
{
    Fake().BeginEvent(type);
    Fake().depth = 1;
    GUIUtility::BeginGUI(0, 1, 1);
    GUIAutoLayout::OpenColumn(nullptr);
    for (int i = 0; i < labels; ++i)
        GUIAutoLayout::LayoutLabelStyled(caption, style, nullptr);
    GUIAutoLayout::CloseColumn();
    GUIUtility::EndGUI(1);
    Fake().depth = 0;
}

void BM_AutoLayoutLabels(benchmark::State& state)
{
    RegisterScriptInternalCalls();
    RegisterEngineApiModule();
    ScriptRuntime::CreateRootDomain("GUILayoutBench");
    ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.dll");
    RegisterFakeGUIEngine();
    const int labels = int(state.range(0));
    GUIStyle* style = GUIStyle::New();
    const uint32_t keep = ScriptRuntime::NewGCHandle(style, ScriptRuntime::kHandleStrong);
    ScriptRuntime::String* caption = ScriptRuntime::NewString("a label of some length");
    const uint32_t keepCaption = ScriptRuntime::NewGCHandle(caption, ScriptRuntime::kHandleStrong);
    for (auto _ : state)
    {
        RunPass(EventType_Measure, labels, style, caption);
        RunPass(EventType_Redraw, labels, style, caption);
        ScriptRuntime::SafePoint();
    }
    state.SetItemsProcessed(state.iterations() * labels);
    ScriptRuntime::FreeGCHandle(keep);
    ScriptRuntime::FreeGCHandle(keepCaption);
    Event::s_Current = nullptr;
    ScriptRuntime::Shutdown();
}
BENCHMARK(BM_AutoLayoutLabels)->Arg(100)->Arg(1000)->Arg(10000);
} // namespace
