// Legacy animation sampling against baselines in the same run:
// - 32 playing states over 500 position bindings (every state animates every
//   binding) sampled into the transforms, against a plain loop evaluating the
//   same 16,000 curves into an array, timed round by round (target: within 2x);
// - per-binding weights worked out per sample, against the distinct masks of
//   the bindings (target: no more than the masks), once with one mask for all
//   bindings and once with four.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
// LegacyScene creates a root with 500 children, 32 clips that animate them by path and an
// Animation component playing all the clips at equal weight. One benchmark times that component's
// sampling against a plain weighted sum over the same curve objects, reached through the pointers
// the scene collects. The other samples repeatedly and compares the growth of the component's
// recompute counter with the number of distinct masks the scene found. The array here is read by
// no code in this file; its attribute makes the compiler keep it, and with it the references to
// the class registrars.
[[gnu::used]] ModuleClassRegistrar* const kLegacyBenchRegistrars[] = { &gAnimationClasses, &gLegacyAnimationClasses };

constexpr int kStates = 32;
constexpr int kLegacyBindings = 500;
// An odd number of rounds, so there is one middle ratio.
constexpr int kLegacyRounds = 21;
constexpr int kSamplesPerRound = 20;

// `groups` states share each binding: state s animates the bindings i with i % groups == s % groups.
struct LegacyScene
{
    explicit LegacyScene(int groups)
    {
        // Has to come first, since everything after it creates objects.
        StartObjectModel();
        root = &CreateGameObject("Root", "Transform", nullptr);
        char name[16];
        std::vector<std::string> paths;
        for (int i = 0; i < kLegacyBindings; ++i)
        {
            // The child's name doubles as the curve path further down, so "b7" in a clip means the
            // child b7 directly under the root.
            std::snprintf(name, sizeof(name), "b%d", i);
            GameObject& child = CreateGameObject(name, "Transform", nullptr);
            child.GetTransform().SetParent(&root->GetTransform());
            paths.push_back(name);
        }
        animation = AddComponent<Animation>(*root);
        for (int s = 0; s < kStates; ++s)
        {
            AnimationClip* clip = static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
            std::snprintf(name, sizeof(name), "s%02d", s);
            clip->SetName(name);
            clip->m_Legacy = true;
            // The scene keeps pointers to curves inside this vector. Without room reserved for all
            // of them, a later emplace_back could move the curves and leave those pointers
            // dangling.
            clip->m_PositionCurves.reserve(kLegacyBindings);
            clip->m_WrapMode = 2;
            for (int i = 0; i < kLegacyBindings; ++i)
            {
                // With 4 groups, state 5 animates bindings 1, 5, 9 and so on, 125 in all, and each
                // binding is animated by 8 states. With 1 group nothing is skipped.
                if (i % groups != s % groups)
                    continue;
                // The state sets the middle key and the binding the last one, so no two curves of
                // the scene are alike.
                Vector3Curve::Keyframe keys[3] = { Vector3Curve::Keyframe(0, Vector3f(0, 0, 0)), Vector3Curve::Keyframe(0.5f, Vector3f(float(s), 1, 0)),
                    Vector3Curve::Keyframe(1, Vector3f(0, float(i), 0)) };
                clip->m_PositionCurves.emplace_back();
                clip->m_PositionCurves.back().curve.SetKeys(keys, 3);
                clip->m_PositionCurves.back().path = paths[size_t(i)].c_str();
                curves.push_back(&clip->m_PositionCurves.back().curve);
            }
            clip->Awake(0);
            clips.push_back(clip);
            animation->m_Animations.push_back(PPtr<AnimationClip>(clip));
        }
        // Needs the clips in m_Animations; the loop below then works on the states made from them.
        animation->BuildAnimationStates();
        for (size_t s = 0; s < animation->GetStateCount(); ++s)
        {
            animation->GetStateAt(s).SetPlaying(true, 0);
            // The 32 weights add up to 1, and the plain loop uses the same weight for its sum.
            animation->GetStateAt(s).SetWeight(1.0f / kStates);
        }
        // Runs with the states playing and weighted, before the masks of the bound curves are
        // collected.
        animation->UpdateAnimation(0);
        for (const Animation::BoundCurve& bound : animation->GetBoundCurves())
            masks.insert(bound.activeStateMask);
    }
    ~LegacyScene()
    {
        // The root goes first because its Animation component refers to the clips.
        DestroyObjectChecked(root);
        for (AnimationClip* clip : clips)
            DestroyObjectChecked(clip);
    }

    GameObject* root = nullptr;
    Animation* animation = nullptr;
    std::vector<AnimationClip*> clips;
    // Points into the clips, so it is valid only while they live. The order is state by state,
    // with the bindings ascending within each state.
    std::vector<const Vector3Curve*> curves;
    // A set, so bindings with equal masks count once.
    std::set<uint32_t> masks;
};

void BM_SamplingAgainstPlainCurveLoop(benchmark::State& state)
{
    // One group is required here: the plain loop's index assumes that every state has a curve for
    // all 500 bindings.
    LegacyScene scene(1);
    std::vector<Vector3f> out(kLegacyBindings);
    const float weight = 1.0f / kStates;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        // The benchmark is registered with a single iteration; the repetition that the median
        // needs comes from the rounds inside it.
        ratios.clear();
        for (int round = 0; round < kLegacyRounds; ++round)
        {
            auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < kSamplesPerRound; ++n)
            {
                // The time is set directly on each state, so both sides evaluate at the same
                // times, 0 to 0.19 in steps of 0.01.
                for (size_t s = 0; s < scene.animation->GetStateCount(); ++s)
                    scene.animation->GetStateAt(s).SetWrappedTime(0.01f * float(n));
                scene.animation->SampleAndApply();
            }
            const double sampled = testsupport::SecondsSince(start);
            start = std::chrono::steady_clock::now();
            for (int n = 0; n < kSamplesPerRound; ++n)
            {
                for (int i = 0; i < kLegacyBindings; ++i)
                {
                    Vector3f sum(0, 0, 0);
                    for (int s = 0; s < kStates; ++s)
                    {
                        // State 2 and binding 7 give index 2 * 500 + 7 = 1007. Taking the states
                        // in the inner loop jumps 500 curves at each step.
                        const Vector3f v = scene.curves[size_t(s * kLegacyBindings + i)]->EvaluateClamp(0.01f * float(n));
                        sum = Vector3f(sum.x + v.x * weight, sum.y + v.y * weight, sum.z + v.z * weight);
                    }
                    out[size_t(i)] = sum;
                }
                benchmark::ClobberMemory();
            }
            const double plain = testsupport::SecondsSince(start);
            ratios.push_back(plain > 0 ? sampled / plain : 0);
        }
        state.counters["sampling_over_plain"] = testsupport::MedianOf(ratios);
    }
    state.counters["bindings"] = double(scene.animation->GetBoundCurves().size());
    state.counters["states"] = double(scene.animation->GetStateCount());
}
BENCHMARK(BM_SamplingAgainstPlainCurveLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WeightRecomputesAgainstDistinctMasks(benchmark::State& state)
{
    // The benchmark's argument is the number of groups, 1 or 4 as registered below.
    LegacyScene scene(int(state.range(0)));
    uint64_t samples = 0;
    // The setup already sampled or updated the component, so the count is taken as a difference
    // from here.
    const uint64_t before = scene.animation->GetWeightRecomputeCount();
    for (auto _ : state)
    {
        scene.animation->SampleAndApply();
        ++samples;
    }
    const uint64_t recomputes = scene.animation->GetWeightRecomputeCount() - before;
    state.counters["recomputes_per_sample"] = samples ? double(recomputes) / double(samples) : 0;
    state.counters["distinct_masks"] = double(scene.masks.size());
}
BENCHMARK(BM_WeightRecomputesAgainstDistinctMasks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
} // namespace
