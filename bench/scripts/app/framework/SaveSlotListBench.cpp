// The save-slot list built for three filled slots (each row's slot facts,
// title, time and look) against reading the three slots' thumbnails alone
// (target: within 2x). Each round times both ways; the counter "ratio" is the
// middle of the per-round ratios. Runs on the game menus' scene double.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "scripts/app/framework/SaveSlotScreen.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/menus/SaveSlotEntry.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "tests/scripts/app/framework/GameMenuScene.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/Files.h"

namespace
{
using Clock = std::chrono::steady_clock;
using testsupport::SecondsSince;
constexpr int kSlots = 3;
// A thumbnail's size: a 320 x 240 PNG of a game picture.
constexpr size_t kThumbnailBytes = 60'000;

// The scene outside a test run: three filled slots with their thumbnails and a load-mode list.
class SlotListScene : public GameMenuSceneTest
{
public:
    void TestBody() override {}
    SlotListScene()
    {
        SetUp();
        Kavrim::AppServices* services = manager->get_Services();
        for (int slot = 0; slot < kSlots; ++slot)
        {
            const std::string state = ScriptRuntime::StringToUtf8(services->GetSlotPath(slot));
            std::ofstream(state, std::ios::binary) << std::string(140'620, char(slot + 1));
            thumbnails.push_back(Kavrim::SaveSlotFiles::ThumbnailPathOf(state));
            std::ofstream(thumbnails.back(), std::ios::binary) << std::string(kThumbnailBytes, char(slot + 7));
        }
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Slots");
        screen = static_cast<Kavrim::SaveSlotScreen*>(world.AddComponent(go, AppClass("SaveSlotScreen")));
        screen->title = NewText(go);
        screen->content = reinterpret_cast<VororEngine::Transform*>(world.NewGameObject("Content", go)->transform);
        screen->root = host;
        for (int32_t i = 0; i < kSlots; ++i)
        {
            Kavrim::SaveSlotEntry* e = NewSlotRow(i);
            ScriptRuntime::ListAdd(screen->entries, &e);
        }
        Call(AppClass("SaveSlotScreen"), "Open", screen, {Text(Kavrim::kSlotLoadMode)});
    }
    ~SlotListScene() override { TearDown(); }

    Kavrim::SaveSlotScreen* screen = nullptr;
    std::vector<std::string> thumbnails;
};

void BM_SlotListAgainstReadingItsThumbnails(benchmark::State& state)
{
    SlotListScene scene;
    std::vector<double> ratios;
    double list = 0, read = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        scene.screen->Refresh();
        const double a = SecondsSince(start);
        start = Clock::now();
        size_t bytes = 0;
        for (const std::string& path : scene.thumbnails) bytes += testsupport::readFile(path).size();
        benchmark::DoNotOptimize(bytes);
        const double b = SecondsSince(start);
        if (bytes != kSlots * kThumbnailBytes) state.SkipWithError("a thumbnail was not read whole");
        list += a, read += b;
        ratios.push_back(a / b);
        state.PauseTiming();
        ScriptRuntime::CollectGarbage();
        state.ResumeTiming();
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["list_us"] = list / double(state.iterations()) * 1e6;
    state.counters["thumbnails_us"] = read / double(state.iterations()) * 1e6;
}

BENCHMARK(BM_SlotListAgainstReadingItsThumbnails)->Iterations(300);
} // namespace
