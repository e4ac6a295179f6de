// Bundle streams against their baselines in the same run:
// - a 16 MiB bundle (an LZ4-chunked archive of 52 MiB of data) downloaded from the loopback
//   server with streamed decoding, until it is done, against the plain
//   download of the same bytes (its first byte changed, so nothing streams);
//   target streamed_over_plain_time <= 1.2 (decoding overlaps the transfer).
// - the per-frame sweep over 100 streams that are not finished, against
//   walking a 100-node list that reads a flag per node; target
//   sweep_over_list_time <= 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWBundleStream.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace bundle_stream_bench
{
using Clock = std::chrono::steady_clock;

bool Quiet(int, const char*, va_list)
{
    return false;
}

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Thread::SetCurrentThreadAsMainThread();
    GetMemoryManager().InitializeIfNeeded();
    SetConsolePrintHook(&Quiet);
}

// Seconds from the start until the download is done; false when it failed.
bool Download(const std::string& url, bool bundle, double& seconds)
{
    const Clock::time_point start = Clock::now();
    // The server would otherwise compress the body, and that would be all the run measured.
    WWWHeaders headers;
    headers[core::string("Accept-Encoding")] = "identity";
    WWW* www = WWW::Create(url.c_str(), nullptr, -1, headers, false, Hash128(), 0);
    www->BlockUntilDone();
    // The frame's sweep, as the player loop runs it.
    while (!www->IsDone())
    {
        SweepFinishedBundleStreams();
        std::this_thread::yield();
    }
    seconds = testsupport::SecondsSince(start);
    const bool ok = www->GetError().empty() && (www->GetBundleStream() != nullptr) == bundle &&
                    (!bundle || www->GetBundleStream()->HasBundle());
    WWW::Release(www);
    return ok;
}

void StreamedBundleAgainstPlainDownload(benchmark::State& state)
{
    Start();
    testsupport::TempFolder folder("bundle-stream-bench");
    const std::vector<uint8_t> data = archivetest::SampleData(52u << 20);
    const std::string path = folder.path("bundle");
    if (!archivetest::WriteArchive(path, data, {{"CAB-bench", 0, int64_t(data.size()), 4}}, {kCompressionLz4, false, false, 128 * 1024}))
    {
        state.SkipWithError("no archive");
        return;
    }
    std::vector<uint8_t> bytes = testsupport::readFile(path);
    testsupport::LoopbackWebServer server;
    server.SetAnswer("/answer/bundle", 200, std::string(bytes.begin(), bytes.end()));
    bytes[0] ^= 0xff;
    server.SetAnswer("/answer/plain", 200, std::string(bytes.begin(), bytes.end()));
    std::vector<double> ratios;
    bool ok = true, streamedFirst = true;
    for (auto _ : state)
    {
        double streamed = 0, plain = 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            if ((turn == 0) == streamedFirst)
                ok = Download(server.url("/answer/bundle"), true, streamed) && ok;
            else
                ok = Download(server.url("/answer/plain"), false, plain) && ok;
        }
        streamedFirst = !streamedFirst;
        ratios.push_back(streamed / plain);
    }
    if (!ok)
        state.SkipWithError("a download failed");
    state.counters["streamed_over_plain_time"] = testsupport::MedianOf(ratios);
    state.counters["bundle_MiB"] = double(bytes.size()) / double(1 << 20);
}
BENCHMARK(StreamedBundleAgainstPlainDownload)->Iterations(3)->Unit(benchmark::kMillisecond);

struct ListNode
{
    ListNode* next = nullptr;
    bool done = false;
};

void SweepOverUnfinishedStreams(benchmark::State& state)
{
    Start();
    constexpr int kStreams = 100, kSweeps = 20000;
    std::vector<WWWBundleStream*> streams;
    for (int i = 0; i < kStreams; ++i)
        streams.push_back(VR_NEW(WWWBundleStream, kMemFile)("http://127.0.0.1/bench", Hash128(), 0, 2, false));
    std::vector<ListNode> nodes(kStreams);
    for (int i = 0; i + 1 < kStreams; ++i)
        nodes[size_t(i)].next = &nodes[size_t(i) + 1];
    std::vector<double> ratios;
    size_t seen = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        for (int s = 0; s < kSweeps; ++s)
            SweepFinishedBundleStreams();
        const double sweep = testsupport::SecondsSince(start);
        start = Clock::now();
        for (int s = 0; s < kSweeps; ++s)
            for (ListNode* n = &nodes[0]; n != nullptr; n = n->next)
            {
                benchmark::DoNotOptimize(n);
                seen += n->done ? 0 : 1;
            }
        const double walk = testsupport::SecondsSince(start);
        ratios.push_back(sweep / walk);
    }
    benchmark::DoNotOptimize(seen);
    if (WWWBundleStream::GetLiveCount() < size_t(kStreams))
        state.SkipWithError("a stream left the list");
    for (WWWBundleStream* stream : streams)
        stream->Release();
    state.counters["sweep_over_list_time"] = testsupport::MedianOf(ratios);
}
BENCHMARK(SweepOverUnfinishedStreams)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace bundle_stream_bench
} // namespace
