// The animator controller playable against baselines in the same run:
// - a controller of 4 layers of 50 states each, every state leaving for the
//   next at an exit time with a blend, stepped frame after frame once its
//   first frame is done: animation allocations per step (target: 0);
// - 100 job-safe controller graphs prepared on 4 workers against 100 graphs
//   of a controller that is not job-safe prepared one after another on the
//   main thread (target: within 0.5x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Data/ControllerBuilder.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"
#include "tests/support/BenchmarkRounds.h"

using namespace animation;

namespace
{
// CyclingController builds a controller whose layers keep moving through their states without any
// parameter, together with the empty clips its states refer to. The allocation benchmark steps one
// playable directly on the calling thread and compares that thread's allocation count before and
// after each step. The other benchmark makes two sets of graphs, one per controller, puts them in
// different phases and times the hook of each phase within the same frame. In both, the graphs are
// destroyed before the controllers they use. The array here keeps the references to the animation
// class registrar in the program.
[[gnu::used]] ModuleClassRegistrar* const kBenchRegistrars[] = {&gAnimationClasses};

constexpr int kLayers = 4;
constexpr int kPlayableStates = 50;

template<class T>
T* NewObject()
{
    // The caller owns the object and has to destroy it, as CyclingController does in its
    // destructor.
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

std::string Named(const char* prefix, int n)
{
    // Room for 31 characters and the terminator; snprintf cuts off anything longer.
    char text[32];
    std::snprintf(text, sizeof text, "%s%d", prefix, n);
    return text;
}

// Every layer cycles through its states: each leaves for the next at an
// exit time of 0.5 with a blend of 0.25, so some layer is always blending.
struct CyclingController
{
    explicit CyclingController(bool jobSafe)
    {
        StartObjectModel();
        ControllerDescription d;
        for (int l = 0; l < kLayers; ++l)
        {
            ControllerDescription::Layer layer;
            layer.name = Named("Layer", l);
            for (int s = 0; s < kPlayableStates; ++s)
            {
                ControllerDescription::State state;
                state.name = Named("S", s);
                // The index is the clip's place in m_AnimationClips, filled below with one clip
                // per state. The layers share these clips.
                state.clip = uint32_t(s);
                layer.states.push_back(state);
                ControllerDescription::Transition t;
                t.from = state.name;
                // The target is given by name and may not be in the list yet: S0 names S1 before
                // S1 is added. The last state, S49, leads back to S0.
                t.to = Named("S", (s + 1) % kPlayableStates);
                t.hasExitTime = true;
                t.exitTime = 0.5f;
                t.duration = 0.25f;
                layer.transitions.push_back(t);
            }
            d.layers.push_back(layer);
        }
        controller = NewObject<AnimatorController>();
        std::map<uint32_t, std::string> names;
        // The constant is built in the controller's own allocator, so its memory belongs with the
        // controller and not with this fixture.
        controller->SetControllerConstant(BuildControllerConstant(d, controller->GetControllerAllocator(), names, nullptr), 4096);
        // The one difference between the two controllers of the comparison: it decides whether the
        // graphs' preparation may run in jobs.
        controller->m_MultiThreadedStateMachine = jobSafe;
        for (int s = 0; s < kPlayableStates; ++s)
        {
            clips.push_back(NewObject<AnimationClip>());
            controller->m_AnimationClips.push_back(PPtr<AnimationClip>(clips.back()));
        }
    }
    ~CyclingController()
    {
        // The controller goes before the clips because its clip list refers to them.
        DestroyObjectChecked(controller);
        for (AnimationClip* clip : clips)
            DestroyObjectChecked(clip);
    }
    AnimatorController* controller = nullptr;
    std::vector<AnimationClip*> clips;
};

void BM_ControllerStepAllocations(benchmark::State& state)
{
    CyclingController cycling(true);
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    auto* playable = graph->CreatePlayable<AnimatorControllerPlayable>();
    playable->SetController(cycling.controller);
    // The first step is taken outside the loop so that whatever it sets up is not counted.
    playable->UpdateStateMachines(0.016f);
    uint64_t allocations = 0, steps = 0;
    for (auto _ : state)
    {
        // This count covers the calling thread alone. That is enough here because the step is
        // called directly and not handed to the job system.
        const uint64_t before = roduziz::memory::RoduzizAllocator::GetThreadAllocationCount();
        playable->UpdateStateMachines(0.016f);
        allocations += roduziz::memory::RoduzizAllocator::GetThreadAllocationCount() - before;
        ++steps;
    }
    state.counters["allocations_per_step"] = steps ? double(allocations) / double(steps) : 0;
    // Each call adds 0 or 1, so the counter runs from 0 to 4. It shows the state after the last
    // step, not an average, and lists the layers by hand, so it must follow kLayers.
    state.counters["layers_in_transition"] = double(playable->IsInTransition(0) + playable->IsInTransition(1) + playable->IsInTransition(2) +
                                                    playable->IsInTransition(3));
    // Destroyed here, while the controller that the playable uses is still alive.
    director_tests::DestroyNow(graph);
}
BENCHMARK(BM_ControllerStepAllocations)->Unit(benchmark::kMicrosecond);

std::vector<PlayableGraph*> MakeControllerGraphs(int count, int phase, AnimatorController* controller)
{
    std::vector<PlayableGraph*> graphs;
    for (int g = 0; g < count; ++g)
    {
        PlayableGraph* graph = GetDirectorManager().CreateGraph();
        graph->SetTimeMode(kTimeModeGameTime);
        graph->SetPhase(phase);
        auto* playable = graph->CreatePlayable<AnimatorControllerPlayable>();
        // All graphs of a set share one controller, but each has its own playable.
        playable->SetController(controller);
        director_tests::AddTestOutput(*graph, playable);
        graph->Play();
        graphs.push_back(graph);
    }
    // Carries out what creating and starting the graphs left pending, so the first timed frame
    // does not pay for it.
    GetDirectorManager().ApplyPendingCommands();
    return graphs;
}

// Phase 3 holds the job-safe graphs, phase 4 the serial ones; each round
// times the two phase hooks of one frame.
void BM_ControllerGraphsInJobsAgainstSerial(benchmark::State& state)
{
    ScopedJobSystem jobs(5);
    // Declared before the graphs are made and destroyed when the function ends, after the graphs
    // have been taken down below.
    CyclingController safe(true), unsafe(false);
    const std::vector<PlayableGraph*> inJobs = MakeControllerGraphs(100, 3, safe.controller);
    const std::vector<PlayableGraph*> serial = MakeControllerGraphs(100, 4, unsafe.controller);
    DirectorManager& manager = GetDirectorManager();
    const DirectorFrameFacts facts = director_tests::PlayingFrame(0.016f);
    std::vector<double> ratios;
    for (auto _ : state)
    {
        // Part of the same frame but run before the clock starts, so its cost falls in neither
        // time.
        manager.RunHook(32, facts);
        const auto start = std::chrono::steady_clock::now();
        manager.RunHook(61, facts);
        const double jobSeconds = testsupport::SecondsSince(start);
        const auto serialStart = std::chrono::steady_clock::now();
        manager.RunHook(63, facts);
        // Both times come from the same frame, so a slow moment of the machine tends to affect
        // both. Jobs taking 1 ms against 2 ms serial give 0.5.
        ratios.push_back(jobSeconds / testsupport::SecondsSince(serialStart));
    }
    state.counters["jobs_to_serial"] = testsupport::MedianOf(ratios);
    // Taken from the job system itself, so the result shows how many workers really ran.
    state.counters["workers"] = double(GetJobQueueWorkerThreadCount());
    for (const auto* graphs : {&inJobs, &serial})
        for (PlayableGraph* graph : *graphs)
            DestroyGraph(graph->GetHandle());
    // Has the destruction finished while the controllers and the job system still exist.
    manager.ApplyPendingCommands();
}
BENCHMARK(BM_ControllerGraphsInJobsAgainstSerial)->Unit(benchmark::kMicrosecond);
} // namespace
