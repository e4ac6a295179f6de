// How long stopping the link takes, against a baseline in the same run, round
// by round (the middle of the per-round ratios): the stop of a server whose
// client went away ("lost_ratio") and of one whose client is still there
// ("connected_ratio"), each over the stop of a server that never had a
// client (both near 1). A stop that waited on the transport (for the partner
// to answer, for a time-out) shows as a ratio in the thousands; "baseline_ms"
// is the baseline's own time.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "tests/platform/link/LinkProcessHelpers.h"
#include "tests/platform/link/LinkRawPeer.h"
#include "tests/support/BenchmarkRounds.h"
#include "utils/CartridgeFile.h"

namespace
{

using testsupport::MedianOf;
using testsupport::SecondsSince;

constexpr int kRounds = 20;
constexpr double kWaitSeconds = 30;

// A link server on a free port of its own: its port, or 0.
int StartServer()
{
    for (int attempt = 0; attempt < linktest::kPortAttempts; ++attempt)
    {
        const int port = linktest::FreeUdpPort();
        if (EmuLinkStartServer("127.0.0.1", port) == 1) return port;
    }
    return 0;
}

bool Until(linktest::RawPeer& peer, const std::function<bool()>& done)
{
    const auto deadline = linktest::Clock::now() + std::chrono::duration<double>(kWaitSeconds);
    while (linktest::Clock::now() < deadline)
    {
        EmuRunFrameWithPeriod(0);
        peer.Pump(0.001);
        if (done()) return true;
    }
    return false;
}

double TimedStop()
{
    const auto before = linktest::Clock::now();
    EmuLinkStop();
    return SecondsSince(before);
}

void BM_LinkStop(benchmark::State& state)
{
    std::vector<uint8_t> rom;
    std::string error;
    if (!ReadCartridgeFile(linktest::kDemo, rom, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    EmuConfigure();
    EmuHost().DisableAudioDevice();
    if (!EmuLoadRawGame(rom.data(), static_cast<int32_t>(rom.size()), 0, nullptr))
    {
        state.SkipWithError("the demo does not load");
        return;
    }
    EmuSetSoundEnabled(0);
    EmuLinkAttachConsole();
    for (auto _ : state)
    {
        std::vector<double> lost, connected, baseline;
        for (int round = 0; round < kRounds; ++round)
        {
            if (StartServer() == 0)
            {
                state.SkipWithError("no port to listen on");
                return;
            }
            baseline.push_back(TimedStop());
            for (const bool leave : {true, false})
            {
                const int port = StartServer();
                EmuLinkAttachConsole();
                linktest::RawPeer peer;
                if (port == 0 || !peer.Connect(port) ||
                    !Until(peer, [&] { return EmuLinkServerHasPeer() == 1 && peer.Connected(); }))
                {
                    EmuLinkStop();
                    state.SkipWithError("the raw client did not connect");
                    return;
                }
                if (leave)
                {
                    peer.Disconnect();
                    if (!Until(peer, [] { return EmuLinkServerHasPeer() == 0; }))
                    {
                        EmuLinkStop();
                        state.SkipWithError("the server did not see its client go");
                        return;
                    }
                }
                (leave ? lost : connected).push_back(TimedStop());
            }
        }
        std::vector<double> lostRatios, connectedRatios;
        for (int i = 0; i < kRounds; ++i)
        {
            lostRatios.push_back(lost[i] / baseline[i]);
            connectedRatios.push_back(connected[i] / baseline[i]);
        }
        state.counters["lost_ratio"] = MedianOf(lostRatios);
        state.counters["connected_ratio"] = MedianOf(connectedRatios);
        state.counters["baseline_ms"] = MedianOf(baseline) * 1000;
    }
}
BENCHMARK(BM_LinkStop)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
