/*
 * Defines a script class whose Start creates a streamed clip, ties a static reader to it and plays
 * it on the audio source beside it. Samples are pulled through Sine, which keeps its place in the
 * wave in g_Frame. DefineToneProbe describes the class to the script runtime, and Start later
 * looks Sine up by the name given there.
 */
#include "tests/Runtime/Audio/probe/ToneProbe.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "EngineCallWrappers.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineGenerics.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
namespace tone_probe
{
constexpr int32_t kRate = 48000;
// Index of the next sample to write, shared by the calls of Sine; being atomic, it hands
// overlapping calls separate ranges.
std::atomic<uint64_t> g_Frame{ 0 };

// What an AudioClip.Create of the script API would do, which the engine calls
// do not offer: the probe player's own way to a clip that script code fills.
ScriptRuntime::Object* MakeGeneratedClip(ScriptRuntime::DelegateObject* reader, int32_t frames, int32_t channels, int32_t rate)
{
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->SetName("ToneProbe");
    auto* script = static_cast<VororEngine::AudioClip*>(Scripting::GetOrCreateScriptObject(clip).Get());
    if (script == nullptr)
        return nullptr;
    // Set before the sound is created, so the reader is already in place if creating the stream
    // asks for samples.
    script->m_PCMReaderCallback = reader;
    clip->CreateUserSound(frames, channels, rate, true);
    return script;
}

struct ToneProbe : VororEngine::ScriptBehaviour
{
    static void Sine(ScriptRuntime::Array* data)
    {
        const int32_t n = ScriptRuntime::GetArrayLength(data);
        // Claims the samples from first to first + n - 1. If two calls ask for 1024 samples, the
        // second starts at 1024 and the wave goes on without a jump.
        const uint64_t first = g_Frame.fetch_add(uint64_t(n));
        for (int32_t i = 0; i < n; ++i)
            ScriptRuntime::ArrayAt<float>(data, i) = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(first + uint64_t(i)) / kRate));
    }

    void Start()
    {
        ScriptRuntime::Class* sourceClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "AudioSource");
        ScriptRuntime::Object* source = VororEngine::ComponentGenerics::GetComponent(this, sourceClass);
        // The delegate takes a float array, so its type argument is the one-dimensional array
        // class of System.Single, matching the parameter type given in DefineToneProbe.
        ScriptRuntime::Class* floats = ScriptRuntime::GetArrayClass(ScriptRuntime::FindCorlibClass("System", "Single"), 1);
        ScriptRuntime::Method* sine = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), "Sine", 1);
        ScriptRuntime::Object* clip =
            MakeGeneratedClip(ScriptRuntime::NewDelegate(VororEngine::ActionClass(&floats, 1), nullptr, sine), kRate * 10, 1, kRate);
        EngineCall::AudioSource_set_clip(source, clip);
        EngineCall::AudioSource_Play(source, 0);
        std::printf("ToneProbe playing %.3f\n", double(EngineCall::AudioClip_get_length(clip)));
        // Pushes the line out at once, also when stdout is a pipe and therefore buffered.
        std::fflush(stdout);
    }
};

void DefineToneProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<ToneProbe>("", "ToneProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&ToneProbe::Sine>("Sine", { "data" })
        .ParamType(0, "System.Single[]")
        .Method<&ToneProbe::Start>("Start");
}
} // namespace tone_probe
} // namespace

void RegisterToneProbeModule() { ScriptRuntime::RegisterModule("ToneProbe.dll", &tone_probe::DefineToneProbe); }
