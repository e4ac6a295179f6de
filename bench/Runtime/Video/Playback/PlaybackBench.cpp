// The decoding threads' wake-ups while the only playback is paused (counted,
// per thread and second), and presenting a decoded 1280 × 720 picture (three
// plane uploads and the decode blit) against one RGBA upload of that size on
// the same device.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/Playback/VideoClipPlayback.h"
#include "Runtime/Video/Playback/VideoPlaybackMgr.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "Runtime/Video/VideoMediaOutput.h"
#include "shims/GfxHost/GfxHost.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Shaders/PackedShaders.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
using Clock = std::chrono::steady_clock;
// StartDevice passes this ID to ReadPackedShader to pick the decode shader out of the packed
// default resources.
constexpr int64_t kVideoDecodeLocalID = 20120;

// Fractional seconds. The clock is steady, so a change of the system time cannot distort a round.
double PlaybackSecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Polls about once a millisecond for up to 60 seconds. The deadline is looked at only after done()
// has returned false, so a condition that comes true during the last sleep still counts as met.
template<class Done>
bool WaitFor(Done done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_PausedPlaybackWakeupsPerThreadAndSecond(benchmark::State& state)
{
    // The playback is never started here, so it stays in its initial paused state for the whole
    // benchmark.
    VideoPlayback* playback = CreateVideoPlaybackForResource(VR_VIDEO_BENCH_FIXTURES "/bench300.webm", "", 0, 0, 4, false, false,
        nullptr, nullptr, nullptr, nullptr);
    if (playback == nullptr)
    {
        state.SkipWithError("the fixture could not be opened");
        return;
    }
    VideoClipPlayback& clip = static_cast<VideoClipPlayback&>(*playback);
    // Paused, the threads fill its queue once and then find nothing to do.
    if (!WaitFor([&] { return !clip.GetOutput()->HasFreeFrame(); }))
        state.SkipWithError("the queue never filled");
    VideoPlaybackMgr& manager = *GetVideoPlaybackMgr();
    // Read once before the rounds, so each rate assumes that the number of threads stays the same.
    const double threads = double(manager.GetRunningThreadCount());
    std::vector<double> rates;
    for (auto _ : state)
    {
        // The manager keeps a running total. Only the difference across the sleep belongs to this
        // round, which leaves out the wake-ups spent filling the queue.
        const uint64_t before = manager.GetIdleWakeups();
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Divides by the time that really passed, because sleep_for may sleep longer than asked.
        // With 4 threads, 24 wake-ups in 0.6 s give 24 / 0.6 / 4 = 10 per thread and second.
        rates.push_back(double(manager.GetIdleWakeups() - before) / PlaybackSecondsSince(start) / threads);
    }
    state.counters["wakeups_per_thread_s"] = testsupport::MedianOf(rates);
    // clip refers to this same object, so nothing may use it after this call.
    DestroyVideoPlayback(playback);
}

// A GLES device on the surfaceless display with the built-in decode shader.
bool StartDevice()
{
    // The initialiser runs on the first call only and its result is kept, a failure included.
    // Later calls neither build a second device nor try again.
    static bool started = [] {
        std::string error;
        if (!GfxHostOpenDisplay(GfxHostPlatform::Surfaceless, nullptr, &error))
            return false;
        void* context = GfxHostCreateContext(3, nullptr, &error);
        // The context has to be current on this thread before Init, since GL calls act on the
        // current context.
        if (!context || !GfxHostMakeCurrent(context, nullptr))
            return false;
        // Static, so that the device outlives this lambda: SetGfxDevice below is handed only the
        // raw pointer.
        static std::unique_ptr<GfxDeviceGLES> device(new GfxDeviceGLES());
        if (!device->Init(kGLLevelES31AEP))
            return false;
        // The object model has to be running before Object::Produce can make the shader here and
        // the render texture in the benchmark.
        StartObjectModel(nullptr, [] {
            (void)&gTextureClasses;
            (void)&gRenderTargetClasses;
            (void)&gShaderObjectClasses;
            (void)&gCameraClasses;
        });
        InitializeShaderData();
        SetGfxDevice(device.get());
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (!ReadPackedShader("voror default resources", kVideoDecodeLocalID, *shader))
            return false;
        shader->Awake(0);
        // A shader that was read is not enough; the benchmark runs only if the decode material is
        // available too.
        return HasVideoDecodeMaterial();
    }();
    return started;
}

void BM_PresentFrameAgainstOneRGBAUpload(benchmark::State& state)
{
    if (!StartDevice())
    {
        state.SkipWithError("no device with the decode shader");
        return;
    }
    // Built directly on the stack instead of through the factory, so it is destroyed on each
    // return path without a call to DestroyVideoPlayback.
    VideoClipPlayback playback(VR_VIDEO_BENCH_FIXTURES "/split.webm", "", 0, 0, 16, 4, true, false, nullptr, nullptr, nullptr);
    if (playback.GetStatus() != 0 || !playback.IsPrepared())
    {
        state.SkipWithError("the 1280 x 720 fixture could not be prepared");
        return;
    }
    // Decodes on this thread before the timing starts, so the rounds measure presenting alone.
    playback.DecodeStep();
    RenderTexture* target = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    target->SetWidth(1280);
    target->SetHeight(720);
    target->Create();
    Texture2D* rgba = Texture2D::CreateFromScript(1280, 720, kTexFormatRGBA32, false, true, nullptr);
    ImageView view;
    rgba->ExtractImage(view, 0, 0);
    // Fills each row with its own number modulo 256, so row 255 holds 255 and row 256 starts again
    // at 0. Going through GetRow keeps this right if rows are further apart than 1280 * 4 bytes.
    for (int y = 0; y < 720; ++y)
        std::memset(view.GetRow(y), y & 0xFF, 1280 * 4);
    GfxDevice& device = *GetGfxDevice();
    std::vector<double> ratios;
    for (auto _ : state)
    {
        // Paused: every call presents the same decoded picture again.
        Clock::time_point start = Clock::now();
        for (int i = 0; i < 10; ++i)
        {
            // A fresh -1 for each call keeps an index written by one call from reaching the next.
            int64_t index = -1;
            benchmark::DoNotOptimize(playback.UpdateTextureAtTime(target, &index, 0.0));
        }
        // GL commands may still be queued when the calls return. Waiting inside the timed part
        // counts their execution, and keeps the presents from running on into the upload's time.
        device.FinishCommands();
        const double present = PlaybackSecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < 10; ++i)
            rgba->UploadTexture();
        device.FinishCommands();
        const double upload = PlaybackSecondsSince(start);
        // Both sides ran ten times, so the count cancels out: 12 ms of presents against 8 ms of
        // uploads gives 1.5.
        ratios.push_back(present / upload);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    // No render texture may stay active when the target is destroyed below.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    Object::DestroySingle(rgba);
    Object::DestroySingle(target);
}
} // namespace

// Six rounds of a 500 ms sleep take about three seconds, and each gives one rate for the median.
BENCHMARK(BM_PausedPlaybackWakeupsPerThreadAndSecond)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_PresentFrameAgainstOneRGBAUpload)->Unit(benchmark::kMillisecond)->Iterations(20);
