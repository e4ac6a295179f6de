// Video decoding costs, each as the middle of per-round ratios in one run:
// - ConvertYUV420ToRGBA on a 1280x720 picture against a double-precision
//   BT.601 reference (target: at least 4x as fast, "speedup");
// - the WebM media walking and decoding a 300-picture file (pictures copied
//   into planes) against libvpx decoding the same frames already pulled out
//   of the file (target: within 1.2x, "ratio").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "Runtime/Video/WebM/VP8VideoMedia.h"
#include "Runtime/Video/WebM/VororVP8Reader.h"
#include "Runtime/Video/WebM/WebmIndex.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
using Clock = std::chrono::steady_clock;
using testsupport::SecondsSince;

// Both are even, so each chroma plane is exactly 640 x 360, a quarter of the luma plane's size.
constexpr int kWidth = 1280, kHeight = 720;

// The textbook conversion, one pixel at a time in double precision.
void ReferenceYUVToRGBA(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out)
{
    // Rounds first and clamps second, so 280.6 becomes 281 and then 255, and -3.2 becomes 0. The
    // bounds are long because lround returns long and std::clamp takes one type.
    auto limit = [](double value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); };
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
        {
            // Stretches the luma range 16 to 235 over 0 to 255: 16 gives 0, and 235 gives 219 *
            // 1.164383, which rounds to 255.
            const double Y = 1.164383 * (y[row * w + x] - 16.0);
            // One chroma sample serves a block of 2 x 2 pixels. At width 1280, row 3 and x 5 read
            // index 1 * 640 + 2 = 642. Subtracting 128 centres the value, so 128 means no colour.
            const double U = u[(row / 2) * (w / 2) + x / 2] - 128.0, V = v[(row / 2) * (w / 2) + x / 2] - 128.0;
            uint8_t* p = out + (size_t(row) * w + x) * 4;
            // With U and V at 0 the three channels are equal: a luma byte of 126 gives 110 *
            // 1.164383, about 128.08, and so the grey 128, 128, 128.
            p[0] = limit(Y + 1.596027 * V);
            p[1] = limit(Y - 0.391762 * U - 0.812968 * V);
            p[2] = limit(Y + 2.017232 * U);
            p[3] = 255;
        }
}

void BM_ConvertYUV420ToRGBAAgainstDoubleReference(benchmark::State& state)
{
    // The fixed seed gives the same picture in every run. Random bytes also fall outside the
    // nominal video range, so clamping is part of the work.
    std::mt19937 rng(3);
    // The chroma sizes are taken from y, which therefore has to be declared first. The vector
    // zero-fills out, so its pages have been written before the first round.
    std::vector<uint8_t> y(size_t(kWidth) * kHeight), u(y.size() / 4), v(y.size() / 4), out(y.size() * 4);
    for (auto* plane : { &y, &u, &v })
        for (uint8_t& b : *plane)
            b = uint8_t(rng());
    // The planes only point into the vectors, which must not be resized while this is in use.
    YUV420Planes planes;
    planes.y = y.data();
    planes.u = u.data();
    planes.v = v.data();
    planes.yStride = kWidth;
    planes.uStride = planes.vStride = kWidth / 2;
    std::vector<double> speedups;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        ConvertYUV420ToRGBA(planes, kWidth, kHeight, kWidth * 4, out.data());
        benchmark::DoNotOptimize(out.data());
        const double ours = SecondsSince(start);
        start = Clock::now();
        // Writes over the same output buffer, so both conversions work on the same memory. The two
        // results are not compared; this measures speed alone.
        ReferenceYUVToRGBA(y.data(), u.data(), v.data(), kWidth, kHeight, out.data());
        benchmark::DoNotOptimize(out.data());
        const double reference = SecondsSince(start);
        // Reference time over our time, so higher is better: 40 ms against 8 ms is a speedup of 5.
        speedups.push_back(reference / ours);
    }
    state.counters["speedup"] = testsupport::MedianOf(speedups);
}

void BM_WebMWalkAndDecodeAgainstLibvpx(benchmark::State& state)
{
    const char* path = VR_VIDEO_BENCH_FIXTURE;
    // The frames pulled out of the file once, for libvpx alone.
    std::vector<std::vector<uint8_t>> frames;
    {
        // The inner block ends the reader and the index before the media opens the same file. Only
        // the copied frames live on.
        vp8_types::VororVP8Reader reader;
        reader.Open(path, 0, 0);
        vp8_types::WebmIndex index;
        if (index.Build(reader) != vp8_types::kWebmIndexOk)
        {
            state.SkipWithError("the fixture could not be read");
            return;
        }
        for (const vp8_types::WebmBlock& block : index.blocks)
            if (block.track == 1)
            {
                // Only the first frame of each block on track 1 is taken.
                const vp8_types::WebmFrame& f = index.frames[block.firstFrame];
                // Gives the vector its full size first, because Read writes straight into its
                // storage.
                frames.emplace_back(f.size);
                reader.Read(int64_t(f.position), int32_t(f.size), frames.back().data());
            }
    }
    VP8VideoMedia media;
    if (!media.Open(path))
    {
        state.SkipWithError("the fixture could not be opened");
        return;
    }
    int32_t w = 0, h = 0;
    media.GetAttributes().GetSize(w, h);
    ImageBuffer py(w, h, kTexFormatAlpha8), pu(w / 2, h / 2, kTexFormatAlpha8), pv(w / 2, h / 2, kTexFormatAlpha8);
    std::vector<double> ratios;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        // Each round has to start at the first picture again. The rewind is timed, just as setting
        // up a new decoder is on the libvpx side.
        media.Rewind();
        // The number of calls comes from the extracted frames, so both sides are asked for the
        // same number of pictures.
        for (size_t i = 0; i < frames.size(); ++i)
            media.DecodeNextPlanes(&py, &pu, &pv, nullptr);
        const double ours = SecondsSince(start);

        start = Clock::now();
        vpx_codec_ctx_t codec;
        vpx_codec_dec_cfg_t config{};
        // Keeps libvpx to a single decoding thread.
        config.threads = 1;
        // VP8 frames can depend on earlier ones, so each round begins with a new decoder at the
        // first frame.
        vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), &config, 0);
        for (const std::vector<uint8_t>& frame : frames)
        {
            vpx_codec_decode(&codec, frame.data(), unsigned(frame.size()), nullptr, 0);
            // A null iterator asks for the first picture of the frame just decoded. The returned
            // image belongs to the codec and is not copied, so this side leaves out the plane
            // copies that ours pays for.
            vpx_codec_iter_t iter = nullptr;
            benchmark::DoNotOptimize(vpx_codec_get_frame(&codec, &iter));
        }
        vpx_codec_destroy(&codec);
        const double direct = SecondsSince(start);
        // Our time over that of libvpx, so lower is better: 1.1 means ten percent slower.
        ratios.push_back(ours / direct);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["frames"] = double(frames.size());
}
} // namespace

BENCHMARK(BM_ConvertYUV420ToRGBAAgainstDoubleReference)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WebMWalkAndDecodeAgainstLibvpx)->Unit(benchmark::kMillisecond)->Iterations(10);
