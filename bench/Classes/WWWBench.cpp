// The host's web transfers against libcurl used directly, both on the
// loopback server of the tests, in the same run.
// Targets: a 64 MiB GET at >= 0.8 x the throughput of a bare
// curl_easy_perform into a discarding callback (host_over_bare_throughput);
// 100 parallel 1 KiB GETs within 1.5 x the time of the same through one multi
// handle (host_over_multi_time).
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <string>
#include <vector>

#include "Classes/Voror/WWWConnection.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
using Clock = std::chrono::steady_clock;

// libcurl takes a return value other than the number of bytes offered as a write error and ends
// the transfer, so the full size is returned although nothing is kept.
size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void Ignore(void*, int32_t, const char*) {}
void IgnoreResponse(void*, int32_t, int32_t, const char*) {}
void IgnoreData(void*, const void*, int32_t, int32_t) {}
void IgnoreProgress(void*, int64_t, int64_t) {}
void IgnoreFinished(void*) {}
// The host side also throws its data away, so neither side is charged for storing the body.
const HostWWWCallbacks kDiscard = {&Ignore, &IgnoreResponse, &IgnoreData, &IgnoreProgress, &IgnoreFinished};

// Every plain-http request logs a notice; it is not what is measured.
bool Quiet(int, const char*, va_list)
{
    return false;
}

// The caller owns the handle and must pass it to curl_easy_cleanup. Each transfer gets a new one,
// so the baseline pays for set-up and connection just as a new host request does.
CURL* BareHandle(const std::string& url)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Without a write function libcurl would write the body to standard output.
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    // Keeps libcurl from using signals, which are process-wide and unsuitable where other threads
    // are running.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    return easy;
}

void Get64MiB(benchmark::State& state)
{
    SetConsolePrintHook(&Quiet);
    testsupport::LoopbackWebServer server;
    // 64 * 1024 * 1024 = 67108864 bytes.
    const std::string url = server.url("/bytes/67108864");
    double bare = 0, host = 0;
    std::vector<double> ratios;
    bool hostFirst = false;
    for (auto _ : state)
    {
        // The totals run over all rounds, so the values from before this round are kept to work
        // out its own share.
        const double bareBefore = bare, hostBefore = host;
        // Alternate which goes first so neither always meets a warm server.
        for (int turn = 0; turn < 2; ++turn)
        {
            const Clock::time_point start = Clock::now();
            // With hostFirst false, turn 0 compares true with false and runs the bare transfer,
            // then turn 1 compares false with false and runs the host. With hostFirst true the
            // order is reversed.
            if ((turn == 0) == hostFirst)
            {
                HostWWWConnection* c = HostWWWCreateRequest(kDiscard, nullptr, "GET", {}, url.c_str());
                // The true makes the send wait for the transfer, so the connection can be
                // destroyed straight after. ParallelSmallGets passes false and waits separately.
                HostWWWSendRequest(c, nullptr, 0, true, 0);
                HostWWWDestroy(c);
                host += testsupport::SecondsSince(start);
            }
            else
            {
                CURL* easy = BareHandle(url);
                curl_easy_perform(easy);
                curl_easy_cleanup(easy);
                bare += testsupport::SecondsSince(start);
            }
        }
        hostFirst = !hostFirst;
        // Both sides move the same bytes, so throughput is the inverse of time and the bare time
        // goes on top. Bare 40 ms against host 50 ms gives 0.8, just on target.
        ratios.push_back((bare - bareBefore) / (host - hostBefore));
    }
    state.counters["host_over_bare_throughput"] = testsupport::MedianOf(ratios);
    state.counters["host_MiB_per_s"] = 64.0 * double(state.iterations()) / host;
    // The hook is global, so it is removed before other benchmarks run.
    SetConsolePrintHook(nullptr);
}
BENCHMARK(Get64MiB)->Iterations(21)->Unit(benchmark::kMillisecond);

void ParallelSmallGets(benchmark::State& state)
{
    constexpr int kCount = 100;
    SetConsolePrintHook(&Quiet);
    testsupport::LoopbackWebServer server;
    const std::string url = server.url("/bytes/1024");
    double multiSeconds = 0, hostSeconds = 0;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        const double multiBefore = multiSeconds, hostBefore = hostSeconds;
        Clock::time_point start = Clock::now();
        // All 100 requests are sent before the first wait. Waiting inside the sending loop would
        // run them one after another.
        std::vector<HostWWWConnection*> connections;
        for (int i = 0; i < kCount; ++i)
        {
            connections.push_back(HostWWWCreateRequest(kDiscard, nullptr, "GET", {}, url.c_str()));
            HostWWWSendRequest(connections.back(), nullptr, 0, false, 0);
        }
        for (HostWWWConnection* c : connections)
        {
            // Waiting in creation order costs nothing extra, because the span ends only when the
            // slowest transfer has finished.
            HostWWWWaitForCompletion(c);
            HostWWWDestroy(c);
        }
        hostSeconds += testsupport::SecondsSince(start);

        start = Clock::now();
        CURLM* multi = curl_multi_init();
        std::vector<CURL*> handles;
        for (int i = 0; i < kCount; ++i)
        {
            handles.push_back(BareHandle(url));
            curl_multi_add_handle(multi, handles.back());
        }
        // Starts above zero so that the loop is entered; curl_multi_perform then overwrites it
        // with the number of transfers still going.
        int running = kCount;
        while (running > 0)
        {
            curl_multi_perform(multi, &running);
            // Sleeps until a socket is ready, for at most 1000 ms, instead of spinning. It is
            // skipped once nothing is running, when there would be no activity to wait for.
            if (running > 0)
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (CURL* easy : handles)
        {
            // libcurl wants each handle taken out of the multi handle before it is cleaned up, and
            // the multi handle cleaned up last.
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi);
        multiSeconds += testsupport::SecondsSince(start);
        // A ratio of times, so unlike in Get64MiB lower is better: host 15 ms against multi 10 ms
        // gives 1.5, the limit.
        ratios.push_back((hostSeconds - hostBefore) / (multiSeconds - multiBefore));
    }
    state.counters["host_over_multi_time"] = testsupport::MedianOf(ratios);
    // The mean time of a whole batch of 100 requests, not of one request.
    state.counters["host_ms"] = 1e3 * hostSeconds / double(state.iterations());
    state.counters["multi_ms"] = 1e3 * multiSeconds / double(state.iterations());
    SetConsolePrintHook(nullptr);
}
BENCHMARK(ParallelSmallGets)->Iterations(21)->Unit(benchmark::kMillisecond);
} // namespace
