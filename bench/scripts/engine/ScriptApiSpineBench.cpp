// The script API spine's costs next to their baselines in the same run:
//   GetComponent<T> against GameObject.GetComponent(Type) on live objects,
//   with the script objects made per call (target: none, at most 1.2x);
//   PostprocessStacktrace at 100 and 1,000 lines (target: 10x lines, at most 12x time);
//   a dropped log message against a bare IsLogTypeAllowed (target: at most 1.5x).
#include <benchmark/benchmark.h>

#include <string>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineStackTrace.h"
#include "scripts/engine/EngineText.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

namespace
{
// Three groups of benchmarks measure component lookup, stack trace clean-up and filtered logging.
// The lookup pair shares one Live object, made on first use and kept for the rest of the process,
// and goes through MeasureLookup, which also counts objects left on the script heap. The logging
// pair gets an equally configured logger from FilteringLogger for each run. StartScripting is
// reached from several of these paths and again on repeated runs, so it has to bear being called
// more than once.
struct Live
{
    VororEngine::GameObject* go;
    ScriptRuntime::Class* transform;
    ScriptRuntime::Object* transformType;

    Live()
    {
        StartScripting();
        GameObject& native = CreateGameObject("bench", "Transform", nullptr);
        for (int i = 0; i < 4; ++i)
            Scripting::AddScriptComponent(native, TestClass("Counter"));
        go = static_cast<VororEngine::GameObject*>(Scripting::GetOrCreateScriptObject(&native).Get());
        ScriptRuntime::NewGCHandle(go, ScriptRuntime::kHandleStrong);
        transform = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Transform");
        transformType = ScriptRuntime::SystemTypeFromClass(transform);
        go->GetComponent(transformType); // the component's script object exists from here on
    }
    static Live& Get()
    {
        static Live live;
        return live;
    }
};

// The lookup is a template parameter, so the compiler can inline it and the loop adds little of
// its own. The counter is the growth in live objects divided by the iterations: 1.0 means one
// object left per call, and 0 means none.
template <class Lookup> void MeasureLookup(benchmark::State& state, Lookup lookup)
{
    const size_t before = ScriptRuntime::GetHeapStats().liveObjects;
    for (auto _ : state)
        benchmark::DoNotOptimize(lookup());
    state.counters["objects_per_call"] =
        benchmark::Counter(double(ScriptRuntime::GetHeapStats().liveObjects - before) / double(state.iterations()));
}

void BM_GetComponentByType(benchmark::State& state)
{
    Live& live = Live::Get();
    MeasureLookup(state, [&] { return live.go->GetComponent(live.transformType); });
}
BENCHMARK(BM_GetComponentByType);

void BM_GetComponentGeneric(benchmark::State& state)
{
    Live& live = Live::Get();
    MeasureLookup(state, [&] { return VororEngine::GameObjectGenerics::GetComponent(live.go, live.transform); });
}
BENCHMARK(BM_GetComponentGeneric);

void BM_PostprocessStacktrace(benchmark::State& state)
{
    StartScripting();
    std::string text;
    // Every third line is a framework frame without a source file, the others are game frames with
    // a path and line number. 100 lines hold 34 of the first kind and 66 of the second, 1,000 hold
    // 334 and 666, so the mix stays the same as the length grows.
    for (int64_t i = 0; i < state.range(0); ++i)
        text += i % 3 == 0 ? "  at System.Collections.Generic.List`1:Sort (Comparison`1) [0x00012] in <filename unknown>:0\n"
                           : "  at Game.Player:Update () [0x0002a] in C:\\Work\\Game\\Assets\\Player.cs:" + std::to_string(i) + "\n";
    ScriptRuntime::String* raw = ScriptRuntime::NewString(text.c_str());
    const uint32_t keep = ScriptRuntime::NewGCHandle(raw, ScriptRuntime::kHandleStrong);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(VororEngine::StackTraceUtility::PostprocessStacktrace(raw, true));
        // The processed strings have no handle, so the safe point lets them be collected. The
        // input survives through its own handle.
        ScriptRuntime::SafePoint();
    }
    ScriptRuntime::FreeGCHandle(keep);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PostprocessStacktrace)->Arg(100)->Arg(1000);

// Makes a logger that drops plain log messages. Its handle is not given back to the caller, so the
// logger stays alive for as long as the domain does.
VororEngine::Logger* FilteringLogger()
{
    StartScripting();
    auto* logger = static_cast<VororEngine::Logger*>(
        ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Logger")));
    ScriptRuntime::NewGCHandle(logger, ScriptRuntime::kHandleStrong);
    logger->Construct(nullptr);
    logger->set_filterLogType(VororEngine::LogType_Warning);
    return logger;
}

// A run of log calls that the filter drops (log messages under a warning filter).
constexpr int kRun = 256;

void BM_IsLogTypeAllowed(benchmark::State& state)
{
    VororEngine::Logger* logger = FilteringLogger();
    int32_t types[kRun];
    for (int32_t& t : types)
        t = VororEngine::LogType_Log;
    for (auto _ : state)
    {
        // Makes the compiler assume the array may have changed. Otherwise it could see that every
        // entry is LogType_Log and work out the answer once, ahead of the loop.
        benchmark::DoNotOptimize(types);
        int32_t allowed = 0;
        for (int32_t t : types)
            allowed += logger->IsLogTypeAllowed(t) ? 1 : 0;
        // Using the sum keeps the calls from being removed as dead code; it is 0 when the filter
        // drops them all.
        benchmark::DoNotOptimize(allowed);
    }
    state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_IsLogTypeAllowed);

void BM_DroppedLogMessage(benchmark::State& state)
{
    VororEngine::Logger* logger = FilteringLogger();
    // Made once before the loop, so the timing covers the dropped call and not the making of its
    // text.
    ScriptRuntime::Object* message = ScriptRuntime::InternString("dropped");
    int32_t types[kRun];
    for (int32_t& t : types)
        t = VororEngine::LogType_Log;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(types);
        for (int32_t t : types)
            logger->Log(t, message);
    }
    // Counted per message, 256 to an iteration as in the bare check, so the two item rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_DroppedLogMessage);
} // namespace
