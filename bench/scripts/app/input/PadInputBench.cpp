// One frame of PadInput (the input kit's poll of keyboard and controller,
// the configured buttons, the directions, the pad compared with the last)
// against reading the same twelve controls (eight buttons, the four
// directions) straight through the engine's input calls. Target: within 2x.
// Each round times both ways; "ratio" is the middle of the per-round ratios.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <vector>

#include "Classes/SdlInput.h"
#include "Classes/Voror/EngineHost.h"
#include "EngineCallWrappers.h"
#include "shims/InputKit/Devices.h"
#include "tests/Runtime/Export/InputTestSupport.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
using Clock = std::chrono::steady_clock;
using testsupport::SecondsSince;

// The kit's scene outside a test run, for one benchmark's run: a PadInput
// awake and started, a controller connected with A held.
class PadScene : public AppKitTest
{
public:
    void TestBody() override {}
    PadScene()
    {
        SetUp();
        input = StartInputPath();
        SDL_Event e{};
        e.type = SDL_CONTROLLERDEVICEADDED;
        e.cdevice.which = 7;
        host.handleEvent(e);
        e = SDL_Event{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.which = 7;
        e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
        host.handleEvent(e);
        pad = world.AddComponent(world.NewGameObject("Pads"), AppClass("PadInput"));
        EngineDouble::Send(pad, "Awake");
        EngineDouble::Send(pad, "Start");
        update = ScriptRuntime::FindMethod(AppClass("PadInput"), "Update", 0);
        Step();
    }
    ~PadScene() override { TearDown(); }
    void Step()
    {
        EngineProcessInput();
        input->UpdateAxes(1.f / 60.f);
    }
    void Frame()
    {
        ScriptRuntime::ExceptionObject* e = nullptr;
        ScriptRuntime::Invoke(update, pad, nullptr, &e);
    }

    InputManagerImpl* input = nullptr;
    SdlInput host;
    ScriptRuntime::Object* pad = nullptr;
    const ScriptRuntime::Method* update = nullptr;
};

// The twelve controls read directly: eight joystick buttons and two axes
// standing for the four directions.
int DirectRead()
{
    static const int32_t buttons[8] = {330 + 14, 330 + 13, 330 + 15, 330 + 0, 330 + 11, 330 + 8, 330 + 9, 330 + 10};
    int pressed = 0;
    for (int32_t b : buttons) pressed += EngineCall::Input_GetKeyInt(b) ? 1 : 0;
    const float x = EngineCall::Input_GetAxisRaw(ScriptRuntime::InternString("Horizontal"));
    const float y = EngineCall::Input_GetAxisRaw(ScriptRuntime::InternString("Vertical"));
    pressed += (x < -0.15f) + (x > 0.15f) + (y > 0.2f) + (y < -0.2f);
    return pressed;
}

void BM_PadInputFrameAgainstDirectReads(benchmark::State& state)
{
    PadScene scene;
    std::vector<double> ratios;
    double pad = 0, direct = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        scene.Frame();
        const double a = SecondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(DirectRead());
        const double b = SecondsSince(start);
        pad += a, direct += b;
        ratios.push_back(a / b);
        state.PauseTiming();
        ScriptRuntime::CollectGarbage();
        state.ResumeTiming();
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["pad_us"] = pad / double(state.iterations()) * 1e6;
    state.counters["direct_us"] = direct / double(state.iterations()) * 1e6;
}

BENCHMARK(BM_PadInputFrameAgainstDirectReads)->Iterations(2000);
} // namespace
