/*
 * Runs one side of a two-player link session from start to finish. RunLinkPlay registers callbacks
 * that write into a local LinkStatus, starts the server or client, then steps the console until
 * its frame counter reaches the requested count. Each pass first reacts to the status flags and
 * timeouts, then feeds the scripted pad and runs the emulator once, then updates the statistics.
 * After the last frame it waits, for a limited time, for the other side before stopping the link.
 * ParseLinkEndpoint fills in the role, address and port that RunLinkPlay later reads.
 */
#include "tools/sarnix-run/LinkPlay.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/ClientServerManager.h"
#include "platform/EmuWrapper.h"
#include "platform/LinkMessages.h"
#include "platform/Wrapper.h"
#include "sarnix/bus/pads.h"
#include "sarnix/sarnixState.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Generous: the peer may be started by hand in another shell, or starved on a
// loaded machine.
constexpr auto kConnectTimeout = std::chrono::seconds(60);
constexpr auto kStallTimeout = std::chrono::seconds(60);
constexpr auto kFinishTimeout = std::chrono::seconds(30);

// Filled by the callbacks through their context pointer and polled by the loop in RunLinkPlay.
// Only disconnected is ever cleared again, when a retry begins; running stays true through a
// reconnection, so the stall timeout, not the connect timeout, applies from then on.
struct LinkStatus
{
    bool running = false;
    bool refused = false;
    bool disconnected = false;
    int paused = 0;
};

void onRunning(void* context, const char*)
{
    static_cast<LinkStatus*>(context)->running = true;
    std::printf("link: running\n");
    std::fflush(stdout);
}
void onPaused(void* context, const char*)
{
    ++static_cast<LinkStatus*>(context)->paused;
}
void onRefused(void* context, const char*)
{
    static_cast<LinkStatus*>(context)->refused = true;
}
void onDisconnected(void* context, const char*)
{
    static_cast<LinkStatus*>(context)->disconnected = true;
}

// Tries the text as a dotted IPv4 number first and asks the resolver only when that fails. The
// result is in network byte order, as s_addr holds it, and address is written only on success.
bool resolveIpv4(const std::string& host, uint32_t& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1)
    {
        address = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    // Restricting the lookup to AF_INET is what makes the cast of ai_addr to sockaddr_in below
    // valid. The first address found is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// Sends the 68000 to the handler of its bus-error vector.
void desynchronise()
{
    SarnixConsole& console = EmuHost().Console();
    std::vector<uint8_t> state(consolestate::kRecordSize);
    console.getState(state.data());
    // The 68000 keeps its exception vectors as 4-byte entries from address 0; bus error is vector
    // 2, hence address 8.
    const uint32_t handler = EmuReadMemory(8, 0, 0);
    // Only the program counter inside the saved record is replaced, so every other part of the
    // state goes back as it was read.
    std::memcpy(state.data() + kLinkStatePcOffset, &handler, sizeof handler);
    console.setState(state.data());
    std::printf("link: sent the 68000 astray at frame %u\n", console.frameCounter);
}

// Polls every 2 ms until done says so or kFinishTimeout runs out; false means the time ran out. A
// link manager that no longer exists counts as done. The condition is a plain function pointer, so
// lambdas passed here cannot capture and get the frame count as an argument.
bool waitFor(bool (*done)(ClientServerManager&, int64_t), int64_t frames)
{
    const auto deadline = Clock::now() + kFinishTimeout;
    while (Clock::now() < deadline)
    {
        ClientServerManager* link = EmuHost().GetLinkManager();
        if (link == nullptr || done(*link, frames)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

bool ParseLinkEndpoint(const std::string& text, LinkPlayOptions::Role role, LinkPlayOptions& options,
                       std::string& error)
{
    // Splits at the last colon: "host:7000" gives host "host" and port "7000", while "7000" and
    // ":7000" both give an empty host.
    const size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    // The port must be consumed to its end, so "7000x" is refused. The empty check is separate
    // because strtol on an empty string also stops at the terminator.
    if (port.empty() || *end != '\0' || value < 1 || value > 65535)
    {
        error = "\"" + text + "\": the port must be a number from 1 to 65535";
        return false;
    }
    if (role == LinkPlayOptions::kClient && host.empty())
    {
        error = "\"" + text + "\": the client needs ADDRESS:PORT";
        return false;
    }
    // Options are changed only from here on, so a refused endpoint leaves them as they were.
    options.role = role;
    options.address = host.empty() ? "0.0.0.0" : host;
    options.port = static_cast<int32_t>(value);
    return true;
}

LinkPlayResult RunLinkPlay(const LinkPlayOptions& options, int64_t frames,
                           const std::vector<PadEvent>& events, std::string& error)
{
    const bool server = options.role == LinkPlayOptions::kServer;
    LinkStatus status;
    EmuLinkSetRunningCallback(&status, onRunning);
    EmuLinkSetPausedCallback(&status, onPaused);
    EmuLinkSetRefusedCallback(&status, onRefused);
    EmuLinkSetServerDisconnectedCallback(&status, onDisconnected);
    // Both disconnect callbacks set the same flag, so the loop needs no distinction between losing
    // a client and losing the server.
    EmuLinkSetClientDisconnectedCallback(&status, onDisconnected);

    if (server)
    {
        if (!EmuLinkStartServer(options.address.c_str(), options.port))
        {
            error = "link: cannot listen on " + options.address + ":" + std::to_string(options.port);
            return kLinkPlayFailed;
        }
        std::printf("link: listening on %s:%d\n", options.address.c_str(), options.port);
    }
    else
    {
        uint32_t address = 0;
        if (!resolveIpv4(options.address, address))
        {
            error = "link: cannot resolve the server \"" + options.address + "\"";
            return kLinkPlayFailed;
        }
        if (!EmuLinkStartClient(address, options.port))
        {
            error = "link: cannot connect to " + options.address + ":" + std::to_string(options.port);
            return kLinkPlayFailed;
        }
    }
    // Output to a pipe is normally block-buffered; the flush lets a waiting process see the
    // listening line now.
    std::fflush(stdout);
    EmuLinkAttachConsole();

    SarnixConsole& console = EmuHost().Console();
    const uint8_t released[12] = {};
    PadRecord local{};
    // The input delay: frames from a change of this player's pad to the
    // console frame that first runs with it (0: the very next one).
    const std::unique_ptr<PadState> wanted(PadState::create(&console));
    // pressedAt is the frame at which the pad last changed, or -1 when no change is waiting to
    // show up in the console.
    int64_t pressedAt = -1, presses = 0, delaySum = 0, maxDelay = 0;
    size_t nextEvent = 0;
    bool desynchronised = false;
    int64_t maxLead = 0, fastestFrames = 0, fasterFrames = 0;
    bool heldBack = false;
    auto lastProgress = Clock::now();
    uint32_t lastFrame = console.frameCounter;
    const auto started = Clock::now();

    // Common exit for failures once the link is up: stops the link, times the stop, and builds a
    // message such as "link: no progress for 60 s at frame 120; link stopped in 5 ms". It returns
    // the result so that callers can return it directly.
    auto stopWith = [&](LinkPlayResult result, const std::string& message)
    {
        const auto before = Clock::now();
        EmuLinkStop();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
        error = message + " at frame " + std::to_string(console.frameCounter) + "; link stopped in " +
                std::to_string(ms) + " ms";
        return result;
    };

    // Counts the console's own frames, not passes of the loop, because a pass may run no frame,
    // for instance while waiting for the peer.
    while (console.frameCounter < frames)
    {
        if (status.refused)
            return stopWith(kLinkPlayRefused, "link: refused (the two consoles run different games)");
        if (status.disconnected && !options.retry) return stopWith(kLinkPlayPeerLost, "link: the peer disconnected");
        if (status.disconnected)
        {
            // Cleared before reconnecting, so that a later loss sets it afresh.
            status.disconnected = false;
            std::printf("link: the peer disconnected at frame %u; %s\n", console.frameCounter,
                        server ? "waiting for it" : "connecting again");
            std::fflush(stdout);
            // Each attempt waits a second for the server's answer.
            const auto deadline = Clock::now() + kStallTimeout;
            // Only the client dials again. The server skips this loop and goes on servicing the
            // link below, where the stall check limits its wait.
            while (!server && EmuLinkReconnect() == 0)
                if (Clock::now() > deadline)
                    return stopWith(kLinkPlayPeerLost, "link: the server did not answer for 60 s");
            // Restarts the stall clock, since the time spent reconnecting would otherwise count as
            // lack of progress.
            lastProgress = Clock::now();
            continue;
        }
        if (EmuLinkIsActive() == 0) return stopWith(kLinkPlayFailed, "link: link play ended");
        const auto now = Clock::now();
        if (!status.running && now - started > kConnectTimeout)
            return stopWith(kLinkPlayFailed, "link: no peer within 60 s");
        // From here lastFrame equals the counter, so after the emulator call below a difference
        // means that this pass really ran a frame.
        if (console.frameCounter != lastFrame)
        {
            lastFrame = console.frameCounter;
            lastProgress = now;
        }
        else if (status.running && now - lastProgress > kStallTimeout)
        {
            return stopWith(kLinkPlayFailed, "link: no progress for 60 s");
        }

        // Consumes every event that is due; if several are due at once the last one wins. Lines
        // for pad 2 and records equal to the current one are passed over, so they start no delay
        // measurement.
        for (; nextEvent < events.size() && events[nextEvent].frame <= console.frameCounter; ++nextEvent)
            if (events[nextEvent].pad == 1 && events[nextEvent].record != local)
            {
                local = events[nextEvent].record;
                wanted->setFromRecord(local.data());
                pressedAt = console.frameCounter;
            }
        // The flag is needed because the frame comparison stays true for the rest of the run.
        if (options.desyncAt >= 0 && !desynchronised && console.frameCounter >= options.desyncAt)
        {
            desynchronise();
            desynchronised = true;
        }
        // The local player always goes in as the first pad, on the client too; the second is
        // passed as released.
        EmuSetInputs(local.data(), released);
        if (options.periodMicros < 0)
            EmuRunFrame();
        else
            EmuRunFrameWithPeriod(static_cast<int32_t>(options.periodMicros));
        if (options.afterFrame && console.frameCounter != lastFrame) options.afterFrame(console.frameCounter);
        // This player's pad is the console's first on the server, its second on
        // the client: a press counts once that pad holds it.
        const PadState& own = server ? *console.pad1 : *console.pad2;
        if (pressedAt >= 0 && console.frameCounter != lastFrame &&
            std::memcmp(own.buttons, wanted->buttons, sizeof own.buttons) == 0)
        {
            // The counter has already moved past the frame just run, hence the -1. A change made
            // at 100 and seen when the counter reads 104 was first used by frame 103, a delay of
            // 3; seen at 101 it is 0.
            const int64_t delay = int64_t{console.frameCounter} - 1 - pressedAt;
            delaySum += delay;
            maxDelay = std::max(maxDelay, delay);
            ++presses;
            pressedAt = -1;
        }

        if (ClientServerManager* link = EmuHost().GetLinkManager(); link != nullptr && status.running)
        {
            if (server)
            {
                maxLead = std::max<int64_t>(maxLead, int64_t{console.frameCounter} - link->PeerFrame());
                // Reports only the changes between held back and free, not each frame spent in
                // either state.
                if (link->HeldBack() != heldBack)
                {
                    heldBack = !heldBack;
                    std::printf(heldBack ? "link: held back by the client at frame %u\n"
                                         : "link: no longer held back at frame %u\n",
                                console.frameCounter);
                    std::fflush(stdout);
                }
            }
            else if (link->FarBehind())
                ++fastestFrames;
            else if (link->Behind())
                ++fasterFrames;
        }
    }

    // Keep the network serviced, without stepping, until the peer is done too.
    EmuLinkSetIdleService(1);
    bool finished = false;
    if (server)
    {
        // The server is done when the client has reached the last frame or has gone. The client
        // instead waits for its connection to end, and the server calls EmuLinkQuit only after its
        // own wait.
        finished = waitFor([](ClientServerManager& link, int64_t n)
                           { return !link.ServerHasPeer() || link.PeerFrame() >= n; },
                           frames);
        EmuLinkQuit();
        std::printf("link: the server led the client by at most %lld frames\n",
                    static_cast<long long>(maxLead));
    }
    else
    {
        finished =
            waitFor([](ClientServerManager& link, int64_t) { return !link.ClientConnected(); }, frames);
        std::printf("link: frames at the fastest period: %lld, at the faster period: %lld\n",
                    static_cast<long long>(fastestFrames), static_cast<long long>(fasterFrames));
    }
    std::printf("link: input delay over %lld presses: average %.2f frames, at most %lld\n",
                static_cast<long long>(presses), presses > 0 ? double(delaySum) / double(presses) : 0.0,
                static_cast<long long>(maxDelay));
    // A peer that is late here is only reported; this console ran all its frames, so the result is
    // still kLinkPlayDone.
    if (!finished) std::fprintf(stderr, "link: the peer did not finish within 30 s\n");
    EmuLinkStop();
    return kLinkPlayDone;
}
