// The animator's passes against baselines in the same run:
// - a frame of 200 unseen animators culled completely (mode 2) against a frame
//   of 200 seen ones (mode 0), each on a hierarchy of its own (target: within
//   0.1x);
// - write jobs per frame against the distinct hierarchies written (target:
//   equal; 200 animators on 100 hierarchies).

// GCC 12 reports a false overlap inside std::string when a short literal is
// assigned under the sanitizers (its bug 105329).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Binding/BindingKeys.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Data/ControllerBuilder.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "tests/Runtime/Animation/AnimatorComponent/HoldingClip.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/BenchmarkRounds.h"

using namespace animation;

namespace
{
[[gnu::used]] ModuleClassRegistrar* const kAnimatorPassBenchRegistrars[] = { &gAnimationClasses, &gAnimatorClasses, &gRendererClasses };

constexpr int kAnimators = 200;

template<class T>
T* NewBenchObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// One state playing a clip that holds "Cube" at x = 1.
AnimatorController* HoldingController()
{
    StartObjectModel();
    Animator::InitializeClass();
    AnimationClip* clip = NewHoldingClip("Cube", 1);

    ControllerDescription d;
    ControllerDescription::Layer layer;
    layer.name = "Base";
    ControllerDescription::State state;
    state.name = "A";
    state.clip = 0;
    layer.states.push_back(state);
    d.layers.push_back(layer);
    auto* controller = NewBenchObject<AnimatorController>();
    std::map<uint32_t, std::string> names;
    controller->SetControllerConstant(BuildControllerConstant(d, controller->GetControllerAllocator(), names, nullptr), 4096);
    controller->m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
    controller->Awake(0);
    return controller;
}

// The top objects of the benchmark's scene, destroyed after each run of a benchmark.
std::vector<GameObject*>& BenchScene()
{
    static std::vector<GameObject*> scene;
    return scene;
}

void DestroyBenchScene()
{
    for (GameObject* go : BenchScene())
        DestroyObjectChecked(go);
    BenchScene().clear();
    GetDirectorManager().ApplyPendingCommands();
}

GameObject* ActiveBenchObject(const char* name, Transform* parent)
{
    GameObject* go = NewBenchObject<GameObject>();
    if (parent == nullptr)
        BenchScene().push_back(go);
    go->SetName(name);
    go->AppendComponent(*NewBenchObject<Transform>());
    if (parent != nullptr)
        go->QueryComponent<Transform>()->SetParent(parent);
    go->SetSelfActiveInternal(true);
    go->ClearCachedActive();
    return go;
}

// An animator moving the child "Cube" of its own object, under `parent` when given;
// the cube has a renderer that nothing sees.
Animator* NewRig(AnimatorController* controller, int32_t cullingMode, Transform* parent)
{
    GameObject* mover = ActiveBenchObject("Mover", parent);
    GameObject* cube = ActiveBenchObject("Cube", mover->QueryComponent<Transform>());
    cube->AppendComponent(*NewBenchObject<MeshRenderer>());
    auto* animator = NewBenchObject<Animator>();
    animator->SetControllerInstanceID(controller->GetInstanceID());
    animator->SetCullingMode(cullingMode);
    mover->AppendComponent(*animator);
    return animator;
}

void SetAllEnabled(const std::vector<Animator*>& animators, bool enabled)
{
    for (Animator* animator : animators)
        animator->SetEnabled(enabled);
    GetDirectorManager().ApplyPendingCommands();
}

// The director's hooks of one frame's passes, timed.
double TimedFrame(const DirectorFrameFacts& facts)
{
    DirectorManager& manager = GetDirectorManager();
    manager.RunHook(32, facts);
    const auto start = std::chrono::steady_clock::now();
    manager.RunHook(61, facts);
    manager.RunHook(63, facts);
    return testsupport::SecondsSince(start);
}

void BM_CulledAnimatorsAgainstSeenOnes(benchmark::State& state)
{
    AnimatorController* controller = HoldingController();
    std::vector<Animator*> seen, culled;
    for (int i = 0; i < kAnimators; ++i)
    {
        seen.push_back(NewRig(controller, Animator::kCullAlwaysAnimate, nullptr));
        culled.push_back(NewRig(controller, Animator::kCullCompletely, nullptr));
    }
    const DirectorFrameFacts facts = director_tests::PlayingFrame(0.016f);
    // A first frame of each binds.
    SetAllEnabled(culled, false);
    TimedFrame(facts);
    SetAllEnabled(culled, true);
    SetAllEnabled(seen, false);
    TimedFrame(facts);
    std::vector<double> ratios, seenTimes, culledTimes;
    for (auto _ : state)
    {
        SetAllEnabled(seen, true);
        SetAllEnabled(culled, false);
        const double seenSeconds = TimedFrame(facts);
        SetAllEnabled(seen, false);
        SetAllEnabled(culled, true);
        const double culledSeconds = TimedFrame(facts);
        ratios.push_back(culledSeconds / seenSeconds);
        seenTimes.push_back(seenSeconds * 1e6);
        culledTimes.push_back(culledSeconds * 1e6);
    }
    state.counters["culled_to_seen"] = testsupport::MedianOf(ratios);
    state.counters["seen_us"] = testsupport::MedianOf(seenTimes);
    state.counters["culled_us"] = testsupport::MedianOf(culledTimes);
    state.counters["culled_write_jobs"] = double(Animator::GetLastWritePassCounters().writeJobs);
    DestroyBenchScene();
}
BENCHMARK(BM_CulledAnimatorsAgainstSeenOnes)->Unit(benchmark::kMicrosecond);

// Two animators per hierarchy: one on the top object, one on its child.
void BM_WriteJobsPerDistinctHierarchy(benchmark::State& state)
{
    AnimatorController* controller = HoldingController();
    const int hierarchies = kAnimators / 2;
    for (int i = 0; i < hierarchies; ++i)
    {
        Animator* top = NewRig(controller, Animator::kCullAlwaysAnimate, nullptr);
        NewRig(controller, Animator::kCullAlwaysAnimate, top->GetGameObject().QueryComponent<Transform>());
    }
    const DirectorFrameFacts facts = director_tests::PlayingFrame(0.016f);
    GetDirectorManager().ApplyPendingCommands();
    for (auto _ : state)
        TimedFrame(facts);
    const Animator::PassCounters& counters = Animator::GetLastWritePassCounters();
    state.counters["write_jobs"] = double(counters.writeJobs);
    state.counters["hierarchies"] = double(hierarchies);
    state.counters["entries"] = double(counters.entries);
    DestroyBenchScene();
}
BENCHMARK(BM_WriteJobsPerDistinctHierarchy)->Unit(benchmark::kMicrosecond);
} // namespace
