// The emulator bridge's per-frame and per-state costs and the native callback
// dispatcher's queue, each beside the plain work it wraps, in the same run:
// - UpdateTexture through the engine's Texture2D script API (on a device that
//   uploads nothing) against EmuCopyFrameRGB24 plus a 230,400-byte copy, with
//   the allocations per frame counted (operator new and script objects);
// - GetState(true) against LZ4_compress_default on the same record, and
//   against the capture through the C interface plus that packing;
// - 1,000 events through the native entry and one drain against a
//   mutex-guarded std::deque of actions (and of bare pairs) drained the same way;
// - a main-thread frame through the emulator driver's Update (the unpaced
//   frame and the picture's upload) against the same two bridge calls made
//   directly (target: within 1.1x).
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Export/EngineCallRegistry.h"
#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/EmuBridge.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/menus/NativeCallbackDispatcher.h"
#include "scripts/ui/UIModule.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Textures/Texture.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/CountingNew.h"
#include "tests/support/Files.h"

namespace
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

// Every queue benchmark raises this many events per round and reports iterations times this as its
// items, so their rates compare directly.
constexpr int kEvents = 1000;

// A device that takes every upload and keeps nothing.
class UploadSink : public RecordingGfxDevice
{
public:
    // Nothing is read from the pixels; the count lets BM_UpdateTexture prove that each timed call
    // really reached the device.
    void UploadTexture2D(uint32_t, int, const uint8_t*, size_t, int, int, int, int, uint32_t, int) override { ++uploads2D; }
    size_t uploads2D = 0;
};

// Sum of the text lengths handled, not a number of events: one "1684300900" adds 10.
int64_t g_Handled = 0;
// Filled by BenchProbe::Capture while TheBench registers, then called directly by
// BM_DispatcherQueueAndDrain as native code would.
Kavrim::NativeCallbackPair g_Pair;

// Script-visible static methods, so that delegates can be made over them with a null target.
// Capture takes the registrar's part and Count the message handler's.
struct BenchProbe : ScriptRuntime::Object
{
    static void Count(String* text) { g_Handled += ScriptRuntime::GetStringLength(text); }
    static void Capture(DelegateObject* handler, DelegateObject* dispatch) { g_Pair = Kavrim::NativeCallbackDispatcher::ToNative(handler, dispatch); }
};

void DefineBenchScripts(ScriptRuntime::ModuleBuilder& m)
{
    // The delegate types named below live in the app module, so this module has to refer to it.
    m.Reference("KavrimApp.dll");
    // Both parameters of Capture are plain DelegateObject pointers in C++, so their script
    // delegate types are given by name.
    m.DefineClass<BenchProbe>("AppBench", "BenchProbe")
        .Method<&BenchProbe::Count>("Count", {"text"})
        .Method<&BenchProbe::Capture>("Capture", {"handler", "dispatch"})
        .ParamType(0, "NativeMessageHandler")
        .ParamType(1, "NativeDispatchCallback");
}

// State shared by the benchmarks that need the engine. A non-empty error means that setup failed,
// and each of them checks it before its timed loop and skips.
struct Bench
{
    // Handed to the engine by address, so it has to live as long as the engine may draw. The Bench
    // that holds it is never deleted.
    UploadSink device;
    Kavrim::EmuBridge* bridge = nullptr;
    Kavrim::NativeCallbackDispatcher* dispatcher = nullptr;
    std::string error;
};

// Looks up a class of the app module; it works only once TheBench has started scripting with that
// module.
ScriptRuntime::Class* App(const char* ns, const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("KavrimApp.dll"), ns, name); }

// The engine with the app module, a bridge playing the demo and a dispatcher
// with one registration, made once.
Bench& TheBench()
{
    // The library may call a benchmark function several times with growing iteration counts, so
    // setup has to survive between calls. The pointer is set before the work begins: a failed
    // setup is not tried again, and later callers get the same error. Callers fetch it ahead of
    // their loops, which keeps setup out of the timings.
    static Bench* bench = nullptr;
    if (bench) return *bench;
    bench = new Bench;
    (void)&gTextureClasses;
    RegisterScriptInternalCalls();
    // The callback registers the modules and the list names the images to load. AppBench.dll comes
    // after KavrimApp.dll, which it refers to.
    StartScriptingWith(
        [] {
            RegisterUIModule();
            RegisterAppModule();
            ScriptRuntime::RegisterModule("AppBench.dll", &DefineBenchScripts);
        },
        {"VororEngine.dll", "VororEngine.UI.dll", "KavrimApp.dll", "AppBench.dll"});
    // Default capabilities and the sink device are in place before the bridge is initialised and
    // makes its first upload.
    GetGraphicsCaps() = GraphicsCaps();
    SetGfxDevice(&bench->device);
    EmuHost().DisableAudioDevice();

    ScriptRuntime::Class* bridgeClass = App("", "EmuBridge");
    bench->bridge = static_cast<Kavrim::EmuBridge*>(ScriptRuntime::NewObject(bridgeClass));
    // Only native code holds this pointer, and the benchmarks force collections. The strong handle
    // keeps the bridge alive through them and is never freed.
    ScriptRuntime::NewGCHandle(bench->bridge, ScriptRuntime::kHandleStrong);
    bench->bridge->Init();
    const std::vector<uint8_t> blob = testsupport::readFile(VR_DEMO_BLOB);
    ScriptRuntime::Array* bytes = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), intptr_t(blob.size()));
    std::memcpy(ScriptRuntime::ArrayData(bytes), blob.data(), blob.size());
    // An empty blob is caught first, so LoadGame is not called with it; a result of zero counts as
    // a failed load.
    if (blob.empty() || bench->bridge->LoadGame(bytes, int32_t(blob.size())) == 0) bench->error = "the demo cartridge did not load";
    // Frames run ahead of all measurements, so the pictures and states measured come from a game
    // under way and not from its first frame.
    for (int i = 0; i < 60; ++i) bench->bridge->RunFrameUnpaced();

    ScriptRuntime::Class* dispatcherClass = App("", "NativeCallbackDispatcher");
    bench->dispatcher = static_cast<Kavrim::NativeCallbackDispatcher*>(ScriptRuntime::NewObject(dispatcherClass));
    ScriptRuntime::NewGCHandle(bench->dispatcher, ScriptRuntime::kHandleStrong);
    bench->dispatcher->Initialize();
    ScriptRuntime::Class* probe = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("AppBench.dll"), "AppBench", "BenchProbe");
    // The first delegate is the registrar, the second the handler for the messages. Capture has to
    // run before Register returns, because the pair it stores is tested on the next line.
    bench->dispatcher->Register(ScriptRuntime::NewDelegate(App("", "NativeCallbackRegistrar"), nullptr, ScriptRuntime::FindMethod(probe, "Capture", 2)),
                                ScriptRuntime::NewDelegate(App("", "NativeMessageHandler"), nullptr, ScriptRuntime::FindMethod(probe, "Count", 1)));
    if (!g_Pair.function) bench->error = "no native pair";
    // Clears away the garbage of setup, the cartridge's byte array among it, before anything is
    // timed.
    ScriptRuntime::CollectGarbage();
    return *bench;
}

// ---- the picture --------------------------------------------------------------------

void BM_CopyFrameAndMemcpy(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    // Both buffers are made outside the loop, so only the frame's conversion and the copy are
    // timed.
    std::vector<uint8_t> pixels(static_cast<size_t>(Kavrim::kRGB24FrameBytes)), texture(pixels.size());
    for (auto _ : state)
    {
        EmuCopyFrameRGB24(pixels.data(), Kavrim::kFrameWidth);
        std::memcpy(texture.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(texture.data());
        // Makes the compiler treat memory as read and written here, so it cannot drop or merge the
        // copies of successive iterations.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Kavrim::kRGB24FrameBytes);
}

void BM_UpdateTexture(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    b.bridge->UpdateTexture(); // the texture's first upload is behind us
    // The counters are read before the loop and compared after it, so only the differences count
    // and earlier benchmarks do not matter.
    const size_t news = gAllocations.load();
    const size_t objects = ScriptRuntime::GetHeapStats().liveObjects;
    const uint64_t collections = ScriptRuntime::GetHeapStats().collections;
    const size_t uploads = b.device.uploads2D;
    for (auto _ : state) b.bridge->UpdateTexture();
    const ScriptRuntime::HeapStats after = ScriptRuntime::GetHeapStats();
    // A collection lowers the live object count, so the difference would no longer be the number
    // of objects made.
    if (after.collections != collections) state.SkipWithError("a collection ran: objects cannot be counted");
    // Exactly one upload per call: 1,000 iterations must raise the device's count by 1,000,
    // otherwise the time would include frames that did less work.
    if (int64_t(b.device.uploads2D - uploads) != int64_t(state.iterations())) state.SkipWithError("not every frame was uploaded");
    const double frames = double(state.iterations());
    state.counters["news_per_frame"] = double(gAllocations.load() - news) / frames;
    state.counters["script_objects_per_frame"] = double(after.liveObjects - objects) / frames;
    state.SetBytesProcessed(int64_t(state.iterations()) * Kavrim::kRGB24FrameBytes);
}

// ---- console states -------------------------------------------------------------------

void BM_LZ4CompressRecord(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    std::vector<char> record(static_cast<size_t>(Kavrim::kConsoleStateBytes)), packed(record.size());
    // Captured once before the loop, so this benchmark times the packing alone, on the same record
    // each time.
    EmuGetState(reinterpret_cast<uint8_t*>(record.data()));
    int length = 0;
    for (auto _ : state)
    {
        // The output may be no larger than the record. LZ4 returns 0 when the result does not fit,
        // and packed_bytes would then show 0.
        length = LZ4_compress_default(record.data(), packed.data(), Kavrim::kConsoleStateBytes, Kavrim::kConsoleStateBytes);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["packed_bytes"] = length;
}

// What the bridge cannot leave out: the capture through the C interface, then the packing.
void BM_EmuGetStateThenLZ4(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    std::vector<char> record(static_cast<size_t>(Kavrim::kConsoleStateBytes)), packed(record.size());
    for (auto _ : state)
    {
        // The capture is inside the loop here, unlike in BM_LZ4CompressRecord; the difference
        // between the two is its cost.
        EmuGetState(reinterpret_cast<uint8_t*>(record.data()));
        benchmark::DoNotOptimize(LZ4_compress_default(record.data(), packed.data(), Kavrim::kConsoleStateBytes, Kavrim::kConsoleStateBytes));
        benchmark::DoNotOptimize(packed.data());
    }
}

void BM_GetStatePacked(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    int64_t calls = 0, length = 0;
    for (auto _ : state)
    {
        ScriptRuntime::Array* packed = b.bridge->GetState(true);
        length = ScriptRuntime::GetArrayLength(packed);
        benchmark::DoNotOptimize(packed);
        // Collecting every 256 calls keeps the returned arrays from piling up. It happens inside
        // the timed loop, so its cost is spread over the calls.
        if (++calls % 256 == 0) ScriptRuntime::CollectGarbage();
    }
    ScriptRuntime::CollectGarbage();
    state.counters["packed_bytes"] = double(length);
}

// ---- the dispatcher's queue ------------------------------------------------------------

// The queue as plain C++: a mutex-guarded deque of parameterless actions, each
// holding its handler and its text, swapped out and run.
int64_t g_PlainHandled = 0;
void PlainHandler(const std::string& text) { g_PlainHandled += int64_t(text.size()); }

void BM_DequeOfActionsQueueAndDrain(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            const char* raised = "1684300900";
            // The action is built before the lock is taken, so the mutex covers just the push.
            std::function<void()> action = [handler = &PlainHandler, text = std::string(raised)] { handler(text); };
            std::lock_guard lock(mutex);
            queue.push_back(std::move(action));
        }
        // Swapping takes the whole queue in one short locked step and leaves it empty for the next
        // round. The actions then run with the mutex free, so one that queued another action would
        // not deadlock.
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(queue);
        }
        for (const auto& action : batch) action();
    }
    // The handlers' only result is this sum; using it keeps their work from being optimised away.
    benchmark::DoNotOptimize(g_PlainHandled);
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}

// The leanest form: (function, text) pairs, the text kept in place.
void BM_DequeOfPairsQueueAndDrain(benchmark::State& state)
{
    using Handler = void (*)(const std::string&);
    std::mutex mutex;
    std::deque<std::pair<Handler, std::string>> queue;
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            std::string text("1684300900");
            std::lock_guard lock(mutex);
            // The handler is a plain function pointer and the text is moved in, so no
            // std::function is involved.
            queue.emplace_back(&PlainHandler, std::move(text));
        }
        std::deque<std::pair<Handler, std::string>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(queue);
        }
        for (const auto& [h, text] : batch) h(text);
    }
    benchmark::DoNotOptimize(g_PlainHandled);
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}

void BM_DispatcherQueueAndDrain(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    // Looked up once, so the loop pays for the invocation and not for the search by name.
    const ScriptRuntime::Method* drain = ScriptRuntime::FindMethod(App("", "NativeCallbackDispatcher"), "Drain", 0);
    const int64_t before = g_Handled;
    int64_t rounds = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i) g_Pair.function(g_Pair.context, "1684300900");
        ScriptRuntime::ExceptionObject* e = nullptr;
        // A script exception comes back through e and ends the benchmark with its description.
        ScriptRuntime::Invoke(drain, b.dispatcher, nullptr, &e);
        if (e) return state.SkipWithError(ScriptRuntime::DescribeException(e).c_str());
        if (++rounds % 16 == 0) ScriptRuntime::CollectGarbage();
    }
    ScriptRuntime::CollectGarbage();
    // The handler adds text lengths, so a round must add 1,000 events times 10 characters, or
    // 10,000; three iterations make 30,000. Any other total fails the run.
    if (g_Handled - before != int64_t(state.iterations()) * kEvents * 10) state.SkipWithError("events were lost");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
// ---- a main-thread frame ------------------------------------------------------------------

void BM_FrameDirect(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    for (auto _ : state)
    {
        // The same two calls, on the same bridge, that BM_FrameThroughDriver reaches through
        // Update; the difference is the driver's own cost.
        b.bridge->RunFrameUnpaced();
        b.bridge->UpdateTexture();
    }
}

// The driver as a running game has it: no runner, no rewind, no label.
void BM_FrameThroughDriver(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    auto* driver = static_cast<Kavrim::EmuDriver*>(ScriptRuntime::NewObject(App("", "EmuDriver")));
    // Taken before the constructor runs and freed after the loop, so the driver cannot be
    // collected while only this function points to it.
    const uint32_t keep = ScriptRuntime::NewGCHandle(driver, ScriptRuntime::kHandleStrong);
    driver->Constructor();
    // The bridge is set before the state becomes running, so the driver has its game by the time
    // Update is first called.
    driver->bridge = b.bridge;
    driver->set_State(Kavrim::kEmuRunning);
    for (auto _ : state) driver->Update();
    ScriptRuntime::FreeGCHandle(keep);
}
} // namespace

BENCHMARK(BM_FrameDirect);
BENCHMARK(BM_FrameThroughDriver);
BENCHMARK(BM_CopyFrameAndMemcpy);
BENCHMARK(BM_UpdateTexture);
BENCHMARK(BM_LZ4CompressRecord);
BENCHMARK(BM_EmuGetStateThenLZ4);
BENCHMARK(BM_GetStatePacked);
BENCHMARK(BM_DequeOfActionsQueueAndDrain);
BENCHMARK(BM_DequeOfPairsQueueAndDrain);
BENCHMARK(BM_DispatcherQueueAndDrain);
