// Link play on each network profile of the link test (LinkNetworkPair.h),
// each run side by side with a pair on a faultless network of its own as the
// baseline of the same run: the input delay each side's player meets, in
// frames from a change of the pad to the first console frame that runs with
// it ("server_delay", "client_delay": averages; "client_delay_max"), and the
// frame rate each side holds over the whole run against the baseline's
// ("server_rate_ratio", "client_rate_ratio"; 1 is the faultless pace, 60
// frames a second). The server's own presses apply at once; the client's wait
// for the server to stamp them. Needs root, nftables and vde2, else skipped.
#include <benchmark/benchmark.h>

#include "tests/platform/link/LinkNetworkPair.h"
#include "tests/platform/link/LinkProcessHelpers.h"

namespace
{

using linktest::NetworkPair;
using linktest::kNetworkProfiles;

constexpr int kFrames = 1200;

// "average A frames, at most M" of the player's input delay line.
void Delay(const std::string& output, double& average, double& most)
{
    const std::string line = "link: input delay over ";
    const size_t at = output.find(line);
    average = most = -1;
    if (at == std::string::npos) return;
    std::sscanf(output.c_str() + at, "link: input delay over %*d presses: average %lf frames, at most %lf", &average,
                &most);
}

double FramesPerSecond(const std::string& output)
{
    const size_t at = output.find("sarnix-run: ");
    double frames = 0, seconds = 0;
    if (at == std::string::npos || std::sscanf(output.c_str() + at, "sarnix-run: %lf frames in %lf s", &frames, &seconds) != 2 ||
        seconds <= 0)
        return 0;
    return frames / seconds;
}

void BM_LinkNetwork(benchmark::State& state)
{
    if (testsupport::checkTestNetwork().state != testsupport::TestdataCheck::Present)
    {
        state.SkipWithError(testsupport::checkTestNetwork().message.c_str());
        return;
    }
    const linktest::NetworkProfile& profile = kNetworkProfiles[state.range(0)];
    state.SetLabel(profile.name);
    for (auto _ : state)
    {
        NetworkPair baseline(kNetworkProfiles[0], kFrames), faulty(profile, kFrames);
        if (!baseline.net().ready() || !faulty.net().ready() ||
            !baseline.start(linktest::kDemo, testsupport::playerPath()) ||
            !faulty.start(linktest::kDemo, testsupport::playerPath()))
        {
            state.SkipWithError((baseline.logs() + faulty.logs()).c_str());
            return;
        }
        const auto baseCodes = baseline.wait(), codes = faulty.wait();
        if (baseCodes != std::pair{0, 0} || codes != std::pair{0, 0})
        {
            state.SkipWithError(("a player failed\n" + baseline.logs() + faulty.logs()).c_str());
            return;
        }
        double serverDelay = 0, serverMost = 0, clientDelay = 0, clientMost = 0;
        Delay(faulty.server()->output(), serverDelay, serverMost);
        Delay(faulty.client()->output(), clientDelay, clientMost);
        state.counters["server_delay"] = serverDelay;
        state.counters["client_delay"] = clientDelay;
        state.counters["client_delay_max"] = clientMost;
        const double baseServer = FramesPerSecond(baseline.server()->output()),
                     baseClient = FramesPerSecond(baseline.client()->output());
        state.counters["server_rate_ratio"] = baseServer > 0 ? FramesPerSecond(faulty.server()->output()) / baseServer : 0;
        state.counters["client_rate_ratio"] = baseClient > 0 ? FramesPerSecond(faulty.client()->output()) / baseClient : 0;
    }
}
BENCHMARK(BM_LinkNetwork)->DenseRange(0, std::size(kNetworkProfiles) - 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
