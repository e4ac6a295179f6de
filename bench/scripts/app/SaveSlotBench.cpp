// Saving the running game into a slot through the slot store (partial file,
// rename, the list stored) against EmuSaveStateFile into the same folder
// (target: within 1.3x), and a slot thumbnail (the picture's rows turned,
// the texture, PNG through the engine's encoder, the file written) against
// the engine's libpng encoder on the same 230,400 bytes (target: within 1.2x).
// Each round times both ways; the counter "ratio" is the middle of the
// per-round ratios. Runs on the app's test kit with the real emulator; the
// kit's "Texture2D::EncodeToPNG()" is a test double over the same encoder,
// measured on its own by the third benchmark.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/Image/ImageEncoding.h"
#include "scripts/engine/EngineTextures.h"
#include "platform/Wrapper.h"
#include "tests/scripts/app/SaveSlotSupport.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
using Clock = std::chrono::steady_clock;
using testsupport::SecondsSince;

// The kit's scene outside a test run, for one benchmark's run: a game playing.
class Scene : public savetest::SaveScene
{
public:
    void TestBody() override {}
    Scene()
    {
        SetUp();
        StartPlaying(30);
    }
    ~Scene() override { TearDown(); }
    Kavrim::SaveSlotStore* Store() { return store; }
    Kavrim::EmuDriver* Driver() { return driver; }
    std::string File(int slot) const { return SlotFile(slot); }
};

void BM_SaveToSlotAgainstEmuSaveStateFile(benchmark::State& state)
{
    Scene scene;
    const std::string plain = std::filesystem::path(scene.File(1)).parent_path().string() + "/plain.sav";
    std::vector<double> ratios;
    double store = 0, direct = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        if (!scene.Store()->SaveToSlot(1, nullptr)) state.SkipWithError("the slot was not written");
        const double a = SecondsSince(start);
        start = Clock::now();
        if (!EmuSaveStateFile(plain.c_str())) state.SkipWithError("the state file was not written");
        const double b = SecondsSince(start);
        store += a, direct += b;
        ratios.push_back(a / b);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["store_us"] = store / double(state.iterations()) * 1e6;
    state.counters["emu_us"] = direct / double(state.iterations()) * 1e6;
}

void BM_SaveThumbnailAgainstLibpng(benchmark::State& state)
{
    Scene scene;
    ScriptRuntime::String* path = savetest::Text(scene.File(1));
    scene.Store()->EnsureSlotDirectory(1);
    const auto* frame = static_cast<const uint8_t*>(ScriptRuntime::ArrayData(scene.Driver()->GetPixels()));
    const std::vector<uint8_t> pixels(frame, frame + 230'400);
    std::vector<double> ratios;
    double thumb = 0, encode = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        if (!scene.Store()->SaveThumbnail(path)) state.SkipWithError("no thumbnail");
        const double a = SecondsSince(start);
        start = Clock::now();
        dynamic_array<uint8_t> png;
        if (!EncodePNG(pixels.data(), 320, 240, 960, 3, png)) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(png.data());
        const double b = SecondsSince(start);
        thumb += a, encode += b;
        ratios.push_back(a / b);
        state.PauseTiming();
        ScriptRuntime::CollectGarbage(); // between frames in the player: the script heap reuses its memory
        state.ResumeTiming();
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["thumbnail_us"] = thumb / double(state.iterations()) * 1e6;
    state.counters["libpng_us"] = encode / double(state.iterations()) * 1e6;
}

// The share of the engine call in the thumbnail: "Texture2D::EncodeToPNG()"
// on the texture alone against the encoder on the same bytes.
void BM_EncodeToPngCallAgainstLibpng(benchmark::State& state)
{
    Scene scene;
    // The store makes its thumbnail texture with the first thumbnail it saves.
    scene.Store()->EnsureSlotDirectory(1);
    if (!scene.Store()->SaveThumbnail(savetest::Text(scene.File(1))))
    {
        state.SkipWithError("no thumbnail");
        return;
    }
    VororEngine::Texture2D* texture = scene.Store()->thumbnail;
    ScriptRuntime::Array* frame = scene.Driver()->GetPixels();
    texture->LoadRawTextureData(frame);
    const auto* p = static_cast<const uint8_t*>(ScriptRuntime::ArrayData(frame));
    const std::vector<uint8_t> pixels(p, p + 230'400);
    std::vector<double> ratios;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(EngineCall::Texture2D_EncodeToPNG(texture));
        const double a = SecondsSince(start);
        start = Clock::now();
        dynamic_array<uint8_t> png;
        EncodePNG(pixels.data(), 320, 240, 960, 3, png);
        benchmark::DoNotOptimize(png.data());
        ratios.push_back(a / SecondsSince(start));
        state.PauseTiming();
        ScriptRuntime::CollectGarbage();
        state.ResumeTiming();
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
}

BENCHMARK(BM_EncodeToPngCallAgainstLibpng)->Iterations(100);
BENCHMARK(BM_SaveToSlotAgainstEmuSaveStateFile)->Iterations(200);
BENCHMARK(BM_SaveThumbnailAgainstLibpng)->Iterations(100);
} // namespace
