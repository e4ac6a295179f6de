// The host's own cost per frame and the display link's timing.
// Targets: an idle frame (host + empty player loop) under 2% of a 60 Hz
// period; tick jitter over 600 ticks under 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Classes/DisplayLink.h"
#include "Classes/HostMain.h"
#include "Classes/MainThreadQueue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/VororAppController.h"
#include "Classes/Voror/EngineHost.h"
#include "shims/GfxHost/GfxHost.h"

namespace
{
// Launches the application once on a headless platform, then times repeated repaints. Everything
// global that the set-up installed is taken down at the end, since other benchmarks run in the
// same process.
void IdleHostFrame(benchmark::State& state)
{
    EngineServices services;
    // An empty player loop leaves only the host's own work in the frame.
    services.playerLoop = [] {};
    services.settings.graphicsAPIs = {11};
    EngineInstallServices(services);
    HeadlessPlatform platform(320, 240);
    std::string error;
    if (!platform.initialize(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    auto app = std::make_unique<VororAppController>();
    app->setPlatform(&platform);
    // Pacing would add the wait for the next tick to each frame and hide the host's cost.
    app->setPaced(false);
    app->didFinishLaunching("/nowhere");
    app->didBecomeActive();
    // Runs the calls queued so far before the clock starts, so they aren't counted in the first
    // frame.
    HostRunMainThreadCalls();
    int64_t start = DisplayLink::Now();
    for (auto _ : state)
        app->repaintDisplayLink();
    // Timed by hand because the percentage needs the mean frame inside this function. For example,
    // 0.1 ms against a period of about 16.67 ms gives 0.6 percent. The max guards against dividing
    // by zero.
    double perFrame = double(DisplayLink::Now() - start) / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["percent_of_60Hz_period"] = 100.0 * perFrame / double(DisplayLink::kRefreshNanoseconds);
    // The controller goes first, while the platform it was given and the display manager still
    // exist.
    app.reset();
    DisplayManager::Destroy();
    KeyboardDelegate::Destroy();
    GfxHostCloseDisplay();
    HostResetRenderingState();
    EngineResetHostInterface();
}
BENCHMARK(IdleHostFrame)->Unit(benchmark::kMicrosecond);

void TickJitter(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Lateness of each tick against the time it was due.
        std::vector<double> late;
        // The callback needs the link's address before the link is constructed, so it goes through
        // this pointer, which is set before the first tick can fire.
        DisplayLink* self = nullptr;
        DisplayLink link([&] { late.push_back(double(DisplayLink::Now() - self->LastTickDue()) / 1e6); });
        self = &link;
        // Counts recorded ticks rather than calls, so a wait that fires nothing adds no sample.
        while (late.size() < 600)
            link.WaitAndFire(true);
        std::sort(late.begin(), late.end());
        double sum = 0;
        for (double l : late)
            sum += l;
        state.counters["mean_late_ms"] = sum / double(late.size());
        // With 600 sorted samples the index is 600 * 99 / 100 = 594, which leaves five later ticks
        // above it.
        state.counters["p99_late_ms"] = late[late.size() * 99 / 100];
        state.counters["worst_late_ms"] = late.back();
    }
}
// One iteration is enough, as it already holds 600 ticks, about ten seconds at 60 Hz.
BENCHMARK(TickJitter)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
