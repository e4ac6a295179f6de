// A 64 MiB GET from the loopback server through a web request's transport
// into a DownloadHandlerBuffer, against libcurl used directly in the same run:
// storing the body into memory sized from its length (the same work: the
// bytes end up in fresh memory), and discarding it (what the network part
// alone costs; the difference is writing 64 MiB into fresh pages).
// Targets: transport_over_bare_throughput >= 0.5; with the body's correct
// Content-Length the buffer allocates once (buffer_allocations == 1).
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/ResponseHelper.h"
#include "Runtime/Web/TransportiPhone.h"
#include "tests/Runtime/Core/RecordingAllocator.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
using Clock = std::chrono::steady_clock;
const uint64_t kSize = 64ull << 20;

struct Sink
{
    char* data = nullptr;
    size_t size = 0;
};

size_t Store(char* bytes, size_t size, size_t count, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink.size + n > kSize)
        return 0;
    std::memcpy(sink.data + sink.size, bytes, n);
    sink.size += n;
    return n;
}

size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Every plain-http request logs a notice; it is not what is measured.
bool Quiet(int, const char*, va_list)
{
    return false;
}

void BareGet(const std::string& url, bool store)
{
    std::unique_ptr<char[]> memory(store ? new char[kSize] : nullptr);
    Sink sink{memory.get(), 0};
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, store ? &Store : &Discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
}

void Get64MiBIntoBuffer(benchmark::State& state)
{
    SetConsolePrintHook(&Quiet);
    RecordingAllocator memory;
    testsupport::LoopbackWebServer server;
    const std::string url = server.url("/bytes/" + std::to_string(kSize));
    enum { kTransport, kBareStored, kBareDiscarded, kWays };
    double seconds[kWays] = {};
    std::vector<double> overStored, overDiscarded;
    size_t mostAllocations = 0;
    bool complete = true;
    int first = 0;
    for (auto _ : state)
    {
        double round[kWays] = {};
        // Rotate which goes first so none always meets a warm server.
        for (int turn = 0; turn < kWays; ++turn)
        {
            const int way = (first + turn) % kWays;
            const Clock::time_point start = Clock::now();
            if (way == kTransport)
            {
                memory.clearRequests();
                TransportiPhone t;
                ResponseRecord response;
                auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)(memory.label());
                const int32_t error = t.Send(url.c_str(), 0, 0, "", true, true, nullptr, nullptr, buffer, &response);
                t.ReleaseConnection();
                complete = complete && error == 0 && buffer->GetDataLength() == kSize;
                size_t allocations = 0;
                for (const RecordingAllocator::Request& r : memory.requests())
                    allocations += r.kind != RecordingAllocator::Request::kDeallocate;
                mostAllocations = std::max(mostAllocations, allocations);
                buffer->Release();
            }
            else
                BareGet(url, way == kBareStored);
            round[way] = testsupport::SecondsSince(start);
            seconds[way] += round[way];
        }
        first = (first + 1) % kWays;
        overStored.push_back(round[kBareStored] / round[kTransport]);
        overDiscarded.push_back(round[kBareDiscarded] / round[kTransport]);
    }
    if (!complete)
        state.SkipWithError("a transfer did not bring the whole body");
    state.counters["transport_over_bare_throughput"] = testsupport::MedianOf(overStored);
    state.counters["transport_over_discarding_throughput"] = testsupport::MedianOf(overDiscarded);
    state.counters["transport_MiB_per_s"] = 64.0 * double(state.iterations()) / seconds[kTransport];
    state.counters["buffer_allocations"] = double(mostAllocations);
    SetConsolePrintHook(nullptr);
}
BENCHMARK(Get64MiBIntoBuffer)->Iterations(11)->Unit(benchmark::kMillisecond);
} // namespace
