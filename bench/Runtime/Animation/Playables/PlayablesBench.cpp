// Clip sampling and the mixers against baselines in the same run:
// - forward sampling of a 200-curve streamed clip over 1,000 steps: stream
//   words read per stored word (target: at most 1);
// - EvaluateClip against a plain loop over the same cubics in an array,
//   timed round by round (target: within 2x);
// - a mixer with a single input at weight 1: animation allocations per
//   evaluation (target: 0), beside a two-input blend that does allocate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Evaluation/ClipEvaluation.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/ClipBuilder.h"

using namespace animation;

namespace
{
constexpr uint32_t kCurves = 200;
constexpr int kSteps = 1000;
constexpr float kStep = 0.001f;

// Every curve gets a new cubic every 0.05 s, the curves' keys staggered over
// the interval so frames hold a few keys each: one second of clip.
void Build200CurveClip(testsupport::ClipBuilder& b)
{
    constexpr int kFramesPerSecond = 200;
    for (int f = 0; f <= kFramesPerSecond; ++f)
    {
        std::vector<testsupport::StreamedKey> keys;
        for (uint32_t c = 0; c < kCurves; ++c)
            if (f == 0 || uint32_t(f) % 10 == c % 10)
                keys.push_back({c, 0.1f * float(c % 7), -0.2f, 1.0f + 0.01f * float(f), float(c)});
        b.Frame(float(f) / kFramesPerSecond, keys);
    }
    b.Frame(1e9f, {});
    b.Finish(kCurves);
}

// The clip with its sampling memory and output.
struct SampledClip
{
    SampledClip()
    {
        Build200CurveClip(builder);
        memory = CreateClipMemory(clip, kCurves, alloc);
        output = CreateClipOutput(clip, alloc);
    }
    ~SampledClip()
    {
        DestroyClipMemory(memory, alloc);
        DestroyClipOutput(output, alloc);
    }
    // As a fresh memory: the next sample starts at the first frame.
    void Restart()
    {
        memory->m_LastTime = -1e30f;
        memory->m_Offset = 0;
    }
    testsupport::ClipBuilder builder;
    const Clip& clip = builder.clip();
    roduziz::memory::RoduzizAllocator alloc{kMemAnimation};
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;
};

void BM_StreamedForwardWordsRead(benchmark::State& state)
{
    SampledClip sampled;
    const Clip& clip = sampled.clip;
    ClipMemory* memory = sampled.memory;
    ClipOutput* output = sampled.output;
    uint64_t consumed = 0, stored = 0;
    for (auto _ : state)
    {
        sampled.Restart();
        uint32_t previous = 0;
        for (int i = 0; i < kSteps; ++i)
        {
            EvaluateClip(clip, float(i) * kStep, *memory, *output);
            // A restart would show as a smaller offset and the re-read counted again.
            consumed += memory->m_Offset >= previous ? memory->m_Offset - previous : memory->m_Offset;
            previous = memory->m_Offset;
        }
        benchmark::DoNotOptimize(output->m_Values[kCurves - 1]);
        stored += clip.m_StreamedClip.dataCount;
    }
    state.counters["words_read_per_stored_word"] = stored ? double(consumed / 4) / double(stored) : 0;
}
BENCHMARK(BM_StreamedForwardWordsRead);

void BM_EvaluateClipAgainstPlainCubics(benchmark::State& state)
{
    SampledClip sampled;
    const Clip& clip = sampled.clip;
    ClipMemory* memory = sampled.memory;
    ClipOutput* output = sampled.output;
    // The baseline: the same cubics (key time and four coefficients) already in an array.
    std::vector<float> cubics(size_t(kCurves) * 5);
    for (uint32_t c = 0; c < kCurves; ++c)
    {
        float* e = &cubics[size_t(c) * 5];
        e[0] = 0;
        e[1] = 0.1f * float(c % 7);
        e[2] = -0.2f;
        e[3] = 1.0f;
        e[4] = float(c);
    }
    std::vector<float> plain(kCurves);
    std::vector<double> ratios;
    for (auto _ : state)
    {
        sampled.Restart();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i)
        {
            EvaluateClip(clip, float(i) * kStep, *memory, *output);
            benchmark::DoNotOptimize(output->m_Values[0]);
        }
        const double sampled = testsupport::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i)
        {
            const float t = float(i) * kStep;
            for (uint32_t c = 0; c < kCurves; ++c)
            {
                const float* e = &cubics[size_t(c) * 5];
                const float x = t - e[0];
                plain[c] = ((e[1] * x + e[2]) * x + e[3]) * x + e[4];
            }
            benchmark::DoNotOptimize(plain[0]);
        }
        const double baseline = testsupport::SecondsSince(start);
        ratios.push_back(baseline > 0 ? sampled / baseline : 0);
    }
    state.counters["evaluate_over_plain"] = testsupport::MedianOf(ratios);
}
BENCHMARK(BM_EvaluateClipAgainstPlainCubics);

void BM_MixerSingleInputAllocations(benchmark::State& state)
{
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    roduziz::memory::RoduzizAllocator alloc(kMemAnimation);
    ValueArrayConstant* values = CreateValueArrayConstant(kFloatValue, 64, alloc);
    ValueArray* defaults = CreateValueArray(values, alloc);
    AnimationPlayableEvaluationConstant constant;
    constant.m_Values = values;
    constant.m_DefaultValues = defaults;
    constant.m_HasRootMotion = true;
    AnimationPlayableEvaluationInput input;
    EvaluationDataSet* set = CreateDataSetFor(constant, alloc);
    auto* single = graph->CreatePlayable<AnimationMixerPlayable>();
    auto* blend = graph->CreatePlayable<AnimationMixerPlayable>();
    for (int i = 0; i < 2; ++i)
    {
        auto* pose = graph->CreatePlayable<AnimationPosePlayable>();
        pose->AllocateMemory(constant);
        PlayableGraph::Connect(pose, 0, i == 0 ? single : blend, -1);
        if (i == 0)
            single->SetInputWeight(0, 1.0f);
    }
    auto* second = graph->CreatePlayable<AnimationPosePlayable>();
    second->AllocateMemory(constant);
    PlayableGraph::Connect(second, 0, blend, -1);
    blend->SetInputWeight(0, 0.5f);
    blend->SetInputWeight(1, 0.5f);
    uint64_t singleCount = 0, blendCount = 0, evaluations = 0;
    for (auto _ : state)
    {
        AnimationPlayableEvaluationOutput out{set, false};
        const uint64_t before = roduziz::memory::RoduzizAllocator::GetThreadAllocationCount();
        single->Evaluate(constant, input, out);
        const uint64_t between = roduziz::memory::RoduzizAllocator::GetThreadAllocationCount();
        blend->Evaluate(constant, input, out);
        singleCount += between - before;
        blendCount += roduziz::memory::RoduzizAllocator::GetThreadAllocationCount() - between;
        ++evaluations;
        benchmark::DoNotOptimize(set->m_Values->m_FloatValues[0]);
    }
    state.counters["single_input_allocations_per_evaluation"] = evaluations ? double(singleCount) / double(evaluations) : 0;
    state.counters["two_input_allocations_per_evaluation"] = evaluations ? double(blendCount) / double(evaluations) : 0;
    DestroyEvaluationDataSet(set, alloc);
    DestroyValueArray(defaults, alloc);
    DestroyValueArrayConstant(values, alloc);
    DestroyGraph(graph->GetHandle());
    GetDirectorManager().ApplyPendingCommands();
}
BENCHMARK(BM_MixerSingleInputAllocations);
} // namespace
