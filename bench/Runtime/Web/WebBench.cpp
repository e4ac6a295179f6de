// A 64 MiB GET from the loopback server through a web request's transport
// into a DownloadHandlerBuffer, against libcurl used directly in the same run:
// storing the body into memory sized from its length (the same work: the
// bytes end up in fresh memory), and discarding it (what the network part
// alone costs; the difference is writing 64 MiB into fresh pages).
// Targets: transport_over_bare_throughput >= 0.5; with the body's correct
// Content-Length the buffer allocates once (buffer_allocations == 1).
// The same download through the legacy download object (www_over_bare_throughput
// >= 0.5), and its response-header text of 100 headers against concatenating
// the same strings (concat_over_headers_text >= 0.5).

// GCC 12 reports a false overlap inside std::string when text is put in front
// of a temporary string under the sanitizers (its bug 105329).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/ResponseHelper.h"
#include "Runtime/Web/TransportiPhone.h"
#include "Runtime/Web/WWW.h"
#include "tests/Runtime/Core/RecordingAllocator.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
using Clock = std::chrono::steady_clock;
// 67,108,864 bytes. The URLs ask for this size and the storing callback takes no more than this.
const uint64_t kSize = 64ull << 20;

// Where Store puts the body and how much has arrived. It does not own the memory; BareGet does.
struct Sink
{
    char* data = nullptr;
    size_t size = 0;
};

// A libcurl write callback. libcurl hands the body over in pieces and treats a return value other
// than the piece's size as an error that ends the transfer.
size_t Store(char* bytes, size_t size, size_t count, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    const size_t n = size * count;
    // A piece that would run past the kSize bytes allocated is refused before the copy. With 100
    // bytes left, a piece of 16,384 returns 0 and the transfer stops.
    if (sink.size + n > kSize)
        return 0;
    std::memcpy(sink.data + sink.size, bytes, n);
    sink.size += n;
    return n;
}

size_t Discard(char*, size_t size, size_t count, void*)
{
    // Reports the whole piece as taken, so the transfer goes on although nothing is kept.
    return size * count;
}

// Every plain-http request logs a notice; it is not what is measured.
bool Quiet(int, const char*, va_list)
{
    return false;
}

void BareGet(const std::string& url, bool store)
{
    // new char[] without an initialiser leaves the memory unwritten, so its pages are first
    // touched by the copies in Store, within the measured time. When discarding, the pointer stays
    // null and Discard never looks at it.
    std::unique_ptr<char[]> memory(store ? new char[kSize] : nullptr);
    Sink sink{memory.get(), 0};
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // curl_easy_setopt is variadic and checks no callback type by itself, so both functions must
    // keep exactly the signature libcurl expects.
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, store ? &Store : &Discard);
    // The sink can live on the stack because curl_easy_perform returns only when the transfer is
    // over.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    // Keeps libcurl from using signals, which suits a process with several threads.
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
    // The three ways index the arrays of seconds; kWays is their count.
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
                // Forgets the earlier rounds' requests before the handler exists, so everything
                // recorded from here on belongs to this round's buffer.
                memory.clearRequests();
                TransportiPhone t;
                ResponseRecord response;
                auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)(memory.label());
                const int32_t error = t.Send(url.c_str(), 0, 0, "", true, true, nullptr, nullptr, buffer, &response);
                t.ReleaseConnection();
                // Once false this stays false, so a single short or failed round marks the whole
                // benchmark as skipped with an error.
                complete = complete && error == 0 && buffer->GetDataLength() == kSize;
                size_t allocations = 0;
                for (const RecordingAllocator::Request& r : memory.requests())
                    allocations += r.kind != RecordingAllocator::Request::kDeallocate;
                // Keeps the worst round instead of an average, so one round with an extra
                // allocation is visible in the counter.
                mostAllocations = std::max(mostAllocations, allocations);
                buffer->Release();
            }
            else
                BareGet(url, way == kBareStored);
            // Read after the transport and the buffer are gone, as BareGet also frees its memory
            // and handle before it returns. Teardown is thus counted on each side.
            round[way] = testsupport::SecondsSince(start);
            seconds[way] += round[way];
        }
        // Over the 11 rounds the transport and the storing GET go first four times each and the
        // discarding GET three times.
        first = (first + 1) % kWays;
        // Both move the same number of bytes, so bare time over transport time equals transport
        // throughput over bare throughput: 30 ms against 40 ms gives 0.75.
        overStored.push_back(round[kBareStored] / round[kTransport]);
        overDiscarded.push_back(round[kBareDiscarded] / round[kTransport]);
    }
    if (!complete)
        state.SkipWithError("a transfer did not bring the whole body");
    state.counters["transport_over_bare_throughput"] = testsupport::MedianOf(overStored);
    state.counters["transport_over_discarding_throughput"] = testsupport::MedianOf(overDiscarded);
    // Uses the summed time, not the median: 11 rounds are 704 MiB, and 0.55 s in total would give
    // 1280 MiB/s.
    state.counters["transport_MiB_per_s"] = 64.0 * double(state.iterations()) / seconds[kTransport];
    state.counters["buffer_allocations"] = double(mostAllocations);
    SetConsolePrintHook(nullptr);
}
BENCHMARK(Get64MiBIntoBuffer)->Iterations(11)->Unit(benchmark::kMillisecond);

// Returns a download that is done but may have failed, so the caller has to check it. The caller
// also has to hand it to WWW::Release.
WWW* WaitedDownload(const std::string& url)
{
    WWW* www = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders(), false, Hash128(), 0);
    www->BlockUntilDone();
    // BlockUntilDone alone is not relied on; the loop goes on until IsDone agrees, giving up the
    // processor between checks.
    while (!www->IsDone())
        std::this_thread::yield();
    return www;
}

void Get64MiBThroughWWW(benchmark::State& state)
{
    SetConsolePrintHook(&Quiet);
    testsupport::LoopbackWebServer server;
    const std::string url = server.url("/bytes/" + std::to_string(kSize));
    std::vector<double> ratios;
    bool complete = true;
    double wwwSeconds = 0;
    bool wwwFirst = true;
    for (auto _ : state)
    {
        double www = 0, bare = 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const Clock::time_point start = Clock::now();
            // Each side runs once a round. When wwwFirst is true the download object takes turn 0;
            // when it is false the comparison fails for turn 0 and holds for turn 1.
            if ((turn == 0) == wwwFirst)
            {
                WWW* download = WaitedDownload(url);
                complete = complete && download->GetSize() == kSize && download->GetError().empty();
                WWW::Release(download);
                // Taken after Release, so freeing the body is counted here as it is inside
                // BareGet.
                www = testsupport::SecondsSince(start);
            }
            else
            {
                BareGet(url, true);
                bare = testsupport::SecondsSince(start);
            }
        }
        wwwFirst = !wwwFirst;
        wwwSeconds += www;
        ratios.push_back(bare / www);
    }
    if (!complete)
        state.SkipWithError("a download did not bring the whole body");
    state.counters["www_over_bare_throughput"] = testsupport::MedianOf(ratios);
    state.counters["www_MiB_per_s"] = 64.0 * double(state.iterations()) / wwwSeconds;
    SetConsolePrintHook(nullptr);
}
BENCHMARK(Get64MiBThroughWWW)->Iterations(11)->Unit(benchmark::kMillisecond);

void ResponseHeadersText(benchmark::State& state)
{
    SetConsolePrintHook(&Quiet);
    testsupport::LoopbackWebServer server;
    std::string query;
    // Builds ?header=X-Header-100:value-0&header=X-Header-101:value-1 and so on up to
    // X-Header-199:value-99. Starting at 100 gives all the names the same length.
    for (int i = 0; i < 100; ++i)
        query += (i == 0 ? "?" : "&") + std::string("header=X-Header-") + std::to_string(100 + i) + ":value-" + std::to_string(i);
    WWW* download = WaitedDownload(server.url("/status/200" + query));
    // The same names and values, as the text holds them.
    std::vector<std::pair<core::string, core::string>> pairs;
    // This copy has to outlive the loop below, whose string views point into it.
    const core::string text = download->GetResponseHeaders();
    // Relies on each line, the last included, holding a colon with a space and ending in \r\n. For
    // "A: 1\r\n" colon is 1 and end is 4, which gives the pair A and 1, and at moves on by 6.
    for (size_t at = 0; at < text.size();)
    {
        const std::string_view line(text.c_str() + at, text.size() - at);
        const size_t colon = line.find(": "), end = line.find("\r\n");
        pairs.emplace_back(core::string(line.data(), colon), core::string(line.data() + colon + 2, end - colon - 2));
        at += end + 2;
    }
    std::vector<double> ratios;
    size_t sink = 0;
    for (auto _ : state)
    {
        // One text is too quick to time well, so each side builds it 1000 times a round.
        const int kRepeats = 1000;
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kRepeats; ++i)
            sink += download->GetResponseHeaders().size();
        const double viaWWW = testsupport::SecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < kRepeats; ++i)
        {
            // A new string each time with no reserve, so the cost of growing it is part of the
            // baseline.
            core::string joined;
            for (const auto& [name, value] : pairs)
            {
                joined += name;
                joined += ": ";
                joined += value;
                joined += "\r\n";
            }
            sink += joined.size();
        }
        // Concatenation time over the download's time: 0.5 means that GetResponseHeaders takes
        // twice as long as joining the strings.
        ratios.push_back(testsupport::SecondsSince(start) / viaWWW);
    }
    benchmark::DoNotOptimize(sink);
    // The server may add headers of its own, so more than 100 is fine and only fewer is an error.
    if (pairs.size() < 100)
        state.SkipWithError("the response did not carry the headers");
    state.counters["concat_over_headers_text"] = testsupport::MedianOf(ratios);
    WWW::Release(download);
    SetConsolePrintHook(nullptr);
}
BENCHMARK(ResponseHeadersText)->Iterations(11)->Unit(benchmark::kMillisecond);
} // namespace
