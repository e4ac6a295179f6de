// The status popup's countdown step (the clock, the remaining seconds
// formatted into the message, the text set on its label) against formatting
// the same text alone into a script text, on the app's test kit (target:
// within 2x).
#include <benchmark/benchmark.h>

#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/platform/StatusSceneDouble.h"

namespace
{
constexpr int kStatusRoundsPerCollection = 256;
void StatusCollect(benchmark::State& state, int& rounds)
{
    if (++rounds % kStatusRoundsPerCollection) return;
    state.PauseTiming();
    ScriptRuntime::CollectGarbage();
    state.ResumeTiming();
}

class StatusBenchScene : public StatusSceneTest
{
public:
    void TestBody() override {}
    Kavrim::StatusPopup* Start()
    {
        SetUp();
        // A countdown that never runs out while the benchmark runs.
        return Made(R"({"type":"waiting","timed":"True","seconds":1000000000})");
    }
    void Stop() { TearDown(); }
};

void BM_FormatCountdownText(benchmark::State& state)
{
    StatusBenchScene scene;
    Kavrim::StatusPopup* popup = scene.Start();
    int rounds = 0;
    int64_t left = popup->seconds;
    for (auto _ : state)
    {
        const std::u16string text = Kavrim::FormatStatusText(ScriptRuntime::StringView(popup->message), std::u16string(1, u'0' + char16_t(--left % 10)));
        benchmark::DoNotOptimize(ScriptRuntime::NewStringUtf16(text.data(), text.size()));
        StatusCollect(state, rounds);
    }
    scene.Stop();
}

void BM_StatusPopupTick(benchmark::State& state)
{
    StatusBenchScene scene;
    Kavrim::StatusPopup* popup = scene.Start();
    int rounds = 0;
    for (auto _ : state)
    {
        popup->Tick();
        StatusCollect(state, rounds);
    }
    benchmark::DoNotOptimize(popup->messageText->get_text());
    scene.Stop();
}
} // namespace

BENCHMARK(BM_FormatCountdownText);
BENCHMARK(BM_StatusPopupTick);
