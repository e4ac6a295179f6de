// The kit's PCM read callback of a script clip for 1,024 stereo frames against
// invoking the script reader alone with an array made beforehand: the callback
// (lock, clip lookup, array, copy back) takes at most 1.5x (ratio of one run).
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineEvents.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
namespace clip_script_bench
{
// One callback covers 1,024 frames of two interleaved channels, so 2,048 floats or 8,192 bytes.
// The managed array, the native buffer and the byte length passed to the callback all derive from
// these constants.
constexpr uint32_t kFrames = 1024;
constexpr uint32_t kSamples = kFrames * 2;

// A reader that writes a ramp: cheap, so that what surrounds it shows.
struct BenchReader
{
    static void Fill(ScriptRuntime::Array* data)
    {
        // An empty array has no element 0 to take the address of, so the pointer stays null and
        // the loop does not run.
        const int32_t n = ScriptRuntime::GetArrayLength(data);
        float* samples = n ? &ScriptRuntime::ArrayAt<float>(data, 0) : nullptr;
        for (int32_t i = 0; i < n; ++i)
            samples[i] = float(i) * (1.0f / 4096.0f);
    }
};

void Define(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    // The module, namespace, class and method names here are looked up again as strings in the
    // benchmark, so a rename has to be made in both places.
    m.DefineClass<ScriptRuntime::Object>("ClipScriptBench", "BenchReader").Method<&BenchReader::Fill>("Fill", { "data" }).ParamType(0, "System.Single[]");
}

// Returns the seconds for all rounds together, loop overhead included; callers divide by the round
// count themselves.
template<class F>
double Time(F f, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        f();
    return testsupport::SecondsSince(start);
}

void PCMReadCallbackAgainstTheReaderAlone(benchmark::State& state)
{
    StartScriptingWith([] { ScriptRuntime::RegisterModule("ClipScriptBench.dll", &Define); }, { "VororEngine.dll", "ClipScriptBench.dll" });
    audiotest::AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    // Logging each kit call would add its own cost to the callback side of the ratio.
    SoundKit::SetCallLog(world.Kit(), nullptr, nullptr);
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    ScriptRuntime::Class* floats = ScriptRuntime::GetArrayClass(ScriptRuntime::FindCorlibClass("System", "Single"), 1);
    ScriptRuntime::Class* readers = Scripting::FindClass("ClipScriptBench.dll", "ClipScriptBench", "BenchReader");
    auto* script = static_cast<VororEngine::AudioClip*>(Scripting::GetOrCreateScriptObject(clip).Get());
    // The delegate type is the action class closed over float[], built from the one-element list
    // at &floats. Its target is null because Fill is static.
    script->m_PCMReaderCallback =
        ScriptRuntime::NewDelegate(VororEngine::ActionClass(&floats, 1), nullptr, ScriptRuntime::FindMethod(readers, "Fill", 1));
    clip->CreateUserSound(48000, 2, 48000, false);
    SoundKit::Sound* sound = clip->m_Sound.GetInstance()->m_Sound;

    std::vector<float> out(kSamples);
    // The strong handle keeps the array alive between calls, since the native side holds no other
    // reference to it. It is released after the last round.
    const uint32_t handle =
        ScriptRuntime::NewGCHandle(ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Single"), kSamples), ScriptRuntime::kHandleStrong);
    ScriptingMethodPtr method = GetAudioScriptingClasses().invokePCMReaderCallback_Internal;
    // The baseline reuses one array and copies nothing back, but still pays for the managed scope
    // and the invocation, as any call from native code would.
    auto alone = [&] {
        ScriptRuntime::ManagedScope scope;
        ScriptingInvocation invocation(ScriptingObjectPtr(script), method);
        invocation.AddArray(static_cast<ScriptRuntime::Array*>(ScriptRuntime::GetGCHandleTarget(handle)));
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        benchmark::DoNotOptimize(exception);
    };
    // The length is in bytes: 2,048 samples of 4 bytes fill the 8,192 bytes of the output vector
    // exactly.
    auto callback = [&] { benchmark::DoNotOptimize(AudioClip::ScriptPCMReadCallback(sound, out.data(), kSamples * 4)); };
    std::vector<double> ratios, throughTimes, directTimes;
    constexpr int kRounds = 20000;
    for (auto _ : state)
    {
        // These 500 calls of each side are untimed warm-up; their results are dropped.
        Time(callback, 500);
        Time(alone, 500);
        const double through = Time(callback, kRounds);
        const double direct = Time(alone, kRounds);
        ratios.push_back(through / direct);
        // Seconds for 20,000 calls become nanoseconds for one: 0.02 s gives 1,000 ns.
        throughTimes.push_back(through / kRounds * 1e9);
        directTimes.push_back(direct / kRounds * 1e9);
    }
    // With five rounds the median is the third value in order, so a single disturbed round cannot
    // drag the result.
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["callback_ns"] = testsupport::MedianOf(throughTimes);
    state.counters["alone_ns"] = testsupport::MedianOf(directTimes);
    ScriptRuntime::FreeGCHandle(handle);
    Object::DestroySingle(clip);
}
// The count is fixed because each iteration already makes 41,000 calls, warm-up included.
BENCHMARK(PCMReadCallbackAgainstTheReaderAlone)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace clip_script_bench
} // namespace
