// The online client's frame-input buffer (PushFrameInput then TakeFrameInput
// of the same frame, under the client's lock word, in script lists) against a
// mutex-guarded std::deque push and pop: the client within 2x. The C library's
// mutex skips its atomic operations while a process has only ever had one
// thread; the client always runs with several (main, runner, socket reader),
// so a thread is started and joined before either side is measured.
#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>
#include <thread>

#include "scripts/app/AppModule.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/ScriptDomainScope.h"

namespace
{
struct FrameInputScriptSide
{
    testsupport::ScriptDomainScope domain{"frame-input-bench"};
    Kavrim::OnlineClient* client = nullptr;
    Kavrim::NetData* input = nullptr;

    FrameInputScriptSide()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        ScriptRuntime::Image* app = domain.Open(Kavrim::kAppAssembly);
        ScriptRuntime::Class* k = ScriptRuntime::FindClass(app, Kavrim::kAppNamespace, "OnlineClient");
        client = static_cast<Kavrim::OnlineClient*>(ScriptRuntime::NewObject(k));
        client->Construct();
        ScriptRuntime::NewGCHandle(client, ScriptRuntime::kHandleStrong);
        input = Kavrim::NewNetMessage<Kavrim::NetData>();
        ScriptRuntime::NewGCHandle(input, ScriptRuntime::kHandleStrong);
        client->SetInputPeriod(1);
        client->OnGameStart(0, nullptr);
    }
};

void BecomeMultiThreaded()
{
    static const bool started = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)started;
}

void BM_FrameInput_MutexDeque(benchmark::State& state)
{
    BecomeMultiThreaded();
    std::mutex mutex;
    std::deque<void*> queue;
    int marker = 0;
    for (auto _ : state)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(&marker);
        }
        void* taken;
        {
            std::lock_guard lock(mutex);
            taken = queue.front();
            queue.pop_front();
        }
        benchmark::DoNotOptimize(taken);
    }
}
BENCHMARK(BM_FrameInput_MutexDeque);

void BM_FrameInput_Client(benchmark::State& state)
{
    BecomeMultiThreaded();
    const FrameInputScriptSide s;
    int32_t frame = s.client->LastInputFrameValue() + 1;
    for (auto _ : state)
    {
        s.client->PushFrameInput(s.input);
        Kavrim::NetData* taken = s.client->TakeFrameInput(frame++);
        benchmark::DoNotOptimize(taken);
    }
}
BENCHMARK(BM_FrameInput_Client);
} // namespace
