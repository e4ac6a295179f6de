// The playable calls against baselines in the same run:
// - SetFloatString against SetFloatID on the same float parameter of a
//   controller playable (target: within 1.5x);
// - IsValidInternal against a plain pointer-and-version compare of the same
//   handles (target: within 1.2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "EngineBindings.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Data/ControllerBuilder.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
// Times pairs of calls that do the same job, one through a script binding and one by a cheaper
// route, and reports the median quotient. SpeedController starts scripting and owns the
// controller, the graph and the playable that both benchmarks work on. TimeRound runs one form for
// a whole round and hands it the loop index, which becomes the value to set or the handle to pick.
// The two forms of a pair run back to back, so slow drift in machine speed affects both.
[[gnu::used]] ModuleClassRegistrar* const kAnimatorBindingBenchRegistrars[] = { &gAnimationClasses };

// One call is too short for the clock, so a round times 20000 together. With 15 rounds in each of
// 3 iterations, a median rests on 45 ratios.
constexpr int kCallsPerRound = 20000;
constexpr int kRounds = 15;

// A controller of one layer with a few parameters, "Speed" among them, and its playable.
struct SpeedController
{
    SpeedController()
    {
        RegisterScriptInternalCalls();
        StartScriptingWith([] {}, { "VororEngine.dll" });
        animation::ControllerDescription d;
        d.parameters = { { "Count", animation::kIntValue, 0 }, { "Grounded", animation::kBoolValue, 0 }, { "Speed", animation::kFloatValue, 0 },
                         { "Jump", animation::kTriggerValue, 0 } };
        animation::ControllerDescription::Layer layer;
        layer.name = "Base";
        animation::ControllerDescription::State state;
        state.name = "Idle";
        layer.states.push_back(state);
        d.layers.push_back(layer);
        controller = static_cast<AnimatorController*>(Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        std::map<uint32_t, std::string> names;
        // The constant is built with the allocator of the controller that receives it, while the
        // description and the name map are locals that end with this constructor.
        controller->SetControllerConstant(BuildControllerConstant(d, controller->GetControllerAllocator(), names, nullptr), 4096);
        graph = GetDirectorManager().CreateGraph();
        playable = graph->CreatePlayable<AnimatorControllerPlayable>();
        playable->SetController(controller);
    }
    ~SpeedController()
    {
        // The graph goes first, and the pending commands are applied while the controller still
        // exists, since the graph's playable was given that controller.
        DestroyGraph(graph->GetHandle());
        GetDirectorManager().ApplyPendingCommands();
        DestroyObjectChecked(controller);
    }
    AnimatorController* controller = nullptr;
    PlayableGraph* graph = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
};

// The callable is a template parameter, so the compiler can inline it and no type-erased call is
// added to either form.
template<class Call>
double TimeRound(Call call)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerRound; ++i)
        call(i);
    return testsupport::SecondsSince(start);
}

void BM_SetFloatStringAgainstID(benchmark::State& state)
{
    SpeedController speed;
    PlayableHandle handle = speed.playable->GetHandle();
    // Made once outside the timed rounds, so the measurement holds the binding's handling of a
    // name and not the creation of a string.
    ScriptRuntime::String* name = ScriptRuntime::NewString("Speed");
    const int32_t id = int32_t(AnimatorStringToHash("Speed"));
    std::vector<double> ratios;
    for (auto _ : state)
    {
        for (int r = 0; r < kRounds; ++r)
        {
            const double byName = TimeRound([&](int i) {
                // The value changes with each call, so within a round no call sets what the one
                // before it set. The form by id gets the same sequence.
                EngineBinding::Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_SetFloatString(&handle, name, float(i));
            });
            const double byID = TimeRound([&](int i) {
                EngineBinding::Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_SetFloatID(&handle, id, float(i));
            });
            ratios.push_back(byName / byID);
        }
    }
    state.counters["string_to_id"] = testsupport::MedianOf(ratios);
}
BENCHMARK(BM_SetFloatStringAgainstID)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IsValidInternalAgainstCompare(benchmark::State& state)
{
    // Live handles and stale ones, alternating, so neither form can guess.
    SpeedController speed;
    std::vector<PlayableHandle> handles;
    // The count must stay a power of two, because the rounds pick a handle with & 63: call 70
    // takes slot 6. Odd slots are destroyed but their handles stay in the vector, which leaves 32
    // live and 32 stale.
    for (int i = 0; i < 64; ++i)
    {
        Playable* p = speed.graph->CreatePlayable<AnimatorControllerPlayable>();
        handles.push_back(p->GetHandle());
        if (i % 2 == 1)
            speed.graph->DestroyPlayable(handles.back());
    }
    // Deletion is finished before the first round, so its cost stays out of the timings.
    speed.graph->DeletePendingPlayables();
    std::vector<double> ratios;
    int valid = 0;
    for (auto _ : state)
    {
        for (int r = 0; r < kRounds; ++r)
        {
            const double call = TimeRound([&](int i) {
                valid += EngineBinding::Experimental_Director_PlayableHandle_INTERNAL_CALL_IsValidInternal(&handles[size_t(i) & 63]);
            });
            const double plain = TimeRound([&](int i) {
                const PlayableHandle& h = handles[size_t(i) & 63];
                // The null test must come first, as it guards the read through the pointer. A
                // stale handle is told by its version differing from the current one.
                valid += h.m_Handle != nullptr && h.m_Handle->GetVersion() == h.m_Version;
            });
            ratios.push_back(call / plain);
        }
    }
    // Both lambdas add to this sum, and using it here keeps the compiler from dropping the compare
    // loop as dead code.
    benchmark::DoNotOptimize(valid);
    state.counters["call_to_compare"] = testsupport::MedianOf(ratios);
}
BENCHMARK(BM_IsValidInternalAgainstCompare)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
