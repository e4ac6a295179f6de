// The cost of a request's own steps, against the host's web connection
// functions used alone in the same run, on the tests' loopback server:
// - 1,000 small GETs one after another through started requests (steps on
//   the background workers, a buffer handler) against the same count of bare
//   host sends; target steps_over_bare_time <= 1.3.
// - a 64 MiB GET into a script download handler (ring, per-frame pump, the
//   script's ReceiveData appending each chunk) against the host functions
//   appending the same bytes themselves; target script_over_bare_throughput >= 0.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Voror/WWWConnection.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/VororWebRequest.h"
#include "Runtime/Web/WebRequestModule.h"
#include "tests/Runtime/Web/WebTestScripts.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace steps_bench
{
using Clock = std::chrono::steady_clock;

// Installed as the console print hook while a benchmark runs; each benchmark takes it out again at
// its end by setting nullptr.
bool Quiet(int, const char*, va_list)
{
    return false;
}

// Both benchmarks call this, and the second call returns at once. The flag has no lock, so it is
// meant for the one thread that runs the benchmarks.
void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // StepsSend runs main-thread jobs on the calling thread, so that thread is registered as the
    // main one before the rest is started.
    Thread::SetCurrentThreadAsMainThread();
    GetMemoryManager().InitializeIfNeeded();
    WebTestScripts::StartScripting();
    // Creates the job system only when no queue exists yet. StepsSend uses the queue without a
    // null check and depends on this.
    if (GetBackgroundJobQueue() == nullptr)
        CreateJobSystem();
    WebRequestModule::Initialize();
}

// The host functions alone: one blocking GET whose body goes to `body` (or nowhere).
void BareSend(const std::string& url, std::string* body)
{
    // Lambdas without captures, so all state has to come through the first argument, which is the
    // body pointer given to HostWWWCreateRequest. Being static, the table is built once and not
    // for each of the thousands of sends.
    static const HostWWWCallbacks callbacks = {
        [](void*, int32_t, const char*) {},
        [](void*, int32_t, int32_t, const char*) {},
        [](void* u, const void* bytes, int32_t length, int32_t) {
            if (u != nullptr)
                static_cast<std::string*>(u)->append(static_cast<const char*>(bytes), size_t(length));
        },
        [](void*, int64_t, int64_t) {},
        [](void*) {},
    };
    HostWWWConnection* connection = HostWWWCreateRequest(callbacks, body, "GET", HostWWWHeaders(), url.c_str());
    HostWWWSendRequest(connection, nullptr, 0, true, UINT64_MAX);
    // The send has already blocked until the end, so the body is complete and the caller can check
    // its size as soon as this returns.
    HostWWWDestroy(connection);
}

// A started request, the main thread running its web frame until it is finished.
bool StepsSend(const std::string& url, DownloadHandler* download)
{
    VororWebRequest* request = VororWebRequest::Create();
    request->m_Url = url.c_str();
    // The URL and the handler have to be in place before Begin starts the steps. The caller keeps
    // its own reference to the handler and releases it afterwards.
    request->SetDownloadHandler(download);
    request->Begin();
    // Main-thread jobs and script handlers advance on this thread only through the two calls
    // below, so both belong in each pass. There is no time limit; only IsFinished ends the loop.
    while (!request->IsFinished())
    {
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        DownloadHandlerScript::PumpAll();
        std::this_thread::yield();
    }
    // Finished does not mean successful, so the state is compared as well. It has to be read
    // before Release, after which the request may be gone.
    const bool ok = request->GetState() == kRequestDone;
    request->Release();
    return ok;
}

void SmallGetsThroughSteps(benchmark::State& state)
{
    Start();
    SetConsolePrintHook(&Quiet);
    testsupport::LoopbackWebServer server;
    // A body of 64 bytes costs next to nothing to move, so the time is that of the request itself.
    const std::string url = server.url("/bytes/64");
    constexpr int kGets = 1000;
    std::vector<double> ratios;
    bool ok = true;
    bool stepsFirst = true;
    for (auto _ : state)
    {
        double steps = 0, bare = 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == stepsFirst)
            {
                for (int i = 0; i < kGets; ++i)
                {
                    // The handler is made and released for each request within the timed part, as
                    // the bare side makes and frees its string.
                    auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)();
                    // StepsSend stands on the left of the && so that it runs even after an earlier
                    // failure; otherwise the remaining requests would be skipped and the time
                    // would be too short.
                    ok = StepsSend(url, buffer) && ok;
                    buffer->Release();
                }
                steps = testsupport::SecondsSince(start);
            }
            else
            {
                for (int i = 0; i < kGets; ++i)
                {
                    std::string body;
                    BareSend(url, &body);
                    ok = ok && body.size() == 64;
                }
                bare = testsupport::SecondsSince(start);
            }
        }
        // Swaps the order for the next round, so over five rounds the steps go first three times
        // and the bare sends twice.
        stepsFirst = !stepsFirst;
        // A ratio of times, so lower is better: 1.2 s against 1.0 s for the thousand requests
        // gives 1.2.
        ratios.push_back(steps / bare);
    }
    if (!ok)
        state.SkipWithError("a request failed");
    state.counters["steps_over_bare_time"] = testsupport::MedianOf(ratios);
    SetConsolePrintHook(nullptr);
}
BENCHMARK(SmallGetsThroughSteps)->Iterations(5)->Unit(benchmark::kMillisecond);

void Get64MiBIntoAScriptHandler(benchmark::State& state)
{
    Start();
    SetConsolePrintHook(&Quiet);
    testsupport::LoopbackWebServer server;
    const uint64_t kSize = 64ull << 20;
    const std::string url = server.url("/bytes/" + std::to_string(kSize));
    std::vector<double> ratios;
    double scriptSeconds = 0;
    bool ok = true;
    bool scriptFirst = true;
    for (auto _ : state)
    {
        double script = 0, bare = 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == scriptFirst)
            {
                int32_t record = 0;
                // NewCalls sets record, the number that ties the script handler made below to this
                // set of recorded calls.
                WebTestScripts::ScriptCalls& calls = WebTestScripts::NewCalls(record);
                // Reserved in advance like the bare side's body, so neither side pays for growing
                // its storage while the data comes in.
                calls.bytes.reserve(kSize);
                auto* handler = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
                SetScriptingObject<DownloadHandler>(*handler, WebTestScripts::NewRecordingHandler(record));
                // Evaluated from left to right: the transfer runs first, then the recorded size is
                // checked, and the earlier result comes last so that it cannot prevent the
                // transfer.
                ok = StepsSend(url, handler) && calls.bytes.size() == kSize && ok;
                // Cuts the link to the script object before the native handler's reference is
                // given up.
                SetScriptingObject<DownloadHandler>(*handler, nullptr);
                handler->Release();
                script = testsupport::SecondsSince(start);
                // Drops the recorded bytes so that they do not pile up over the rounds. It comes
                // after the time is read, just as the bare side's body is freed only after its own
                // time is taken.
                calls = WebTestScripts::ScriptCalls();
            }
            else
            {
                std::string body;
                body.reserve(kSize);
                BareSend(url, &body);
                ok = ok && body.size() == kSize;
                bare = testsupport::SecondsSince(start);
            }
        }
        scriptFirst = !scriptFirst;
        scriptSeconds += script;
        // The bytes are equal, so bare time over script time is script throughput over bare
        // throughput: 50 ms against 80 ms gives 0.625.
        ratios.push_back(bare / script);
    }
    if (!ok)
        state.SkipWithError("a transfer did not bring the whole body");
    state.counters["script_over_bare_throughput"] = testsupport::MedianOf(ratios);
    // Five rounds are 320 MiB, so 0.4 s of script time in total would give 800 MiB/s.
    state.counters["script_MiB_per_s"] = 64.0 * double(state.iterations()) / scriptSeconds;
    SetConsolePrintHook(nullptr);
}
BENCHMARK(Get64MiBIntoAScriptHandler)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace steps_bench
} // namespace
