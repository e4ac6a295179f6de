// Online play on each network profile of the link test (LinkNetworkPair.h)
// but the long partition and the console sent astray: our game server on
// host C, the host's app player on host A (the first in: pad 1), the joining
// player's on host B (pad 2; the profile is B's link, its partition cut at
// B's frame 600), each run side by side with a trio on a faultless network
// of its own as the baseline of the same run.
//
// Each player presses its button (the host Right, the joining player Left)
// for half a second every second through its input script, as a person's
// keys. The delay probe (OnlineDelayProbe.h) stamps, with the console's frame
// counter between frames, each change of the record the player sends and
// each change of the consoles' pads; a player's input delay is the frames
// from its record's change to the first frame its own console runs with it
// ("host_delay", "join_delay": averages; "..._max"). It includes up to one
// frame of the probe's own looking (it reads the record once a host frame).
// The frame rate each side holds from frame 120 to the last against the
// baseline's ("host_rate_ratio", "join_rate_ratio"; 1 is the faultless pace).
// A profile that costs a player its connection ends that player's run there
// ("host_lost", "join_lost" 1; the heartbeat gives up after three echoes
// missed 3 s apart): its figures are those up to then.
// Needs root, nftables and vde2, else skipped.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "bench/platform/link/OnlineDelayProbe.h"
#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/platform/link/LinkNetworkPair.h"
#include "tests/scripts/app/framework/PopupProbe.h"
#include "tests/scripts/app/frontend/ProbeScene.h"
#include "tests/support/Eventually.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{

using linktest::kNetworkProfiles;
using linktest::NetworkProfile;

constexpr int kLastFrame = 1500;
constexpr int kRateFrom = 120;
constexpr int kGamePort = 7000;
// Failure guards only.
constexpr double kGuardSeconds = 300;

// The player's data: the game scene against the server, the delay probe.
bool WritePlayer(const std::string& folder, const std::string& serverHost, std::string& error)
{
    probescene::ProbeScene scene;
    scene.probeAssembly = "OnlineDelayProbe.dll";
    scene.probeClass = "OnlineDelayProbe";
    scene.online = true;
    scene.probeFields = "  host @102\n  lobbyTemplate @80\n  gameScreen @120\n  driver @123\n  serverHost " + serverHost +
                        "\n  token bench-pair\n  serverPort " + std::to_string(kGamePort) + "\n  rateFrom " + std::to_string(kRateFrom) +
                        "\n  lastFrame " + std::to_string(kLastFrame) + "\n";
    PlayerDataDescription description;
    return ParsePlayerDataDescription(probescene::ProbeSceneDescription(scene), description, error) &&
           WritePlayerData(description, folder, error);
}

// Half a second down, half a second up, once the player has run a while
// (the lobby and the game's start): the person's presses.
void WriteInput(const std::string& path, const char* key)
{
    std::ofstream out(path);
    out << "300 keydown " << key << "\n+30 keyup " << key << "\n";
    for (int i = 0; i < 60; ++i) out << "+30 keydown " << key << "\n+30 keyup " << key << "\n";
}

struct OnlineTrio
{
    const NetworkProfile& profile;
    testsupport::TestNetwork net;
    std::unique_ptr<testsupport::Process> server, host, join;
    std::unique_ptr<testsupport::LatePartition> partition;

    explicit OnlineTrio(const NetworkProfile& p) : profile(p), net({{}, p.link, {}}) {}

    std::unique_ptr<testsupport::Process> player(int onHost, const std::string& name, const char* key)
    {
        std::string error;
        if (!WritePlayer(net.path(name), net.address(2), error)) return nullptr;
        WriteInput(net.path(name + ".input"), key);
        std::vector<std::string> args = probescene::ProbePlayerArguments(net.path(name));
        args.insert(args.end(), {"--input", net.path(name + ".input"), "--frame-time", "0.0166666"});
        return net.start(onHost, VR_ONLINE_DELAY_PLAYER, args, name + ".txt");
    }

    bool start()
    {
        // A lost partner's countdown of 5 s: the staying host's run ends soon after.
        server = net.start(2, VR_KAVRIM_SERVER, {"--host", net.address(2), "--port", std::to_string(kGamePort), "--game-only", "--return-seconds", "5"}, "server.txt");
        if (!server->waitForText("listening on ", kGuardSeconds)) return false;
        // The first in takes the first pad: the host's session, then the other.
        host = player(0, "a", "Right");
        if (!host || !server->waitForText(": session accepted", kGuardSeconds)) return false;
        join = player(1, "b", "Left");
        if (!join) return false;
        if (profile.partitionSeconds > 0)
            partition = std::make_unique<testsupport::LatePartition>(net, 1, profile.partitionSeconds, [this] {
                return join->waitForText("OnlineDelay frame 600 at ", kGuardSeconds);
            });
        return true;
    }

    // A player whose connection was lost (its console then waits for the
    // person's Retry) ends its run there.
    static bool Lost(const testsupport::Process& p)
    {
        const std::string out = p.output();
        const size_t connected = out.find("OnlineDelay socket 2");
        return connected != std::string::npos && out.find("OnlineDelay socket 0", connected) != std::string::npos;
    }
    static bool Ended(const testsupport::Process& p) { return p.output().find("OnlineDelay done") != std::string::npos || Lost(p); }

    bool finish()
    {
        const bool ended = testsupport::Eventually([this] { return Ended(*host) && Ended(*join); }, int(kGuardSeconds));
        if (partition && !partition->finish()) return false;
        return ended;
    }

    std::string logs() const
    {
        std::string all = profile.name;
        for (const auto& [name, p] : {std::pair{"A", host.get()}, std::pair{"B", join.get()}, std::pair{"server", server.get()}})
            all += std::string("\n--- ") + name + "\n" + (p ? p->output() : "");
        return all + "\n" + net.error();
    }
};

// The player's own presses of `key` against the first frame its console ran
// with each: the average and the most frames between.
void Delay(const std::string& output, const std::string& key, double& average, double& most)
{
    std::vector<std::pair<int, long>> local, applied; // (pressed, frame)
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        int value = 0, pad = 0;
        long frame = 0;
        if (std::sscanf(line.c_str(), ("OnlineDelay local " + key + " %d frame %ld").c_str(), &value, &frame) == 2)
            local.emplace_back(value, frame);
        else if (std::sscanf(line.c_str(), ("OnlineDelay pad %d " + key + " %d frame %ld").c_str(), &pad, &value, &frame) == 3)
            applied.emplace_back(value, frame);
    }
    average = most = -1;
    double sum = 0;
    int count = 0;
    size_t next = 0;
    for (const auto& [value, frame] : local)
    {
        while (next < applied.size() && (applied[next].second < frame || applied[next].first != value)) ++next;
        if (next == applied.size()) break;
        const double d = double(applied[next].second - frame);
        sum += d;
        most = std::max(most, d);
        ++count;
        ++next;
    }
    if (count > 0) average = sum / count;
}

double FramesPerSecond(const std::string& output)
{
    long first = -1, last = -1;
    long long firstAt = 0, lastAt = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        long frame = 0;
        long long at = 0;
        if (std::sscanf(line.c_str(), "OnlineDelay frame %ld at %lld", &frame, &at) != 2) continue;
        if (first < 0) first = frame, firstAt = at;
        last = frame, lastAt = at;
    }
    return last > first && lastAt > firstAt ? double(last - first) / (double(lastAt - firstAt) / 1e6) : 0;
}

void BM_OnlineNetwork(benchmark::State& state)
{
    if (testsupport::checkTestNetwork().state != testsupport::TestdataCheck::Present)
    {
        state.SkipWithError(testsupport::checkTestNetwork().message.c_str());
        return;
    }
    static const bool registered = (RegisterEngineApiModule(), RegisterUIModule(), RegisterAppModule(), RegisterPopupProbeModule(),
                                    RegisterOnlineDelayProbeModule(), true);
    (void)registered;
    const NetworkProfile& profile = kNetworkProfiles[state.range(0)];
    state.SetLabel(profile.name);
    for (auto _ : state)
    {
        OnlineTrio baseline(kNetworkProfiles[0]), faulty(profile);
        if (!baseline.net.ready() || !faulty.net.ready() || !baseline.start() || !faulty.start())
        {
            state.SkipWithError((baseline.logs() + faulty.logs()).c_str());
            return;
        }
        if (!baseline.finish() || !faulty.finish())
        {
            state.SkipWithError(("a player neither reached its last frame nor lost its connection\n" + baseline.logs() + faulty.logs()).c_str());
            return;
        }
        if (OnlineTrio::Lost(*baseline.host) || OnlineTrio::Lost(*baseline.join))
        {
            state.SkipWithError(("the faultless baseline lost a connection\n" + baseline.logs()).c_str());
            return;
        }
        double hostDelay = 0, hostMost = 0, joinDelay = 0, joinMost = 0;
        Delay(faulty.host->output(), "right", hostDelay, hostMost);
        Delay(faulty.join->output(), "left", joinDelay, joinMost);
        state.counters["host_delay"] = hostDelay;
        state.counters["host_delay_max"] = hostMost;
        state.counters["join_delay"] = joinDelay;
        state.counters["join_delay_max"] = joinMost;
        const double baseHost = FramesPerSecond(baseline.host->output()), baseJoin = FramesPerSecond(baseline.join->output());
        state.counters["host_rate_ratio"] = baseHost > 0 ? FramesPerSecond(faulty.host->output()) / baseHost : 0;
        state.counters["join_rate_ratio"] = baseJoin > 0 ? FramesPerSecond(faulty.join->output()) / baseJoin : 0;
        // 1 where the profile cost a player its connection: its figures stop there.
        state.counters["host_lost"] = OnlineTrio::Lost(*faulty.host) ? 1 : 0;
        state.counters["join_lost"] = OnlineTrio::Lost(*faulty.join) ? 1 : 0;
    }
}

// The profiles the online test plays, and the short partition.
std::vector<int64_t> Profiles()
{
    std::vector<int64_t> chosen;
    for (size_t i = 0; i < std::size(kNetworkProfiles); ++i)
        if (kNetworkProfiles[i].desyncAt < 0 && kNetworkProfiles[i].partitionSeconds <= 5) chosen.push_back(int64_t(i));
    return chosen;
}

BENCHMARK(BM_OnlineNetwork)->ArgsProduct({Profiles()})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
