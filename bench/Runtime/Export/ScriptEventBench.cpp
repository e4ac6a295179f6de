// Script events and GUI event records: invoking a typed event with a string
// argument and taking queued GUI events into one script Event should not
// allocate script objects; the counters report script-heap bytes per item.
// Also a resolved wrapper against a call through a function pointer.
#include <benchmark/benchmark.h>

#include "EngineBindings.h"
#include "EngineCallWrappers.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineInputEvents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
// A listener that only looks at its argument.
struct Sink : ScriptRuntime::Object
{
    // Static, so the delegate made for it needs no target object. It allocates nothing itself,
    // which keeps the script-heap counter about the event alone.
    static void Take(ScriptRuntime::String* s) { benchmark::DoNotOptimize(s); }
};

// The namespace, class and method names and the single parameter must match the lookup in
// InvokeEventWithStringArgument.
void DefineSinks(ScriptRuntime::ModuleBuilder& m) { m.DefineClass<Sink>("Bench", "Sink").Method<&Sink::Take>("Take", {"value"}); }

struct Domain
{
    Domain()
    {
        // The module and the internal calls are registered before the root domain is created and
        // the engine assembly is opened from it.
        ScriptRuntime::RegisterModule("ScriptEventBench.dll", &DefineSinks);
        RegisterScriptInternalCalls();
        RegisterEngineApiModule();
        ScriptRuntime::CreateRootDomain("ScriptEventBench");
        ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.dll");
    }
    // The library may enter a benchmark function several times to settle its iteration count, so
    // each entry pairs a fresh domain with this shutdown. Script pointers must not be kept past
    // it.
    ~Domain() { ScriptRuntime::Shutdown(); }
};

// The pointer itself is volatile, so it is read again for each call and the compiler can't turn
// the call into a direct or inlined one.
int32_t (*volatile g_Binding)(int32_t) = &EngineBinding::Mathf_NextPowerOfTwo;

void FunctionPointerCall(benchmark::State& state)
{
    int32_t v = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(g_Binding(v));
    }
}
BENCHMARK(FunctionPointerCall);

void ResolvedWrapperCall(benchmark::State& state)
{
    RegisterScriptInternalCalls();
    int32_t v = 1;
    // Resolves the wrapper before timing, so the loop measures only later calls.
    EngineCall::Mathf_NextPowerOfTwo(v);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(EngineCall::Mathf_NextPowerOfTwo(v));
    }
}
BENCHMARK(ResolvedWrapperCall);

void InvokeEventWithStringArgument(benchmark::State& state)
{
    Domain domain;
    ScriptRuntime::Class* stringClass = ScriptRuntime::FindCorlibClass("System", "String");
    // The class pointer is passed by address as an array of one type argument. The delegate below
    // uses the same array, so listener and event agree on the type.
    VororEngine::VororEventTyped* event = VororEngine::VororEventTyped::New(&stringClass, 1);
    const uint32_t root = ScriptRuntime::NewGCHandle(event, ScriptRuntime::kHandleStrong);
    ScriptRuntime::Image* sinks = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "ScriptEventBench.dll");
    event->AddListener(ScriptRuntime::NewDelegate(VororEngine::ActionClass(&stringClass, 1), nullptr,
                                                  ScriptRuntime::FindMethod(ScriptRuntime::FindClass(sinks, "Bench", "Sink"), "Take", 1)));
    ScriptRuntime::String* text = ScriptRuntime::NewString("value changed");
    event->Invoke(text); // builds the execution list once
    // Taken after the first Invoke, so the one-time execution list doesn't count as growth per
    // call.
    const size_t before = ScriptRuntime::GetHeapStats().liveBytes;
    for (auto _ : state)
        event->Invoke(text);
    state.counters["script_bytes_per_invoke"] =
        double(ScriptRuntime::GetHeapStats().liveBytes - before) / double(state.iterations());
    // The handle is freed while the runtime still exists; domain is a local and shuts it down when
    // the function returns.
    ScriptRuntime::FreeGCHandle(root);
}
BENCHMARK(InvokeEventWithStringArgument);

void TakeQueuedGuiEvents(benchmark::State& state)
{
    Domain domain;
    constexpr int kRecords = 100000;
    VororEngine::Event::Internal_MakeMasterEventCurrent(0);
    VororEngine::Event* master = VororEngine::Event::get_current();
    size_t grown = 0;
    for (auto _ : state)
    {
        // Filling the queue is left out of the time, so only the draining loop is measured.
        state.PauseTiming();
        InputEvent e;
        e.type = InputEvent::kMouseMove;
        for (int i = 0; i < kRecords; ++i)
            GetGUIEventManager().Push(e);
        state.ResumeTiming();
        // Read again in each iteration, after the pushes, so the growth counted comes from popping
        // alone.
        const size_t before = ScriptRuntime::GetHeapStats().liveBytes;
        // Runs until the queue is empty, so the next iteration starts with exactly its own
        // records. The same master event is filled each time.
        while (VororEngine::Event::PopEvent(master))
            benchmark::DoNotOptimize(master->get_type());
        grown += ScriptRuntime::GetHeapStats().liveBytes - before;
    }
    // Growth is summed over all iterations, so it is divided by all records: 3200000 bytes over 2
    // iterations would read as 16 per record.
    state.counters["script_bytes_per_record"] = double(grown) / double(state.iterations() * kRecords);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(TakeQueuedGuiEvents)->Unit(benchmark::kMillisecond);
} // namespace
