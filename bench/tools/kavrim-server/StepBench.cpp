// The game server's step to two clients (the step packet made from the two
// pads, queued on each connection and written) against bare send calls of
// the same bytes on the same sockets: the step within 2x. The clients are
// the far ends of two local stream socket pairs, drained by threads.
// And the loop's longest stall for an asked-for state upload of empty
// compressed blocks as long as the largest state compresses to: one pass's
// step of its inflation against inflating it whole in one go (as the server
// did before, when four strangers' hosts answering with such states
// stretched a pair's steps to 0.15 to 0.2 s): the step is the smaller by the
// payload's passes, for blocks of fixed codes and for blocks that bring
// codes of their own (each costs its tables).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/kavrim-server/EmptyBlocks.h"
#include "tools/kavrim-server/GameServer.h"

namespace
{
// Two connections whose far ends are read and thrown away.
struct TwoClients
{
    std::unique_ptr<KavrimServer::Connection> connections[2];
    int far[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::vector<std::thread> drains;

    TwoClients()
    {
        for (int i = 0; i < 2; ++i)
        {
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
            connections[i] = std::make_unique<KavrimServer::Connection>(pair[0], i + 1);
            far[i] = pair[1];
            drains.emplace_back([fd = pair[1]] {
                char buffer[65536];
                while (read(fd, buffer, sizeof buffer) > 0) {}
            });
        }
    }
    ~TwoClients()
    {
        for (auto& c : connections) shutdown(c->Fd(), SHUT_RDWR);
        for (std::thread& t : drains) t.join();
        for (int fd : far) close(fd);
    }
};

void Touch(KavrimServer::PadState& pad, uint8_t value)
{
    pad.record[0] = value;
    pad.changed = true;
}

void BM_Step_BareSends(benchmark::State& state)
{
    TwoClients clients;
    KavrimServer::PadState a, b;
    Touch(a, 1);
    Touch(b, 2);
    std::vector<uint8_t> bytes;
    KavrimServer::EncodeStep(a, b, bytes);
    for (auto _ : state)
        for (auto& c : clients.connections)
            if (send(c->Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) state.SkipWithError("send");
}
BENCHMARK(BM_Step_BareSends);

void BM_Step_Server(benchmark::State& state)
{
    TwoClients clients;
    KavrimServer::PadState a, b;
    std::vector<uint8_t> step;
    uint8_t n = 0;
    for (auto _ : state)
    {
        Touch(a, ++n);
        Touch(b, n);
        KavrimServer::EncodeStep(a, b, step);
        for (auto& c : clients.connections)
            if (!c->Queue(step.data(), step.size()) || !c->Flush()) state.SkipWithError("step");
    }
}
BENCHMARK(BM_Step_Server);

// Args: 0, the whole upload inflated in one go, or 1, one pass's step of it,
// within the connection's share of a pass (the longest the loop stalls for
// it); then 1 for blocks with codes of their own.
void BM_Wire_AskedStateStall(benchmark::State& state)
{
    const std::string payload = servertest::EmptyBlocksGzip("state", KavrimServer::kLargestCompressedState, state.range(1) != 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    KavrimServer::PayloadInflater inflater;
    size_t work = 0;
    for (auto _ : state)
    {
        if (!state.range(0))
        {
            inflater.Begin(bytes, payload.size(), KavrimServer::kLargestStateBytes, false);
            if (inflater.Run(SIZE_MAX, work) != KavrimServer::PayloadInflater::Step::kDone) return state.SkipWithError("no state");
            continue;
        }
        state.PauseTiming();
        inflater.Begin(bytes, payload.size(), KavrimServer::kLargestStateBytes, false);
        state.ResumeTiming();
        if (inflater.Run(KavrimServer::kInflatePerPass, work) != KavrimServer::PayloadInflater::Step::kMore) return state.SkipWithError("done in one pass");
    }
}
BENCHMARK(BM_Wire_AskedStateStall)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
} // namespace
