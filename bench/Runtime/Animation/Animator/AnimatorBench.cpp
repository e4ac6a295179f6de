// The scene bindings' write-back and the binding cache's tables, against
// baselines in the same run:
// - writing back 1,000 float bindings (200 components of 5 animated floats
//   each) against a plain loop of the same 1,000 stores, timed round by round,
//   once with every value changing (each component told once) and once with
//   none changing (target: within 3x);
// - binding a second behaviour of a script class the cache knows: tables
//   built (target: 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/Animation/Animator/SceneBindings.h"
#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "tests/Runtime/Animation/Binding/BindingCacheProbes.h"
#include "tests/support/BenchmarkRounds.h"

using namespace animation;

namespace
{
// Builds a small scene, binds animated values to its components through the engine and measures
// the cost of that binding layer. The write-back part holds bindings and raw field addresses for
// the same floats, so both timed loops store equal values in equal places. The second part counts
// tables instead of time, comparing the cache's counter before and after its loop. Both parts
// start the binding cache's probes before they create any object, and destroy their objects at the
// end.
constexpr int kComponents = 200;
constexpr const char* kFields[] = { "m_Speed", "m_Tint.r", "m_Tint.g", "m_Tint.b", "m_Tint.a" };
// The 5 must match the number of names in kFields, because the value array gets this size while
// the bindings are pushed one per field.
constexpr int kBindings = kComponents * 5;
// Odd, so the median is a ratio that was really measured.
constexpr int kRounds = 41;
constexpr int kWritesPerRound = 200;

struct WriteBackScene
{
    WriteBackScene()
    {
        StartBindingCacheProbes();
        root = &CreateGameObject("Root", "Transform", nullptr);
        // The longest name is "c199", 5 characters with its terminator.
        char name[16];
        for (int c = 0; c < kComponents; ++c)
        {
            std::snprintf(name, sizeof(name), "c%d", c);
            GameObject& child = CreateGameObject(name, "Transform", nullptr);
            child.GetTransform().SetParent(&root->GetTransform());
            probes.push_back(AddComponent<BindingProbe>(child));
            for (const char* field : kFields)
            {
                GenericBinding b;
                // Each child hangs directly under the root, so its path from the root is just its
                // name, hashed.
                b.path = CRC32::OfString(name);
                b.attribute = CRC32::OfString(field);
                b.typeID = TypeOf<BindingProbe>()->classID;
                floats.push_back(b);
            }
        }
        constant = CreateValueArrayConstant(kFloatValue, kBindings, allocator);
        // Points into the vector's storage, so it is taken only after the last push_back; a later
        // one could move the elements and leave this pointer dangling.
        curves.floatBindings = floats.data();
        curves.floatCount = kBindings;
        curves.values = constant;
        bindings = CreateAnimatorValueBindings(curves, root->GetTransform(), nullptr, false, allocator);
        // The baseline stores into the same fields, in the same order.
        for (uint32_t i = 0; i < bindings->floatCount; ++i)
            targets.push_back(static_cast<float*>(bindings->floats[i].address));
    }
    // Undoes the constructor backwards: the bindings hold addresses into the components, so they
    // go before the objects, and the constant goes after the bindings created from it.
    ~WriteBackScene()
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        DestroyValueArrayConstant(constant, allocator);
        DestroyObjectChecked(root);
    }

    // First member, so it is destroyed last, after everything that was allocated from it.
    roduziz::memory::RoduzizAllocator allocator{ kMemAnimation };
    GameObject* root = nullptr;
    std::vector<BindingProbe*> probes;
    std::vector<GenericBinding> floats;
    std::vector<float*> targets;
    ValueArrayConstant* constant = nullptr;
    AnimatorCurveSet curves;
    AnimatorValueBindings* bindings = nullptr;
};

// Runs the bound and the plain loop in turn for 41 rounds, 200 writes each, and returns the median
// of bound time over plain time.
double WriteBackRatio(WriteBackScene& scene, bool changing)
{
    ValueArray& values = *scene.bindings->values;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round)
    {
        auto start = std::chrono::steady_clock::now();
        for (int w = 0; w < kWritesPerRound; ++w)
        {
            // When changing, v runs from 0 to 199, so each write differs from the one before, and
            // the next loop's 0 differs from the 199 left behind. Otherwise v stays 1 and, after
            // the very first write, the fields already hold it.
            const float v = changing ? float(w) : 1.f;
            // Filling the value array is timed in both loops, so it adds equal time to each and
            // draws the ratio somewhat towards 1.
            for (uint32_t i = 0; i < values.m_FloatCount; ++i)
                values.m_FloatValues[i] = v;
            WriteFloatBindings(*scene.bindings, values);
        }
        const double bound = testsupport::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int w = 0; w < kWritesPerRound; ++w)
        {
            const float v = changing ? float(w) : 1.f;
            for (uint32_t i = 0; i < values.m_FloatCount; ++i)
                values.m_FloatValues[i] = v;
            for (uint32_t i = 0; i < values.m_FloatCount; ++i)
                *scene.targets[i] = values.m_FloatValues[i];
            // Makes the compiler treat the stores as seen, so it can't drop the earlier writes and
            // keep only the last of the 200.
            benchmark::ClobberMemory();
        }
        const double plain = testsupport::SecondsSince(start);
        // If the clock shows no time passed for the plain loop, 0 is recorded in place of a
        // division by zero.
        ratios.push_back(plain > 0 ? bound / plain : 0);
    }
    return testsupport::MedianOf(ratios);
}

void BM_FloatWriteBackAgainstPlainStores(benchmark::State& state)
{
    WriteBackScene scene;
    for (auto _ : state)
    {
        // One iteration is enough, since each call does its own rounds. Further iterations would
        // only overwrite these counters.
        state.counters["changing_over_plain"] = WriteBackRatio(scene, true);
        state.counters["unchanged_over_plain"] = WriteBackRatio(scene, false);
    }
    state.counters["bindings"] = double(scene.bindings->floatCount);
}
BENCHMARK(BM_FloatWriteBackAgainstPlainStores)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SecondBehaviourOfAKnownScriptClass(benchmark::State& state)
{
    StartBindingCacheProbes();
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    GameObject& first = CreateGameObject("first", "Transform", nullptr);
    GameObject& second = CreateGameObject("second", "Transform", nullptr);
    ScriptBehaviour& a = AddProbeScript(first);
    ScriptBehaviour& b = AddProbeScript(second);
    GenericBinding binding;
    binding.path = 1;
    binding.attribute = CRC32::OfString("speed");
    binding.typeID = TypeOf<ScriptBehaviour>()->classID;
    binding.script = a.GetScriptInstanceID();
    BoundCurve bound;
    // Binds the first behaviour so that whatever the cache has to build for this script class
    // exists before the count is taken.
    cache.BindFloatCurve(binding, first.GetTransform(), bound);
    const size_t before = cache.GetBuiltTableCount();
    for (auto _ : state)
    {
        // Only the script instance and the target transform change; attribute and type stay as
        // they were for the first behaviour.
        binding.script = b.GetScriptInstanceID();
        cache.BindFloatCurve(binding, second.GetTransform(), bound);
        benchmark::DoNotOptimize(bound.address);
    }
    // The difference covers all iterations, so a table built in any one of them shows up here.
    state.counters["tables_built_for_second_behaviour"] = double(cache.GetBuiltTableCount() - before);
    // Comes after the loop because the bound address refers to the second object's behaviour.
    DestroyObjectChecked(&first);
    DestroyObjectChecked(&second);
}
BENCHMARK(BM_SecondBehaviourOfAKnownScriptClass);
} // namespace
