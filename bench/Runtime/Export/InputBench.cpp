// One frame of input processing with 10 fingers moving and 4 controllers
// active: the host's SDL events, the touch slots published, the simulated
// mouse and the controllers' axes and buttons in the input manager, and the
// input manager's axes. Target: under 1% of a 60 Hz frame period (167 us).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "Classes/SdlInput.h"
#include "Classes/Voror/ScreenManager.h"
#include "tests/Runtime/Export/InputTestSupport.h"

namespace
{
void InputFrame10Touches4Controllers(benchmark::State& state)
{
    InputManagerImpl* input = StartInputPath();
    if (input == nullptr)
    {
        state.SkipWithError("no input manager");
        return;
    }
    GetScreenManager().SetRenderingSize(1920, 1080);
    SdlInput host;
    host.setViewSize(960, 540);

    SDL_Event e{};
    for (int c = 0; c < 4; ++c)
    {
        e.type = SDL_CONTROLLERDEVICEADDED;
        e.cdevice.which = 100 + c;
        host.handleEvent(e);
    }
    for (int f = 0; f < 10; ++f)
    {
        e = SDL_Event{};
        e.type = SDL_FINGERDOWN;
        e.tfinger.fingerId = f;
        e.tfinger.x = 0.05f + 0.09f * float(f);
        e.tfinger.y = 0.5f;
        host.handleEvent(e);
    }
    EngineProcessInput();
    Uint32 ms = 0;
    for (auto _ : state)
    {
        ms += 16;
        for (int f = 0; f < 10; ++f)
        {
            e = SDL_Event{};
            e.type = SDL_FINGERMOTION;
            e.tfinger.timestamp = ms;
            e.tfinger.fingerId = f;
            e.tfinger.x = 0.05f + 0.09f * float(f);
            e.tfinger.y = 0.5f + 0.001f * float(ms % 100);
            e.tfinger.dy = 0.001f;
            host.handleEvent(e);
        }
        for (int c = 0; c < 4; ++c)
        {
            e = SDL_Event{};
            e.type = SDL_CONTROLLERAXISMOTION;
            e.caxis.which = 100 + c;
            e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
            e.caxis.value = Sint16(ms * 7);
            host.handleEvent(e);
            e.type = SDL_CONTROLLERBUTTONDOWN;
            e.cbutton.which = 100 + c;
            e.cbutton.button = Uint8((ms / 16) % 4);
            host.handleEvent(e);
        }
        EngineProcessInput();
        input->UpdateAxes(1.f / 60.f);
        input->ClearFrameState();
        benchmark::DoNotOptimize(GetPublishedTouchCount());
    }
    StopInputPath(input);
}
BENCHMARK(InputFrame10Touches4Controllers)->Unit(benchmark::kMicrosecond);
} // namespace
