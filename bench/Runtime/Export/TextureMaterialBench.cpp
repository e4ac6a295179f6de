// Property ids and PNG encoding through their script calls against the plain
// work underneath: a hash-map lookup of the same text, and the image encoder
// called on the same pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineBindings.h"
#include "EngineCallWrappers.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Image/ImageEncoding.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineTextures.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

namespace
{
// Rows are packed: 320 pixels of 3 bytes make 960 bytes with no padding, so the whole picture is
// 230,400 bytes.
constexpr int kWidth = 320, kHeight = 240, kRowBytes = kWidth * 3;

// The runtime with the engine assembly open, once for the program.
void OpenDomain()
{
    // The benchmarks that need the runtime each call this, but the static initializer runs once,
    // so they share one domain. The internal calls and the API module are registered before the
    // domain is created and the assembly opened.
    static const bool opened = [] {
        RegisterScriptInternalCalls();
        RegisterEngineApiModule();
        ScriptRuntime::CreateRootDomain("TextureMaterialBench");
        ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.dll");
        return true;
    }();
    (void)opened;
}

// The property names of a scene's worth of shaders, and the one looked up.
std::vector<std::string> PropertyNames()
{
    // These 15 fixed names and the 200 generated below make 215 entries. The list is rebuilt on
    // each call, so callers keep it outside their timed loops.
    std::vector<std::string> names = { "_MainTex", "_Color", "_Cutoff", "_BumpMap", "_Glossiness", "_Metallic", "_EmissionColor", "_Stencil",
        "_StencilComp", "_StencilOp", "_StencilReadMask", "_StencilWriteMask", "_ColorMask", "_UseUIAlphaClip", "_ClipRect" };
    for (int i = 0; i < 200; ++i)
        names.push_back("_Scene Property " + std::to_string(i));
    return names;
}
// Must stay one of the names in PropertyNames(): HashMapLookup dereferences the result of find()
// without comparing it with end().
const char kLookedUp[] = "_StencilReadMask";

void PropertyToIDCall(benchmark::State& state)
{
    OpenDomain();
    // Passing every name through IdOfName here keeps the first-time work for them out of the
    // measurement. The timed call then looks up one name among the 215.
    for (const std::string& name : PropertyNames())
        FastPropertyName::IdOfName(name.c_str());
    // The script string is made once, so the loop measures the lookup and not the making of its
    // argument.
    ScriptRuntime::String* text = ScriptRuntime::NewString(kLookedUp);
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineCall::Shader_PropertyToID(text));
}
BENCHMARK(PropertyToIDCall);

void HashMapLookup(benchmark::State& state)
{
    std::unordered_map<std::string, int> ids;
    // The size is read before the insertion, so ids count up from 0 in list order: "_MainTex" gets
    // 0 and "_StencilReadMask" gets 10.
    for (const std::string& name : PropertyNames())
        ids.emplace(name, int(ids.size()));
    const std::string text = kLookedUp;
    for (auto _ : state)
    {
        // Marks the key as used in each round, so the compiler can't compute the hash once and
        // move the lookup out of the loop.
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(ids.find(text)->second);
    }
}
BENCHMARK(HashMapLookup);

// An emulator frame's kind of picture: flat areas, edges and some noise.
std::vector<uint8_t> Picture()
{
    // Three bytes per pixel, row after row from y = 0. The seed below is fixed, so each call
    // returns the same bytes and the two PNG benchmarks compress identical input.
    std::vector<uint8_t> rgb(size_t(kRowBytes) * kHeight);
    uint32_t noise = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on.
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &rgb[size_t(y) * kRowBytes + size_t(x) * 3];
            // Red is a checkerboard of 16-pixel squares. At x = 20, y = 5 the cell numbers are 1
            // and 0, which differ in the low bit and give 200; at x = 20, y = 20 both are 1 and
            // give 40.
            p[0] = uint8_t(((x / 16) ^ (y / 16)) & 1 ? 200 : 40);
            // Green rises by one per row. The largest y is 239, so the cast to a byte loses
            // nothing.
            p[1] = uint8_t(y);
            // Blue takes five bits from the generator's top byte, giving 0 to 31. The high bits of
            // such a generator repeat less regularly than the low ones.
            p[2] = uint8_t((noise >> 24) & 0x1F);
        }
    return rgb;
}

void RegisterClasses() { (void)&gTextureClasses; }

// Calls the encoding binding on a script object wired by hand: the first pointer after the object
// header is set to an engine texture that holds Picture().
void EncodeToPNGCall(benchmark::State& state)
{
    OpenDomain();
    StartObjectModel(nullptr, &RegisterClasses);
    Texture2D* texture = Texture2D::CreateFromScript(kWidth, kHeight, 3, false, true, nullptr);
    const std::vector<uint8_t> picture = Picture();
    texture->LoadRawTextureData(picture.data(), picture.size());
    ScriptRuntime::Object* script = ScriptRuntime::NewObject(
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Texture2D"));
    // The script object's engine object, as the bridge would connect it.
    *reinterpret_cast<void**>(reinterpret_cast<char*>(script) + ScriptRuntime::kObjectHeaderSize) = texture;
    // The strong handle keeps the script object alive through the collections forced inside the
    // loop.
    const uint32_t kept = ScriptRuntime::NewGCHandle(script, ScriptRuntime::kHandleStrong);
    size_t bytes = 0;
    int64_t sinceCollection = 0;
    for (auto _ : state)
    {
        ScriptRuntime::Array* png = EngineBinding::Texture2D_EncodeToPNG(script);
        bytes = size_t(ScriptRuntime::GetArrayLength(png));
        benchmark::DoNotOptimize(png);
        // The player collects once a frame; the arrays of earlier rounds go the same way.
        if (++sinceCollection == 16)
        {
            // Collecting after every 16 encodes bounds the pile of dead PNG arrays, and pausing
            // the timer keeps the collection's cost out of the result.
            state.PauseTiming();
            ScriptRuntime::CollectGarbage();
            sinceCollection = 0;
            state.ResumeTiming();
        }
    }
    *reinterpret_cast<void**>(reinterpret_cast<char*>(script) + ScriptRuntime::kObjectHeaderSize) = nullptr;
    // The script object's engine pointer is already null here, so it no longer refers to the
    // texture when that is destroyed next.
    ScriptRuntime::FreeGCHandle(kept);
    Object::DestroySingle(texture);
    // The size from the last round. EncoderDirect reports the same counter, so the two outputs can
    // be compared alongside their times.
    state.counters["png bytes"] = double(bytes);
}
BENCHMARK(EncodeToPNGCall)->Unit(benchmark::kMillisecond);

void EncoderDirect(benchmark::State& state)
{
    const std::vector<uint8_t> picture = Picture();
    size_t bytes = 0;
    for (auto _ : state)
    {
        // A new buffer each round, so its allocation is part of the time, just as the binding's
        // result array is part of EncodeToPNGCall.
        dynamic_array<uint8_t> png;
        EncodePNG(picture.data(), kWidth, kHeight, kRowBytes, 3, png);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png bytes"] = double(bytes);
}
BENCHMARK(EncoderDirect)->Unit(benchmark::kMillisecond);

// A 320 x 240 RGB24 picture into a texture each frame, as the front end does:
// through the script API (target: within 1.2x of the binding called
// directly) and the binding alone; neither may allocate script objects.
void RunRawUpload(benchmark::State& state, bool throughScriptApi)
{
    // Both upload benchmarks share this body, so the setup, pixels and script object are the same
    // and only the call inside the loop differs.
    OpenDomain();
    StartObjectModel(nullptr, &RegisterClasses);
    Texture2D* texture = Texture2D::CreateFromScript(kWidth, kHeight, 3, false, true, nullptr);
    ScriptRuntime::Object* script = ScriptRuntime::NewObject(
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Texture2D"));
    *reinterpret_cast<void**>(reinterpret_cast<char*>(script) + ScriptRuntime::kObjectHeaderSize) = texture;
    const uint32_t kept = ScriptRuntime::NewGCHandle(script, ScriptRuntime::kHandleStrong);
    const std::vector<uint8_t> picture = Picture();
    // A script byte array of exactly the picture's 230,400 bytes, filled once before the timing
    // starts.
    ScriptRuntime::Array* raw = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(picture.size()));
    std::copy(picture.begin(), picture.end(), static_cast<uint8_t*>(ScriptRuntime::ArrayData(raw)));
    const uint32_t keptRaw = ScriptRuntime::NewGCHandle(raw, ScriptRuntime::kHandleStrong);
    // Taken after the script object and the array exist, so the counter reported at the end covers
    // just what the loop added. The expected value is 0.
    const size_t objectsBefore = ScriptRuntime::GetHeapStats().liveObjects;
    for (auto _ : state)
    {
        // The flag is tested inside the timed loop in both variants, so its small cost falls on
        // each alike.
        if (throughScriptApi)
            static_cast<VororEngine::Texture2D*>(script)->LoadRawTextureData(raw);
        else
            EngineBinding::Texture2D_LoadRawTextureData_ImplArray(script, raw);
        benchmark::DoNotOptimize(texture);
    }
    state.counters["script objects made"] = double(ScriptRuntime::GetHeapStats().liveObjects - objectsBefore);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.size()));
    *reinterpret_cast<void**>(reinterpret_cast<char*>(script) + ScriptRuntime::kObjectHeaderSize) = nullptr;
    ScriptRuntime::FreeGCHandle(kept);
    ScriptRuntime::FreeGCHandle(keptRaw);
    Object::DestroySingle(texture);
}
void RawUploadThroughScriptApi(benchmark::State& state) { RunRawUpload(state, true); }
void RawUploadBindingDirect(benchmark::State& state) { RunRawUpload(state, false); }
BENCHMARK(RawUploadBindingDirect);
BENCHMARK(RawUploadThroughScriptApi);
} // namespace
