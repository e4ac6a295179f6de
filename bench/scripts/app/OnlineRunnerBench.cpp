// The online runner's pass (the client's received packets, the next frame's
// inputs taken from its buffer, both pads set, the period worked out) with
// the frame it then runs, against the bridge's RunFrameWithPeriod(0) alone
// (target: within 1.2x). Each round times both ways; the counter "ratio" is
// the middle of the per-round ratios. Runs on the app's test kit with the
// real emulator and the real online client, fed one input step per frame as
// the server sends them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "scripts/app/online/OnlineMessages.h"
#include "tests/scripts/app/DriverTestScene.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
using Clock = std::chrono::steady_clock;
using testsupport::SecondsSince;

// The kit's scene outside a test run, for one benchmark's run: a game
// playing on the main thread, a runner made but never started as a thread.
class RunnerScene : public drivertest::DriverScene
{
public:
    void TestBody() override {}
    RunnerScene()
    {
        SetUp();
        Make(Kavrim::kPlayOneDevice, 0);
        Start();
        StartGame();
        RunFrames(30);
        online = static_cast<Kavrim::OnlineClient*>(client);
        link = static_cast<Kavrim::LinkRunner*>(ScriptRuntime::NewObject(AppClass("LinkRunner")));
        link->Constructor();
        link->driver = driver;
        link->client = client;
        link->bridge = driver->bridge;
        ScriptRuntime::NewGCHandle(link, ScriptRuntime::kHandleStrong);
        online->OnGameStart(0, nullptr);
        input = Kavrim::NewNetMessage<Kavrim::NetData>();
        ScriptRuntime::Class* byteClass = ScriptRuntime::FindCorlibClass("System", "Byte");
        input->field2 = ScriptRuntime::NewArray(byteClass, 12);
        input->field3 = ScriptRuntime::NewArray(byteClass, 12);
        ScriptRuntime::NewGCHandle(input, ScriptRuntime::kHandleStrong);
    }
    ~RunnerScene() override { TearDown(); }
    Kavrim::EmuDriver* Driver() { return driver; }
    Kavrim::OnlineClient* online = nullptr;
    Kavrim::LinkRunner* link = nullptr;
    Kavrim::NetData* input = nullptr;
};

void BM_OnlineRunnerPassAgainstRunFrameWithPeriod(benchmark::State& state)
{
    RunnerScene scene;
    Kavrim::EmulatorBase* bridge = scene.Driver()->bridge;
    std::vector<double> ratios;
    double pass = 0, plain = 0;
    for (auto _ : state)
    {
        // The server's step for the next frame, as the socket reader hands it on.
        scene.online->PushFrameInput(scene.input);
        Clock::time_point start = Clock::now();
        {
            int32_t wait = 0;
            const ScriptRuntime::Method* frame = scene.link->Pass(0, wait);
            if (!frame) state.SkipWithError("the pass found no frame to run");
            else ScriptRuntime::CallDirect<void>(frame, bridge, int32_t(0));
            ++scene.link->frame;
        }
        const double a = SecondsSince(start);
        start = Clock::now();
        Kavrim::CallEmulator<void>(bridge, Kavrim::EmulatorOp::RunFrameWithPeriod, int32_t(0));
        const double b = SecondsSince(start);
        pass += a, plain += b;
        ratios.push_back(a / b);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["pass_us"] = pass / double(state.iterations()) * 1e6;
    state.counters["frame_us"] = plain / double(state.iterations()) * 1e6;
}
BENCHMARK(BM_OnlineRunnerPassAgainstRunFrameWithPeriod)->Iterations(600);
} // namespace
