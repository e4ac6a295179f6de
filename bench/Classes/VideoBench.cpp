// Video on the host, as ratios against baselines timed in the same run, on
// the software rasteriser. Targets: a 1280 x 720 BGRA frame made a texture
// (the sampling's take) within 1.5x a bare glTexSubImage2D of the same bytes
// on the same context; full-screen playback showing at least 1.0x the movie's
// frame rate (distinct pictures shown per second over the movie's rate).
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Classes/UI/FullScreenMovie.h"
#include "Classes/Voror/VideoTextureCache.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "shims/MediaFramework/MediaFramework.h"
#include "tests/Classes/HeadlessMovieWindow.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/OffscreenGLES.h"

namespace
{
constexpr uint32_t kWidth = 1280, kHeight = 720;

void FrameToTextureOverTexSubImage(benchmark::State& state)
{
    OffscreenGLES context;
    std::string error;
    if (!context.Open(64, error)) return state.SkipWithError(error.c_str());
    GfxDeviceGLES device;
    if (!device.Init(kGLLevelES30)) return state.SkipWithError("no device");
    SetGfxDevice(&device);
    VideoImageBufferRef picture = CreatePixelBufferForCVTextureCache(kWidth, kHeight);
    for (size_t i = 0; i < picture->bgra.size(); ++i)
        picture->bgra[i] = uint8_t(i * 7);
    CMVideoSampling sampling;
    CMVideoSamplingOpen(&sampling);

    GLuint bare = 0;
    glGenTextures(1, &bare);
    glBindTexture(GL_TEXTURE_2D, bare);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(kWidth), GLsizei(kHeight));
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    std::vector<double> ratios, takes, subs;
    int failed = 0;
    // Each round times both; the order alternates so neither gains from the other's caches.
    const auto timeTake = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        uint32_t w = 0, h = 0;
        picture->bgra[0] = uint8_t(ratios.size());
        failed += CMVideoSamplingTakeSample(&sampling, picture, &w, &h) == 0;
        glFinish();
        return testsupport::SecondsSince(start);
    };
    const auto timeSubImage = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        glBindTexture(GL_TEXTURE_2D, bare);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(kWidth), GLsizei(kHeight), GL_RGBA, GL_UNSIGNED_BYTE,
                        picture->bgra.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
        const double seconds = testsupport::SecondsSince(start);
        device.InvalidateState();
        return seconds;
    };
    for (auto _ : state)
    {
        double take = 0, sub = 0;
        if (ratios.size() % 2 == 0)
            take = timeTake(), sub = timeSubImage();
        else
            sub = timeSubImage(), take = timeTake();
        takes.push_back(take);
        subs.push_back(sub);
        ratios.push_back(take / sub);
    }
    device.InvalidateState();
    glDeleteTextures(1, &bare);
    CMVideoSamplingClose(&sampling);
    SetGfxDevice(nullptr);
    if (failed != 0) return state.SkipWithError("a picture did not become a texture");
    state.counters["take_over_subimage"] = testsupport::MedianOf(ratios);
    state.counters["take_ms"] = testsupport::MedianOf(takes) * 1e3;
    state.counters["subimage_ms"] = testsupport::MedianOf(subs) * 1e3;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture->bgra.size()));
}
BENCHMARK(FrameToTextureOverTexSubImage)->Iterations(60)->Unit(benchmark::kMillisecond);

// The device counts the movie's pictures: each new frame is one upload.
class CountingGLES : public GfxDeviceGLES
{
public:
    int uploads = 0;
    void UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, size_t dataSize, int width,
                         int height, int format, int mipCount, uint32_t flags, int colorSpace) override
    {
        ++uploads;
        GfxDeviceGLES::UploadTexture2D(textureID, dimension, data, dataSize, width, height, format, mipCount, flags,
                                       colorSpace);
    }
};

void FullScreenPlaybackOverTheMovieRate(benchmark::State& state)
{
    constexpr double kMovieRate = 30.0;
    const std::string movie = std::string(VR_HOST_VIDEO_FIXTURES) + "/playback.webm";
    std::vector<double> ratios, tickRates, shown, stalls;
    for (auto _ : state)
    {
        HeadlessMovieWindow window;
        auto counting = std::make_unique<CountingGLES>();
        CountingGLES* device = counting.get();
        std::string error;
        if (!window.Start(640, 480, std::move(counting), error)) return state.SkipWithError(error.c_str());
        const float black[4] = {0, 0, 0, 1};
        HostPlayFullScreenMovie(movie.c_str(), black, 3, 1);
        // From the first picture to the end: the display link unpaced, as fast as it goes.
        while (HostIsMoviePlaying() && device->uploads == 0)
            window.Tick(), HostRunMainThreadCalls();
        // The first picture shows at the movie's start: it and every later one count.
        const auto start = std::chrono::steady_clock::now();
        int ticks = 0, longTicks = 0;
        while (HostIsMoviePlaying())
        {
            const auto tickStart = std::chrono::steady_clock::now();
            window.Tick(), HostRunMainThreadCalls(), ++ticks;
            // Longer than a picture lasts: the next one may be read past unshown.
            longTicks += testsupport::SecondsSince(tickStart) > 1.0 / kMovieRate;
        }
        const double seconds = testsupport::SecondsSince(start);
        ratios.push_back(double(device->uploads) / seconds / kMovieRate);
        tickRates.push_back(double(ticks) / seconds);
        shown.push_back(double(device->uploads));
        stalls.push_back(double(longTicks));
    }
    state.counters["shown_over_rate"] = testsupport::MedianOf(ratios);
    // Why a run falls short: the ticks the host managed, and the pictures of the 90 it showed.
    state.counters["ticks_per_second"] = testsupport::MedianOf(tickRates);
    state.counters["pictures_shown"] = testsupport::MedianOf(shown);
    state.counters["ticks_over_a_picture"] = testsupport::MedianOf(stalls);
}
BENCHMARK(FullScreenPlaybackOverTheMovieRate)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
